#pragma once

#include "TestServer.h"

#include "firebird/Attachment.h"
#include "widgets/MessageBox.h"

#include <string>
#include <vector>

namespace testsupport {

#define REQUIRE_TEST_SERVER()                                                        \
    do {                                                                             \
        if (!::testsupport::testServer()) {                                          \
            GTEST_SKIP() << "no Firebird test server: set TRACORA_TEST_SERVER (the " \
                            "README's test command starts one and sets it)";         \
        }                                                                            \
    } while (0)

// A fresh directory, removed with everything in it. The server's own user
// must be able to create databases in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Ends with "/".
    const std::string& path() const noexcept { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

// A new empty database SYSTEM.DAT in a fresh directory on the test server.
class TestDatabase {
  public:
    TestDatabase();
    const std::string& directory() const noexcept { return dir_.path(); }
    // "server:directorySYSTEM.DAT"
    std::string dsn() const;
    firebird::Attachment attachAsSysdba() const;
    // Creates table LOG as the log schema declares it.
    void createLogTable() const;
    void execute(const std::string& sql) const;

  private:
    TempDir dir_;
};

// Runs `sql`, whose one placeholder takes `text` as a blob of its own
// whatever its size (a null when empty), in a transaction of its own.
void executeWithTextBlob(firebird::Attachment& db, const std::string& sql,
                         const std::optional<std::string>& text);

// Collects the message boxes shown while it lives, instead of showing them.
class MessageCatcher {
  public:
    MessageCatcher();
    ~MessageCatcher();
    std::vector<widgets::MessageRequest> messages;

  private:
    widgets::MessageInterceptor previous_;
};

// The log's account on a server (blank: the local engine), as its administrator sees it.
bool logAccountExists(const std::string& server);
void removeLogAccount(const std::string& server);
// Whether the log's account may create a database in `directory` (one it may
// create is dropped again).
bool logAccountMayCreateDatabases(const std::string& server, const std::string& directory);
// Whether the server's list of database creators names the log's account,
// read over an attachment to `database` ("server:path", or a path for the local engine).
bool logAccountListedAsCreator(const std::string& database);
// The names in a directory, sorted.
std::vector<std::string> filesIn(const std::string& directory);

// A figure of this process's memory from /proc/self/status, in KB: "VmRSS:"
// (resident now) or "VmHWM:" (the peak); 0 when absent.
long processStatusKb(const char* key);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace testsupport
