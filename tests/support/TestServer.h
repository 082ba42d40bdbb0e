#pragma once

#include "firebird/Attachment.h"
#include "firebird/ParamList.h"
#include "firebird/ServiceManager.h"

#include <optional>
#include <string>

namespace testsupport {

// The administrator's account on every server the tests and the benchmarks
// use: the shared test server (scripts/start-test-server.sh sets the
// password) and each private one (scripts/embedded-root.sh).
inline constexpr const char* kAdminUser = "SYSDBA";
inline constexpr const char* kAdminPassword = "pelicanos";

// The Firebird server the database tests run against, from TRACORA_TEST_SERVER.
std::optional<std::string> testServer();

// `database` ("server:path", or a path for the local engine) as its administrator.
firebird::ConnectionParams adminConnection(const std::string& database);
firebird::Attachment attachAsAdmin(const std::string& database);
// The same as a connection's parameter lines: Database, User_Name, Password.
void addAdminLogin(firebird::ParamList& params, const std::string& database);
// The server's service manager (blank: the local engine's), attached as its administrator.
firebird::ServiceManager administrator(const std::string& server);

}  // namespace testsupport
