/*
 * Helpers that tell the database tests which Firebird server to use and connect to it as the
 * administrator account declared in the header, through an attachment, a parameter list, or the
 * service manager.
 */
#include "TestServer.h"

#include <cstdlib>

namespace testsupport {

std::optional<std::string> testServer() {
    const char* server = std::getenv("TRACORA_TEST_SERVER");
    // An unset and an empty variable both mean that no server is configured.
    if (server == nullptr || *server == '\0')
        return std::nullopt;
    return std::string(server);
}

firebird::ConnectionParams adminConnection(const std::string& database) {
    firebird::ConnectionParams p;
    p.database = database;
    p.user = kAdminUser;
    p.password = kAdminPassword;
    return p;
}

firebird::Attachment attachAsAdmin(const std::string& database) {
    return firebird::Attachment::attach(adminConnection(database));
}

void addAdminLogin(firebird::ParamList& params, const std::string& database) {
    params.add("Database=" + database);
    params.add(std::string("User_Name=") + kAdminUser);
    params.add(std::string("Password=") + kAdminPassword);
}

firebird::ServiceManager administrator(const std::string& server) {
    firebird::ServiceManager s;
    // A blank server name selects the local protocol, and any other name selects TCP to that
    // server.
    s.protocol = server.empty() ? firebird::ServiceManager::Protocol::Local
                                : firebird::ServiceManager::Protocol::Tcp;
    s.serverName = server;
    s.userName = kAdminUser;
    s.password = kAdminPassword;
    s.attach();
    return s;
}

}  // namespace testsupport
