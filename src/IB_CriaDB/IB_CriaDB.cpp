#include "IB_CriaDB.h"

#include "firebird/ClientSignals.h"
#include "firebird/DatabaseError.h"
#include "firebird/ScratchDatabase.h"
#include "ini/IniFile.h"
#include "os/Blanks.h"
#include "os/Os.h"
#include "widgets/MessageBox.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

void pointAtServer(firebird::ServiceManager& service, const std::string& servidor) {
    if (!os::isBlank(servidor)) {
        service.serverName = servidor;
        service.protocol = firebird::ServiceManager::Protocol::Tcp;
    } else {
        service.protocol = firebird::ServiceManager::Protocol::Local;
    }
}

struct Detach {
    firebird::ServiceManager& service;
    ~Detach() { service.detach(); }
};

}  // namespace

void VerificaUsuarioLog(firebird::ServiceManager& service, const std::string& servidor) {
    pointAtServer(service, servidor);
    std::vector<std::string> users;
    {
        const Detach detach{service};
        service.attach();
        users = service.listUsers();
    }
    if (std::find(users.begin(), users.end(), kUsuarioLog) == users.end()) {
        const Detach detach{service};
        service.attach();
        service.addUser(kUsuarioLog, kSenhaLog);
    }
}

CreateDatabaseRight::CreateDatabaseRight(const std::string& path, const std::string& adminUser,
                                         const std::string& adminPassword)
    : scratchPath_(path + ".grant"), adminUser_(adminUser), adminPassword_(adminPassword) {
    try {
        firebird::ScratchDatabase scratch(scratchPath_, adminUser_, adminPassword_);
        scratch.attachment().executeImmediate(std::string("GRANT CREATE DATABASE TO USER ") +
                                              kUsuarioLog);
        granted_ = true;
    } catch (const firebird::DatabaseError&) {
        // Without the right the creation fails and says why.
    }
}

CreateDatabaseRight::~CreateDatabaseRight() {
    try {
        revoke();
    } catch (...) {
        // Nothing more can be done here; revoke() reports it where it is called.
    }
}

void CreateDatabaseRight::revoke() {
    if (!granted_)
        return;
    firebird::ScratchDatabase scratch(scratchPath_, adminUser_, adminPassword_);
    scratch.attachment().executeImmediate(std::string("REVOKE CREATE DATABASE FROM USER ") +
                                          kUsuarioLog);
    granted_ = false;
}

std::string serverLocalPath(const std::string& servidor, const std::string& path) {
    if (os::isBlank(servidor))
        return path;
    const std::string prefix = servidor + ":";
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::string MensagemErroSQL(const ISC_STATUS* status) {
    const ISC_LONG sqlCode = isc_sqlcode(status);
    char message[501] = {};
    isc_sql_interprete(static_cast<short>(sqlCode), message, 500);
    return "SQL Code: " + std::to_string(sqlCode) + ", Message: " + std::string(message);
}

void CriaBancoDados(const std::string& path, const std::string& user, const std::string& password) {
    const std::string statement = std::string("CREATE DATABASE") + " " + "\"" + path + "\"" + " " +
                                  "USER" + " " + "\"" + user + "\"" + " " + "PASSWORD" + " " +
                                  "\"" + password + "\"";
    firebird::StatusVector sv;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    ISC_STATUS r = isc_dsql_execute_immediate(sv.get(), &db, &tr, 0, statement.c_str(), 3, nullptr);
    firebird::reclaimSignals();
    if (r != 0) {
        throw firebird::DatabaseError("Erro criando o Banco de Dados!  ISC# " + std::to_string(r) +
                                          "\n\r" + MensagemErroSQL(sv.get()),
                                      sv.sqlCode(), sv.engineCode());
    }
    r = isc_detach_database(sv.get(), &db);
    if (r != 0) {
        throw firebird::DatabaseError("Erro detaching banco de Dados!  ISC# " + std::to_string(r) +
                                          "\n\r" + MensagemErroSQL(sv.get()),
                                      sv.sqlCode(), sv.engineCode());
    }
}

namespace {

// Creates the log's file under its own account, which holds the right to do so
// only meanwhile. A creation error is shown with the alert; the sequence goes on.
// A file the local engine made is shared with its directory's group, so that
// every operator of the group opens the same log.
void createLogDatabase(const std::string& path, bool local, const ComponentesLog& dm) {
    std::optional<firebird::DatabaseError> creationError;
    {
        CreateDatabaseRight right(path, dm.IBSecurityService1.userName,
                                  dm.IBSecurityService1.password);
        try {
            CriaBancoDados(path, kUsuarioLog, kSenhaLog);
            if (local)
                os::shareWithDirectoryGroup(path);
        } catch (const firebird::DatabaseError& e) {
            creationError = e;
        }
        // Taken back before anything waits for the operator. A failure to take
        // it back stops provisioning, after the creation's own error is shown.
        std::exception_ptr revokeError;
        try {
            right.revoke();
        } catch (...) {
            revokeError = std::current_exception();
        }
        if (creationError) {
            os::alertSound();
            widgets::showMessage(widgets::MessageIcon::Error, QStringLiteral("Erro"),
                                 widgets::systemText(creationError->what()));
        }
        if (revokeError)
            std::rethrow_exception(revokeError);
    }
}

}  // namespace

void VerificaBancoLog(const std::string& servidor, const std::string& caminho,
                      const ComponentesLog& dm) {
    try {
        ini::IniFile settings(dm.systemIni);
        settings.writeString("SYSTEM", "Servidor", servidor);
        settings.writeString("SYSTEM", "Caminho", caminho);
        dm.BDLog.setConnected(true);
        return;
    } catch (...) {
        // Any failure here means the database has to be provisioned.
    }

    // The account, as the server's administrator.
    VerificaUsuarioLog(dm.IBSecurityService1, servidor);

    // The path the failed connect composed; empty when writing system.ini failed.
    const std::string path = dm.BDLog.params().value("Database");
    createLogDatabase(path, os::isBlank(servidor), dm);

    auto& config = dm.IBConfigService1;
    // The service is already on the server: it wants the server's own path.
    config.databaseName = serverLocalPath(servidor, path);
    pointAtServer(config, servidor);
    config.userName = kUsuarioLog;
    config.password = kSenhaLog;
    try {
        config.attach();
        config.setWriteModeSync();
    } catch (...) {
    }
    config.detach();
    try {
        config.attach();
        config.setSqlDialect(3);
    } catch (...) {
    }
    config.detach();

    auto& script = dm.BDExecScript;
    script.close();
    script.params().setValue("Database", path);
    script.params().setValue("user_name", kUsuarioLog);
    script.params().setValue("password", kSenhaLog);
    script.open();
    dm.IBScript.executeScript();
    script.close();

    dm.BDLog.setConnected(true);
}
