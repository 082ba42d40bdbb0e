/*
 * Runs the Firebird client against a live test server. Each fixture test gets a test database
 * holding the LOG table and a connection opened with the admin login and SQL dialect 3. The tests
 * then check column metadata and values through SqlDataSet and its statement, the codes a
 * DatabaseError carries, and per-statement commits as seen from a second connection. Connection
 * failures are checked without the fixture: each case opens its own connection and expects the
 * server's message, its engine code and SQL code -902, with connected() staying false.
 */
#include "firebird/DatabaseError.h"
#include "firebird/IscDate.h"
#include "firebird/SqlConnection.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Statement.h"

#include "TcpForwarder.h"
#include "TestServer.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using ::testing::HasSubstr;

// The fixture and the tests that open extra connections both go through here, so every connection
// uses the same login and dialect.
void configure(firebird::SqlConnection& c, const std::string& database) {
    testsupport::addAdminLogin(c.params(), database);
    c.params().add("SQLDialect=3");
}

class FirebirdServer : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_SERVER();
        // The database is created only after the server check has passed, which is why it is held
        // in an optional.
        db_.emplace();
        db_->createLogTable();
        configure(connection_, db_->dsn());
        connection_.open();
    }
    std::optional<testsupport::TestDatabase> db_;
    firebird::SqlConnection connection_;
};

TEST_F(FirebirdServer, FetchesEveryColumnTypeOfTheLog) {
    connection_.execute(
        "INSERT INTO LOG VALUES (12, '2014-03-04', '08:05:07.2500', 'ANA', 'INCLUIU', NULL, "
        "'linha 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'linha 2')");
    firebird::SqlDataSet q(connection_, "SELECT * FROM LOG");
    q.open();
    ASSERT_FALSE(q.eof());
    const auto& cols = q.columns();
    ASSERT_EQ(cols.size(), 7u);
    // The expected order is the table's column order, since SELECT * returns the columns in that
    // order; ID comes back as Double.
    const std::vector<std::pair<std::string, firebird::ColumnType>> expected = {
        {"ID", firebird::ColumnType::Double},    {"DATA", firebird::ColumnType::Date},
        {"HORA", firebird::ColumnType::Time},    {"USUARIO", firebird::ColumnType::Varchar},
        {"ACAO", firebird::ColumnType::Varchar}, {"TABELA", firebird::ColumnType::Varchar},
        {"LOG", firebird::ColumnType::Blob}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cols[i].name, expected[i].first);
        EXPECT_EQ(cols[i].type, expected[i].second) << cols[i].name;
    }
    EXPECT_FALSE(cols[0].nullable);
    EXPECT_TRUE(cols[1].nullable);
    // These are the column sizes as the table defines them; ACAO holds 8 characters, which the
    // truncation case in the ParamStatement tests depends on.
    EXPECT_EQ(cols[3].size, 30);
    EXPECT_EQ(cols[4].size, 8);
    EXPECT_EQ(cols[5].size, 31);
    // Sub-type 1 marks a text blob.
    EXPECT_EQ(cols[6].subType, 1);

    auto& st = q.statement();
    EXPECT_EQ(st.doubleValue(0), 12.0);
    const auto date = firebird::civilFromIscDate(st.dateValue(1));
    // Folds the date into one number: 2014*10000 + 3*100 + 4 = 20140304.
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 20140304);
    const auto time = firebird::timeOfDayFromIscTime(st.timeValue(2));
    // The fraction counts ten-thousandths of a second, so '.2500' arrives as 2500.
    EXPECT_EQ(std::tie(time.hour, time.minute, time.second, time.fraction),
              std::make_tuple(8, 5, 7, 2500));
    EXPECT_EQ(st.textValue(3), "ANA");
    EXPECT_EQ(st.textValue(4), "INCLUIU");
    EXPECT_TRUE(st.isNull(5));
    // The CR and LF built with ASCII_CHAR come back unchanged inside the blob.
    EXPECT_EQ(st.blobValue(6), "linha 1\r\nlinha 2");
    q.next();
    EXPECT_TRUE(q.eof());
    q.close();
}

