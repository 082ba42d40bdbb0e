/*
 * Checks the first start of the viewer on an installation with no settings file, no log account
 * and no log database. It runs either over TCP to the test server or on the local engine, chosen
 * when the file is built. SetUp points the executable directory at an empty temporary one, counts
 * alert sounds and removes the log account. Each test then runs startForTheFirstTime and checks
 * the dialog's answers. It also checks either the window, the created SYSTEM.DAT and the account's
 * rights, or, for a directory that cannot be reached, the failure message.
 */
#include "FirstUse.h"

#include "Config_Conexao/Config_Conexao.h"
#include "Dados_Log/Dados_Log.h"
#include "Principal_Log/Principal_Log.h"
#include "os/Os.h"
#include "ui_Principal_Log.h"
#include "widgets/Application.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Built twice: once over TCP, once on the local engine.
#ifdef TRACORA_FIRST_USE_LOCAL_ENGINE
constexpr bool kTcp = false;
#else
// Used as the suite's only parameter value, so each build runs one of the two cases.
constexpr bool kTcp = true;
#endif

// The client library reads its root once, at its first call: with a private
// root given, this process's local engine uses it (beside the test server).
const bool kEmbeddedRoot = [] {
    // Runs at static initialisation, before any test reaches the client library. TCP builds and an
    // unset or empty variable leave the environment as it is; otherwise both variables are
    // overwritten, with the lock directory placed under the root.
    const char* root = std::getenv("TRACORA_EMBEDDED_ROOT");
    if (kTcp)
        return false;
    if (root == nullptr || *root == '\0')
        return false;
    setenv("FIREBIRD", root, 1);
    setenv("FIREBIRD_LOCK", (std::string(root) + "/lock").c_str(), 1);
    return true;
}();

// A new installation: no system.ini, no log account, no log database.
class FirstUseTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // True is TCP, which needs the test server and takes its host; the local engine with no
        // private root is skipped and server_ stays blank.
        if (GetParam()) {
            REQUIRE_TEST_SERVER();
            server_ = *testsupport::testServer();
        } else if (!kEmbeddedRoot) {
            GTEST_SKIP() << "no private embedded root: set TRACORA_EMBEDDED_ROOT (the README's "
                            "test command makes one with scripts/embedded-root.sh)";
        }
        // Clears the application's termination state so that an earlier test's ending does not
        // carry into this start.
        widgets::Application::instance()->resetTermination();
        os::setExecutableDirectoryForTesting(exeDir_.path());
        os::setAlertSoundHandler([this] { ++alerts_; });
        // Removes the account left by an earlier run, so that the start provisions it again.
        testsupport::removeLogAccount(server_);
    }
    void TearDown() override {
        // Puts back the empty handler and directory, so later tests do not count into alerts_ of a
        // destroyed fixture.
        os::setAlertSoundHandler({});
        os::setExecutableDirectoryForTesting({});
    }

    std::string server_;  // blank: the local engine
    testsupport::TempDir exeDir_;
    testsupport::TempDir dbDir_;
    testsupport::MessageCatcher messages_;
    int alerts_ = 0;
};

TEST_P(FirstUseTest, LeadsFromTheDialogToTheMainWindowOnANewLog) {
    {
        StartUp startUp;
        const FirstUse first = startForTheFirstTime(startUp, server_, dbDir_.path());
        // Any message box caught during the start fails the test.
        for (const auto& m : messages_.messages)
            ADD_FAILURE() << m.text.toStdString();
        EXPECT_EQ(first.statusAfterTest, kWillBeCreated);
        EXPECT_TRUE(first.saveEnabledAfterTest);
        EXPECT_EQ(first.tag, 1);
        ASSERT_TRUE(first.started);
        EXPECT_EQ(alerts_, 0);
        ASSERT_NE(dmLog, nullptr);
        EXPECT_TRUE(dmLog->BDLog.connected());
        auto* window = startUp.mainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->ui->cbAcao->count(), 9) << "the vocabulary was not seeded";
        EXPECT_EQ(window->ui->cbUsers->count(), 0);
        EXPECT_THAT(testsupport::filesIn(dbDir_.path()), ::testing::ElementsAre("SYSTEM.DAT"));
    }
    EXPECT_TRUE(testsupport::logAccountExists(server_));
    // The directory path ends in a separator, as it is joined to the file name. With TCP the
    // server comes first, e.g. server "db" and "/tmp/x/" give "db:/tmp/x/SYSTEM.DAT".
    const std::string log = (kTcp ? server_ + ":" : "") + dbDir_.path() + "SYSTEM.DAT";
    EXPECT_FALSE(testsupport::logAccountListedAsCreator(log))
        << "the log's account kept the right to create databases";
    // The local engine lets any account create files the process may write.
    if (kTcp) {
        EXPECT_FALSE(testsupport::logAccountMayCreateDatabases(server_, dbDir_.path()));
    }
}

TEST_P(FirstUseTest, ADirectoryTheServerCannotReachStillFails) {
    StartUp startUp;
    // A directory that is missing on the server: the test button reports failure, saving stays
    // disabled and the start does not go on.
    const FirstUse first = startForTheFirstTime(startUp, server_, "/nao/existe/");
    EXPECT_EQ(first.statusAfterTest, "Conexão Falhou...");
    EXPECT_FALSE(first.saveEnabledAfterTest);
    EXPECT_FALSE(first.started);
    ASSERT_GE(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_THAT(messages_.messages[0].text.toStdString(),
                ::testing::HasSubstr("No such file or directory"));
}

// Names the one case "Tcp" or "LocalEngine" after the built mode.
INSTANTIATE_TEST_SUITE_P(Server, FirstUseTest, ::testing::Values(kTcp),
                         [](const auto& info) { return info.param ? "Tcp" : "LocalEngine"; });

}  // namespace
