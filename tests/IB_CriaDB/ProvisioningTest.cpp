/*
 * Runs start-up provisioning against a real test server and checks what it leaves behind. It
 * covers the account, the database file, its schema and triggers, and the cleanup of the scratch
 * file and the temporary right. It also covers what is shown when creation fails, when the server
 * cannot be reached or when the account already exists. LogTriggers provisions once in SetUp, then
 * checks the LOG triggers through plain inserts. A final test checks serverLocalPath on its own.
 */
#include "ProvisioningFixture.h"

#include "IB_CriaDB/IB_CriaDB.h"
#include "firebird/Attachment.h"
#include "firebird/DatabaseError.h"
#include "firebird/ServiceManager.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ServerProvisioning : public ProvisioningTest {
  protected:
    void SetUp() override {
        // Skips the whole test when no test server is configured, before anything is set up.
        REQUIRE_TEST_SERVER();
        ProvisioningTest::SetUp();
        // testServer() is dereferenced only after the requirement above has passed.
        server_ = *testsupport::testServer();
    }
    std::string server_;
};

TEST_F(ServerProvisioning, FirstStartProvisionsEverythingThenConnects) {
    // Removing the account first makes this a true first start, in which the account must be
    // created too.
    testsupport::removeLogAccount(server_);
    writeSettings(server_, dbDir_.path());
    createModule();
    for (const auto& m : messages_.messages)
        ADD_FAILURE() << m.text.toStdString();
    ASSERT_TRUE(module_->BDLog.connected());
    EXPECT_TRUE(testsupport::logAccountExists(server_));
    // Only the database remains: the scratch file used during provisioning has been removed.
    EXPECT_THAT(testsupport::filesIn(dbDir_.path()), ElementsAre("SYSTEM.DAT")) << "scratch left";
    // The temporary right to create databases in this directory must be revoked once provisioning
    // ends.
    EXPECT_FALSE(testsupport::logAccountMayCreateDatabases(server_, dbDir_.path()))
        << "the right outlived it";

    EXPECT_EQ(query("SELECT TRIM(MON$OWNER) FROM MON$DATABASE"), "MBCXOVA8");
    EXPECT_EQ(query("SELECT MON$FORCED_WRITES FROM MON$DATABASE"), "1");
    EXPECT_EQ(query("SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "3");
    EXPECT_EQ(query("SELECT LIST(TRIM(RDB$RELATION_NAME), ',') FROM (SELECT RDB$RELATION_NAME "
                    "FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1)"),
              "ACAO,LOG,TABLES,USERS");
    EXPECT_EQ(query("SELECT RDB$UNIQUE_FLAG FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_DATA'"),
              "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_LOG'"),
              "1");
    EXPECT_EQ(query("SELECT LIST(TRIM(RDB$TRIGGER_NAME) || ':' || RDB$TRIGGER_SEQUENCE, ',') FROM "
                    "(SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_SEQUENCE FROM RDB$TRIGGERS WHERE "
                    "RDB$RELATION_NAME = 'LOG' AND RDB$SYSTEM_FLAG = 0 ORDER BY 2)"),
              "TBI_LOG:0,TBI_LOG_USERS:1,TBI_LOG_TABLES:2");

    // The next start finds the database and provisions nothing.
    createModule();
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_TRUE(module_->BDLog.connected());
    EXPECT_EQ(alerts_, 0);
}

TEST_F(ServerProvisioning, CreationOverAnExistingFileIsShownAndTheSequenceGoesOn) {
    // Bytes that are not a database sit at the database's path before creation.
    testsupport::writeFile(dbDir_.file("SYSTEM.DAT"), "not a database");
    writeSettings(server_, dbDir_.path());
    createModule();
    ASSERT_EQ(messages_.messages.size(), 2u);
    EXPECT_EQ(alerts_, 1);
    const auto& creation = messages_.messages[0];
    EXPECT_EQ(creation.icon, widgets::MessageIcon::Error);
    // The error box shows the ISC number, the SQL code and the engine's message in this layout.
    EXPECT_THAT(creation.text.toStdString(),
                StartsWith("Erro criando o Banco de Dados!  ISC# 335544344\n\rSQL Code: -902, "
                           "Message: Unsuccessful execution caused by a system error"));
    // The script's connection then fails, and that reaches the error box.
    EXPECT_EQ(messages_.messages[1].caption, "Tracora");
    EXPECT_FALSE(module_->BDLog.connected());
    // The failed creation did not overwrite or remove the file that was in the way.
    EXPECT_EQ(testsupport::readFile(dbDir_.file("SYSTEM.DAT")), "not a database");
    EXPECT_THAT(testsupport::filesIn(dbDir_.path()), ElementsAre("SYSTEM.DAT"));
    EXPECT_FALSE(testsupport::logAccountMayCreateDatabases(server_, dbDir_.path()))
        << "the right outlived it";
}

TEST_F(ServerProvisioning, AScratchFileLeftByACrashDoesNotStopIt) {
    struct Case {
        const char* what;
        bool database;  // a scratch database left attached-to by nobody, or bytes
    };
    // Each case gets a fresh directory, so the two scratch files do not meet.
    for (const Case& c : {Case{"a scratch database", true}, Case{"a damaged file", false}}) {
        testsupport::TempDir dir;
        const std::string scratch = dir.file("SYSTEM.DAT.grant");
        if (c.database) {
            // A real database is created under the scratch name and detached at once, so nothing
            // holds it open.
            firebird::Attachment::create(server_ + ":" + scratch, testsupport::kAdminUser,
                                         testsupport::kAdminPassword)
                .detach();
        } else {
            testsupport::writeFile(scratch, "half a database");
        }
        writeSettings(server_, dir.path());
        messages_.messages.clear();
        createModule();
        for (const auto& m : messages_.messages)
            ADD_FAILURE() << c.what << ": " << m.text.toStdString();
        EXPECT_TRUE(module_->BDLog.connected()) << c.what;
        // A scratch database is cleared away, while damaged bytes under that name are left beside
        // the new database.
        const std::vector<std::string> left =
            c.database ? std::vector<std::string>{"SYSTEM.DAT"}
                       : std::vector<std::string>{"SYSTEM.DAT", "SYSTEM.DAT.grant"};
        EXPECT_EQ(testsupport::filesIn(dir.path()), left) << c.what;
        EXPECT_FALSE(testsupport::logAccountMayCreateDatabases(server_, dir.path())) << c.what;
        // Each case drops its module before the next case reprovisions.
        module_.reset();
    }
}

TEST_F(ServerProvisioning, ScriptOnAnExistingSchemaStopsAtItsFirstStatement) {
    writeSettings(server_, dbDir_.path());
    createModule();
    ASSERT_TRUE(module_->BDLog.connected());
    // The log connection is closed so that the script's connection is the only one on the file.
    module_->BDLog.close();
    messages_.messages.clear();
    // The script run again over the finished database.
    module_->BDExecScript.params().setValue("Database", module_->BDLog.params().value("Database"));
    module_->BDExecScript.open();
    try {
        module_->IBScript.executeScript();
        FAIL() << "the script ran twice";
    } catch (const firebird::DatabaseError& e) {
        // The error names ACAO, which already exists in the finished schema.
        EXPECT_THAT(e.what(), HasSubstr("ACAO"));
    }
}

TEST_F(ServerProvisioning, UnreachableServerStopsAtTheAccountCheck) {
    // Port 1 in host/port form gives a server that cannot be reached.
    writeSettings("127.0.0.1/1", dbDir_.path());
    createModule();
    // Only the connection error is shown: no creation error, no alert and no file in the
    // directory.
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_THAT(messages_.messages[0].text.toStdString(),
                HasSubstr("Unable to complete network request"));
    EXPECT_EQ(alerts_, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dbDir_.path()));
    // The global dmLog is still set even though the account check failed.
    ASSERT_NE(dmLog, nullptr) << "the module is created all the same";
    EXPECT_FALSE(module_->BDLog.connected());
}