TEST_F(FirebirdServer, ReadsLongTextsWholeAndEightBitBytesUnchanged) {
    // 100 KB, built on the server so the test does not depend on parameters.
    connection_.execute(
        "EXECUTE BLOCK AS DECLARE b BLOB SUB_TYPE TEXT = ''; DECLARE i INT = 0; BEGIN "
        "WHILE (i < 1000) DO BEGIN b = b || LPAD(i, 99, '.') || '|'; i = i + 1; END "
        "INSERT INTO LOG (ID, LOG) VALUES (1, :b); END");
    // Bytes above 0x7F go into both a VARCHAR and a blob, to check that they pass through without
    // conversion.
    connection_.execute("INSERT INTO LOG (ID, USUARIO, LOG) VALUES (2, '\xE7\xE3', 'a\xE7\xE3z')");
    firebird::SqlDataSet q(connection_, "SELECT USUARIO, LOG FROM LOG ORDER BY ID");
    q.open();
    const std::string big = q.statement().blobValue(1);
    // Each of the 1000 pieces is LPAD to 99 characters plus '|', so each is 100 bytes and the
    // whole is 100000.
    ASSERT_EQ(big.size(), 100000u);
    EXPECT_EQ(big.substr(0, 100), std::string(98, '.') + "0|");
    // The last 100 bytes hold the piece for i = 999, which pads to 96 dots before "999".
    EXPECT_EQ(big.substr(99900), std::string(96, '.') + "999|");
    q.next();
    EXPECT_EQ(q.statement().textValue(0), "\xE7\xE3");
    EXPECT_EQ(q.statement().blobValue(1), "a\xE7\xE3z");
}

TEST_F(FirebirdServer, StatementErrorsCarryTheServersMessageAndCodes) {
    try {
        connection_.execute("INSERT INTO NO_SUCH_TABLE VALUES (1)");
        FAIL() << "no error";
    } catch (const firebird::DatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Table unknown"));
        // Both codes come from the server's status, not only its message text.
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_EQ(e.engineCode(), 335544569);
    }
    connection_.execute("INSERT INTO LOG (ID) VALUES (1)");
    try {
        // Inserting ID 1 a second time is refused with SQL code -803.
        connection_.execute("INSERT INTO LOG (ID) VALUES (1)");
        FAIL() << "no error";
    } catch (const firebird::DatabaseError& e) {
        EXPECT_EQ(e.sqlCode(), -803);
    }
}

TEST_F(FirebirdServer, EachStatementIsCommittedAsItCompletes) {
    connection_.execute("INSERT INTO LOG (ID) VALUES (5)");
    // A second connection sees the row at once.
    firebird::SqlConnection other;
    configure(other, db_->dsn());
    other.open();
    firebird::SqlDataSet q(other, "SELECT COUNT(*) FROM LOG");
    q.open();
    // COUNT(*) is read as text; "1" shows that the insert on the first connection was already
    // committed.
    EXPECT_EQ(q.fieldAsText(0), "1");
}

TEST(FirebirdConnect, WrongPasswordAndUnreachableServerGiveTheServersMessage) {
    REQUIRE_TEST_SERVER();
    testsupport::TestDatabase db;
    struct Case {
        std::string database;
        std::string password;
        const char* message;
        long engineCode;
    };
    for (const Case& c :
         {Case{db.dsn(), "wrong", "Your user name and password are not defined", 335544472},
          Case{"127.0.0.1/1:" + db.directory() + "SYSTEM.DAT", testsupport::kAdminPassword,
               "Unable to complete network request", 335544721}}) {
        firebird::SqlConnection connection;
        configure(connection, c.database);
        // Overrides the password that configure set; in the second case it stays the admin one, so
        // only the address is wrong.
        connection.params().setValue("Password", c.password);
        try {
            connection.open();
            FAIL() << "connected to " << c.database;
        } catch (const firebird::DatabaseError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
            EXPECT_EQ(e.engineCode(), c.engineCode);
            EXPECT_EQ(e.sqlCode(), -902);
        }
        // A failed open leaves the connection closed.
        EXPECT_FALSE(connection.connected());
    }
}

// A server whose port takes the connection and then never answers, as one
// behind a broken link may: the attachment gives up after its connect timeout,
// not after the client library's three minutes.
TEST(FirebirdConnect, AServerThatNeverAnswersIsGivenUpAfterTheConnectTimeout) {
    const testsupport::LoopbackListener silent;  // never accepts
    firebird::ConnectionParams params = testsupport::adminConnection(
        "127.0.0.1/" + std::to_string(silent.port()) + ":/tmp/none.fdb");
    // The timeout is one second; the ten-second bound below leaves slack for a slow machine while
    // staying far under the client library's own wait.
    params.connectTimeout = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(firebird::Attachment::attach(params), firebird::DatabaseError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
