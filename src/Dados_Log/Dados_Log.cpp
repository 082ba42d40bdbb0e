/*
 * Data module of the log database: it owns the connections, statements and result sets, and finds
 * system.ini, which holds the server and directory. Create publishes the instance in dmLog and
 * then runs DataModuleCreate, which passes everything to VerificaBancoLog to connect or provision.
 * Each connect of BDLog rebuilds its parameters from system.ini in BDLogBeforeConnect, so a saved
 * configuration applies at the next connect. camIniUsr picks the executable's directory or a
 * per-user one.
 */
#include "Dados_Log.h"

#include "IB_CriaDB/IB_CriaDB.h"
#include "ini/IniFile.h"
#include "os/Blanks.h"
#include "os/Os.h"
#include "schema/Schema.h"
#include "text/AsciiCase.h"
#include "widgets/Application.h"

// Null until Create runs, and again once the instance it refers to is destroyed.
TdmLog* dmLog = nullptr;

namespace {

const char* const kSqlLogText =
    "INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) \r\n"
    "VALUES (:USUARIO, :ACAO, :TABELA, :LOG)";

// Added afresh to BDLog's parameters on each connect, with the composed path set under DataBase.
const char* const kBDLogParams[] = {
    "DriverName=Firebird",
    "BlobSize=-1",
    "CommitRetain=False",
    "Database=",
    "ErrorResourceFile=",
    "LocaleCode=0000",
    "Password=pelicanos",
    "RoleName=RoleName",
    "ServerCharSet=",
    "SQLDialect=3",
    "isolationlevel=ReadCommitted",
    "trim char=False",
    "User_Name=SYSDBA",
    "WaitOnLocks=True",
    "UseUnicode=False",
    "CharLength=1",
    "EnableBCD=True",
    "OptimizedNumerics=True",
    "LongStrings=True",
    "UseQuoteChar=False",
    "FetchAll=False",
};

}  // namespace

// Example: server "srv" and directory "/dados/" give "srv:/dados/SYSTEM.DAT"; a blank server gives
// "/dados/SYSTEM.DAT". The directory is used as given, so it must end in a separator.
std::string composeDatabasePath(const std::string& server, const std::string& directory) {
    if (!os::isBlank(server))
        return server + ":" + directory + "SYSTEM.DAT";
    return directory + "SYSTEM.DAT";
}

std::string perUserDirectory(const std::string& base) {
    if (os::isBlank(base))
        return {};
    // The base decides the separator: any "/" in it selects "/", else "\". For example,
    // "/home/u/.config" gives "/home/u/.config/Marbeton/XOVA_8/".
    const char sep = base.find('/') != std::string::npos ? '/' : '\\';
    return base + sep + "Marbeton" + sep + "XOVA_8" + sep;
}

TdmLog::TdmLog()
    : sqlLog(BDLog, kSqlLogText),
      sqlAux(BDLog),
      sqlPesq(BDLog, "SELECT * FROM LOG WHERE ID = 0"),
      dspPesq(sqlPesq),
      IBScript(BDExecScript) {
    // Every connect of BDLog first rereads system.ini through this hook.
    BDLog.beforeConnect = [this] { BDLogBeforeConnect(); };

    BDExecScript.params().add(std::string("USER_NAME=") + kUsuarioLog);
    BDExecScript.params().add(std::string("PASSWORD=") + kSenhaLog);
    BDExecScript.params().add("lc_ctype=WIN1252");
    IBTransaction.isolation = firebird::TransactionOptions::Isolation::ReadCommitted;
    IBTransaction.recordVersion = true;
    IBTransaction.wait = false;
    BDExecScript.defaultTransaction = IBTransaction;
    IBScript.setScript(std::string(schema::logSchemaScript()));

    IBSecurityService1.userName = kUsuarioAdmin;
    IBSecurityService1.password = kSenhaAdmin;
}

TdmLog* TdmLog::Create() {
    auto* module = new TdmLog();
    // dmLog is set before the creation handler runs, so code reached from the handler can use it.
    dmLog = module;
    widgets::runGuarded([module] { module->DataModuleCreate(); });
    return module;
}

TdmLog::~TdmLog() {
    DataModuleDestroy();
    // dmLog is cleared only when it still refers to this instance.
    if (dmLog == this)
        dmLog = nullptr;
}

std::string TdmLog::GetEnvVarValue(const std::string& VarName) {
    return os::environmentVariable(VarName).value_or(std::string());
}

std::string TdmLog::camIniUsr() {
    const std::string exeDir = os::executableDirectory();
    std::string result = exeDir;

    // Only an executable in a directory whose path contains XOVA, in any case, looks for a
    // per-user file; any other keeps its own directory.
    if (text::asciiUpper(exeDir).find("XOVA") == std::string::npos)
        return result;

    bool perUser = false;

    // With APPDATA unset, the per-user base is the desktop's configuration folder.
    std::optional<std::string> base = os::environmentVariable("APPDATA");
    // The order is APPDATA, then a non-empty XDG_CONFIG_HOME, then HOME plus "/.config". An
    // APPDATA that is set but blank gives no per-user directory.
    if (!base) {
        base = os::environmentVariable("XDG_CONFIG_HOME");
        if (!base || base->empty()) {
            const auto home = os::environmentVariable("HOME");
            base = home && !home->empty() ? std::optional(*home + "/.config") : std::nullopt;
        }
    }
    const std::string userDir = base ? perUserDirectory(*base) : std::string();

    const ini::IniFile xova(exeDir + "XOVA.INI");
    // The per-user directory is used only when the value, once trimmed, is exactly "S"; it
    // defaults to "N".
    if (os::trimBlanks(xova.readString("XOVA", "TERMINAL_SERVICES", "N")) == "S")
        perUser = true;

    // Without a per-user directory there is nowhere else to look.
    if (!perUser || userDir.empty())
        return result;

    // On first use the directories are made and the executable's system.ini is copied without
    // overwriting; any failure keeps the executable's directory.
    if (!os::fileExists(userDir + "system.ini")) {
        if (!os::createDirectories(userDir))
            return result;
        if (!os::copyFileNoOverwrite(exeDir + "system.ini", userDir + "system.ini"))
            return result;
    }
    // The result switches only when the per-user file is really there.
    if (os::fileExists(userDir + "system.ini"))
        result = userDir;
    return result;
}

void TdmLog::DataModuleCreate() {
    const ini::IniFile settings(camIniUsr() + "system.ini");
    const std::string caminho = settings.readString("SYSTEM", "Caminho");
    const std::string servidor = settings.readString("SYSTEM", "Servidor");
    VerificaBancoLog(servidor, caminho,
                     {BDLog, BDExecScript, IBScript, IBSecurityService1, IBConfigService1,
                      camIniUsr() + "system.ini"});
}

void TdmLog::DataModuleDestroy() {
    BDLog.setConnected(false);
}

void TdmLog::BDLogBeforeConnect() {
    const ini::IniFile settings(camIniUsr() + "system.ini");
    const std::string caminho = settings.readString("SYSTEM", "Caminho");
    const std::string servidor = settings.readString("SYSTEM", "Servidor");

    auto& params = BDLog.params();
    // Cleared first, so repeated connects do not pile up entries.
    params.clear();
    for (const char* entry : kBDLogParams)
        params.add(entry);
    params.setValue("DataBase", composeDatabasePath(servidor, caminho));
}
