/*
 * Sets up each provisioning test: the operating-system layer reads the temporary viewer directory,
 * and each alert sound is counted in alerts_. TearDown drops the module before undoing both.
 */
#include "ProvisioningFixture.h"

#include "ini/IniFile.h"
#include "os/Os.h"


void ProvisioningTest::SetUp() {
    os::setExecutableDirectoryForTesting(exeDir_.path());
    os::setAlertSoundHandler([this] { ++alerts_; });
}

void ProvisioningTest::TearDown() {
    module_.reset();
    os::setAlertSoundHandler({});
    os::setExecutableDirectoryForTesting({});
}

void ProvisioningTest::writeSettings(const std::string& server, const std::string& directory) {
    ini::IniFile ini(exeDir_.file("system.ini"));
    ini.writeString("SYSTEM", "Servidor", server);
    ini.writeString("SYSTEM", "Caminho", directory);
}

void ProvisioningTest::createModule() {
    // The old module is destroyed before the new one is created, so two modules never exist at
    // once.
    module_.reset();
    module_.reset(TdmLog::Create());
}

std::string ProvisioningTest::query(const std::string& sql) {
    auto& q = module_->sqlAux;
    q.setCommandText(sql);
    q.open();
    // An empty result reads as "<no row>" rather than failing.
    std::string value = q.eof() ? std::string("<no row>") : q.fieldAsText(0);
    q.close();
    return value;
}