TEST_F(ServerProvisioning, AnExistingAccountIsLeftAlone) {
    // An account someone made with a password of their own.
    testsupport::removeLogAccount(server_);
    // The account is made with a password that differs from the log's own.
    testsupport::administrator(server_).addUser("MBCXOVA8", "outra");
    writeSettings(server_, dbDir_.path());
    createModule();
    // The creation under the log's password fails, and says so; the account stays as it was.
    ASSERT_FALSE(messages_.messages.empty());
    EXPECT_THAT(messages_.messages[0].text.toStdString(),
                StartsWith("Erro criando o Banco de Dados!"));
    firebird::ServiceManager asLogAccount;
    asLogAccount.protocol = firebird::ServiceManager::Protocol::Tcp;
    asLogAccount.serverName = server_;
    asLogAccount.userName = "MBCXOVA8";
    asLogAccount.password = "outra";
    // Attaching with the account's own password proves that provisioning did not change it.
    EXPECT_NO_THROW(asLogAccount.attach()) << "its password was changed";
    asLogAccount.detach();
    // The account is removed so that it does not reach other tests.
    testsupport::removeLogAccount(server_);
}

class LogTriggers : public ServerProvisioning {
  protected:
    void SetUp() override {
        ServerProvisioning::SetUp();
        // When the base SetUp skipped, no module is created here.
        if (IsSkipped())
            return;
        writeSettings(server_, dbDir_.path());
        createModule();
        // Every LogTriggers test starts connected to a freshly provisioned, empty LOG.
        ASSERT_TRUE(module_->BDLog.connected());
    }
    // An entry in the form the family's modules write it.
    void insert(const std::string& values) {
        // The values are pasted into the SQL as literals, so callers quote their own texts.
        module_->BDLog.execute("INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES (" + values +
                               ")");
    }
};

