#pragma once

#include "firebird/ScriptRunner.h"
#include "firebird/ServiceManager.h"
#include "firebird/SqlConnection.h"

#include <ibase.h>

#include <string>

// The two accounts the system holds: the server's administrator and the log's own.
inline constexpr const char* kUsuarioAdmin = "SYSDBA";
inline constexpr const char* kSenhaAdmin = "pelicanos";
inline constexpr const char* kUsuarioLog = "MBCXOVA8";
inline constexpr const char* kSenhaLog = "wund";

// What provisioning works with: the data module's connections, script and
// services, and the settings file it writes.
struct ComponentesLog {
    firebird::SqlConnection& BDLog;
    firebird::SqlConnection& BDExecScript;
    firebird::ScriptRunner& IBScript;
    firebird::ServiceManager& IBSecurityService1;
    firebird::ServiceManager& IBConfigService1;
    std::string systemIni;
};

// Makes sure the log database can be reached, provisioning it when it cannot:
// the log's account, the database file, its properties and its schema.
void VerificaBancoLog(const std::string& servidor, const std::string& caminho,
                      const ComponentesLog& dm);

// Points the service at the server (TCP when one is named, else the local
// engine), lists its accounts and adds the log's account when it is missing;
// an existing account is left as it is. The service is detached on every path.
void VerificaUsuarioLog(firebird::ServiceManager& service, const std::string& servidor);

// Creates a database through the client library, then detaches from it.
// Throws firebird::DatabaseError with the messages the operator is shown.
void CriaBancoDados(const std::string& path, const std::string& user, const std::string& password);

// "SQL Code: <code>, Message: <the server's text for that code>".
std::string MensagemErroSQL(const ISC_STATUS* status);

// The server's own path of a database path, without any "server:" in front.
std::string serverLocalPath(const std::string& servidor, const std::string& path);

// The right to create databases, which Firebird 3 asks of the log's account
// before it may create the log's file. The account and its password are the
// same everywhere, so the right is held only while the file is created:
// granted on construction (a failure is left to the creation, which reports
// it), revoked by revoke() or, at the latest, on destruction.
class CreateDatabaseRight {
  public:
    // `path` is the log database's; the grant is run over a scratch database beside it.
    CreateDatabaseRight(const std::string& path, const std::string& adminUser,
                        const std::string& adminPassword);
    ~CreateDatabaseRight();
    CreateDatabaseRight(const CreateDatabaseRight&) = delete;
    CreateDatabaseRight& operator=(const CreateDatabaseRight&) = delete;

    bool granted() const noexcept { return granted_; }
    // Throws when the server does not take the right back.
    void revoke();

  private:
    std::string scratchPath_;
    std::string adminUser_;
    std::string adminPassword_;
    bool granted_ = false;
};
