/*
 * Test helpers shared by the test programs: a world-writable temporary directory, a test database
 * created in it and driven by SQL, a statement runner for one text blob parameter, capture of
 * widget messages, checks on one server account, and small file and /proc readers.
 */
#include "TestSupport.h"

#include "firebird/DatabaseError.h"
#include "firebird/ParamStatement.h"
#include "firebird/ServiceManager.h"
#include "firebird/SqlConnection.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Transaction.h"

#include <ibase.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tracora-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside the string's buffer, so `pattern` then holds the
    // real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // The server runs as its own user and creates its files here.
    ::chmod(pattern.c_str(), 0777);
    // The trailing slash lets file names be appended directly.
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Full permission is restored on the directory itself before removal. Errors go to `ec`, so
    // the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::all, ec);
    std::filesystem::remove_all(path_, ec);
}

TestDatabase::TestDatabase() {
    const std::string sql = "CREATE DATABASE '" + dsn() + "' USER '" + kAdminUser + "' PASSWORD '" +
                            kAdminPassword + "' PAGE_SIZE 8192";
    firebird::StatusVector sv;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // With null database and transaction handles, the statement creates the database in dialect 3
    // and attaches to it, filling `db`. Adopting and then detaching it leaves nothing attached.
    isc_dsql_execute_immediate(sv.get(), &db, &tr, 0, sql.c_str(), 3, nullptr);
    sv.check();
    firebird::Attachment::adopt(db).detach();
}

std::string TestDatabase::dsn() const {
    return testServer().value_or("") + ":" + directory() + "SYSTEM.DAT";
}

firebird::Attachment TestDatabase::attachAsSysdba() const {
    return attachAsAdmin(dsn());
}

void TestDatabase::execute(const std::string& sql) const {
    // Each call opens its own connection for the single statement.
    firebird::SqlConnection connection;
    addAdminLogin(connection.params(), dsn());
    connection.open();
    connection.execute(sql);
}

void TestDatabase::createLogTable() const {
    execute(
        "CREATE TABLE LOG (ID DOUBLE PRECISION NOT NULL, DATA DATE, HORA TIME, "
        "USUARIO VARCHAR(30), ACAO VARCHAR(8), TABELA VARCHAR(31), "
        "LOG BLOB SUB_TYPE TEXT SEGMENT SIZE 80, PRIMARY KEY (ID))");
}

void executeWithTextBlob(firebird::Attachment& db, const std::string& sql,
                         const std::optional<std::string>& text) {
    firebird::Transaction tr = firebird::Transaction::start(db);
    {
        // The statement is scoped so that it is released before the commit; parameter 0 is the
        // first placeholder, and nullopt binds NULL.
        firebird::ParamStatement st = firebird::ParamStatement::prepare(db, tr, sql);
        if (text)
            st.setTextBlobAt(0, *text);
        else
            st.setNullAt(0);
        st.execute();
    }
    tr.commit();
}

MessageCatcher::MessageCatcher() {
    // Every message request is appended to `messages` while the object lives; the destructor puts
    // back whatever interceptor was there before.
    previous_ = widgets::setMessageInterceptor(
        [this](const widgets::MessageRequest& m) { messages.push_back(m); });
}

MessageCatcher::~MessageCatcher() {
    widgets::setMessageInterceptor(std::move(previous_));
}

bool logAccountExists(const std::string& server) {
    auto s = administrator(server);
    const auto users = s.listUsers();
    // Succeeds only on an exact match in the server's user list.
    return std::find(users.begin(), users.end(), "MBCXOVA8") != users.end();
}

void removeLogAccount(const std::string& server) {
    // Deletes the account only when it is listed, so an absent account is not an error.
    if (!logAccountExists(server))
        return;
    auto s = administrator(server);
    s.deleteUser("MBCXOVA8");
}

bool logAccountMayCreateDatabases(const std::string& server, const std::string& directory) {
    // "OTHER.FDB" is prefixed with "server:" only when a server is named.
    const std::string path = (server.empty() ? "" : server + ":") + directory + "OTHER.FDB";
    try {
        // Creating and dropping a database as that account gives true. A no-privilege error gives
        // false, and any other database error is rethrown.
        firebird::Attachment::create(path, "MBCXOVA8", "wund").drop();
        return true;
    } catch (const firebird::DatabaseError& e) {
        if (!e.hasCode(isc_no_priv))
            throw;
        return false;
    }
}

bool logAccountListedAsCreator(const std::string& database) {
    firebird::SqlConnection connection;
    addAdminLogin(connection.params(), database);
    connection.open();
    firebird::SqlDataSet q(connection);
    q.setCommandText("SELECT COUNT(*) FROM SEC$DB_CREATORS WHERE SEC$USER = 'MBCXOVA8'");
    q.open();
    // The count comes back as text, so any value other than "0" means the account is listed.
    return q.fieldAsText(0) != "0";
}

std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Sorted, because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

long processStatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        // rfind(key, 0) == 0 tests for a prefix. atol then skips the spaces and stops at " kB":
        // key "VmRSS:" on the line "VmRSS:   1234 kB" gives 1234. A key not found gives 0.
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened gives an empty string.
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& content) {
    // Truncation replaces any earlier content entirely.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace testsupport