TEST_F(LogTriggers, NumberAndStampEveryEntry) {
    insert("'ANA', 'INCLUIU', 'CLIENTES', 'um'");
    module_->BDLog.execute(
        "INSERT INTO LOG (ID, DATA, HORA, ACAO) VALUES (0, '2001-01-01', '01:02:03', 'SQL')");
    module_->BDLog.execute("INSERT INTO LOG (ID, ACAO) VALUES (100, 'SQL')");
    EXPECT_THROW(module_->BDLog.execute("INSERT INTO LOG (ID, ACAO) VALUES (100, 'SQL')"),
                 firebird::DatabaseError);
    insert("'ANA', 'MSG', NULL, 'depois'");
    // A writer's own ID stays; ID 0 or none takes the generator's next value.
    EXPECT_EQ(query("SELECT LIST(CAST(ID AS INTEGER), ',') FROM (SELECT ID FROM LOG ORDER BY ID)"),
              "1,2,3,100");
    // All four rows carry today's date, including the one inserted with '2001-01-01': the trigger
    // overwrites DATA and fills in HORA.
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE DATA = CURRENT_DATE AND HORA IS NOT NULL"),
              "4");
}

// Five inserts leave two users and two tables. Only ENTROU rows add a user. CLIENTES and the
// 31-character name each appear twice, yet each is registered once, and a NULL TABELA adds
// nothing.
TEST_F(LogTriggers, RegisterUsersAtLoginAndTablesOnce) {
    insert("'ANA', 'INCLUIU', 'CLIENTES', 'x'");  // not a login: no user
    insert("'ANA', 'ENTROU', NULL, 'x'");
    insert("'ANA', 'ENTROU', 'CLIENTES', 'x'");
    const std::string longName(31, 'T');
    insert("'BIA', 'ENTROU', '" + longName + "', 'x'");
    insert("'BIA', 'SAIU', '" + longName + "', 'x'");
    EXPECT_EQ(query("SELECT LIST(TRIM(USUARIO) || IIF(DT_INCLUSAO = CURRENT_DATE, '@hoje', '@?'), "
                    "',') FROM (SELECT * FROM USERS ORDER BY USUARIO)"),
              "ANA@hoje,BIA@hoje");
    EXPECT_EQ(query("SELECT LIST(TRIM(TABELA), ',') FROM (SELECT * FROM TABLES ORDER BY TABELA)"),
              "CLIENTES," + longName);
}

TEST_F(LogTriggers, RefusedEntriesRegisterNothing) {
    // A row without a user and an ACAO of nine letters are both refused, while the eight-letter
    // EXECUTOU below is accepted.
    EXPECT_THROW(insert("NULL, 'ENTROU', 'NOVA', 'sem usuário'"), firebird::DatabaseError);
    EXPECT_THROW(insert("'CAIO', 'EXECUTOU1', 'OUTRA', 'nove letras'"), firebird::DatabaseError);
    insert("'CAIO', 'EXECUTOU', NULL, 'oito letras'");
    EXPECT_EQ(query("SELECT COUNT(*) FROM USERS"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM TABLES"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), "1");
    // The refused login had already drawn its ID: that number stays unused.
    EXPECT_NE(query("SELECT CAST(ID AS INTEGER) FROM LOG"), "1");
}

struct PathCase {
    std::string server;
    std::string path;
    std::string local;
};

TEST(ServerLocalPath, DropsTheServerPart) {
    for (const PathCase& c : {PathCase{"db01", "db01:C:\\D\\SYSTEM.DAT", "C:\\D\\SYSTEM.DAT"},
                              PathCase{"", "/d/SYSTEM.DAT", "/d/SYSTEM.DAT"},
                              PathCase{"localhost", "localhost:/d/SYSTEM.DAT", "/d/SYSTEM.DAT"}}) {
        // The server's prefix and its colon are dropped. With an empty server the path comes back
        // unchanged.
        EXPECT_EQ(serverLocalPath(c.server, c.path), c.local);
    }
}

}  // namespace
