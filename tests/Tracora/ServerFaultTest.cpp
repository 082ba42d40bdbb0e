/*
 * Runs the viewer's StartUp against a private server that the tests stop, kill, freeze, shut down
 * or cut off. It checks that the viewer reports the failure in an error box, keeps its window and
 * works again once the server is back. One server serves the whole suite and is started again
 * after each test. Each test has its own executable directory, whose system.ini names that server
 * and a database directory. MidWorkFaults puts a forwarder between viewer and server and injects
 * each of its three faults during a search or while following.
 */
#include "Dados_Log/Dados_Log.h"
#include "Principal_Log/LogFollower.h"
#include "Principal_Log/Principal_Log.h"
#include "Tracora/StartUp.h"
#include "ini/IniFile.h"
#include "os/Os.h"
#include "ui_Principal_Log.h"
#include "widgets/Application.h"

#include "PrivateServer.h"
#include "TcpForwarder.h"
#include "TestSupport.h"

#include <QAction>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

// The viewer against a server of the test's own, which the test stops and
// starts again while the viewer runs.
class ServerFaults : public ::testing::Test {
  protected:
    // Created once before the suite's first test and deleted after its last, so every test shares
    // one server process.
    static void SetUpTestSuite() { server_ = new testsupport::PrivateServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        REQUIRE_TEST_SERVER();  // the server binary comes with the test set-up
        // Started in every test, since the test before may have left it stopped, killed or frozen.
        server_->start();
        os::setExecutableDirectoryForTesting(exeDir_.path());
        // The settings the start reads: the server's host and the directory of the log database.
        ini::IniFile ini(exeDir_.file("system.ini"));
        ini.writeString("SYSTEM", "Servidor", server_->host());
        ini.writeString("SYSTEM", "Caminho", dbDir_.path());
        app().resetTermination();
        app().setCommandLine({"tracora", "Quarzit_Bemmelsk"});
    }
    void TearDown() override {
        // Ends the viewer first, closing its window and attachments before the server is started
        // again.
        viewer_.reset();
        os::setExecutableDirectoryForTesting({});
        if (server_ != nullptr)
            server_->start();  // for the next test
    }
    static widgets::Application& app() { return *widgets::Application::instance(); }

    // Starts the viewer as the operator does; true when its window is shown.
    bool startViewer() {
        viewer_ = std::make_unique<StartUp>();
        // Events are processed so the window's showing takes effect. The result is true only when
        // run succeeded and the window is visible.
        const bool started = viewer_->run(app());
        QApplication::processEvents();
        return started && viewer_->mainWindow() != nullptr && viewer_->mainWindow()->isVisible();
    }
    Ui::TfrmPrincipal_Log& ui() { return *viewer_->mainWindow()->ui; }
    void searchUser(const QString& user) {
        ui().cbUsers->setEditText(user);
        ui().BitBtn1->click();
    }
    QString count() { return ui().pnRecordCount->text(); }
    std::string databaseFile() const { return dbDir_.file("SYSTEM.DAT"); }

    // Each message came from the error box with the server's own words.
    void expectServerGoneMessages(std::size_t atLeast) {
        // Besides the count, each message must be an error box captioned "Tracora" with one of the
        // server's wordings. The application must not have ended, and the window must stay shown.
        EXPECT_GE(messages_.messages.size(), atLeast);
        for (const auto& m : messages_.messages) {
            EXPECT_EQ(m.caption, "Tracora");
            EXPECT_EQ(m.icon, widgets::MessageIcon::Error);
            EXPECT_THAT(m.text.toStdString(),
                        AnyOf(HasSubstr("Unable to complete network request"),
                              HasSubstr("connection"), HasSubstr("shutdown")));
        }
        EXPECT_FALSE(app().terminated());
        EXPECT_TRUE(viewer_->mainWindow()->isVisible());
    }

    static testsupport::PrivateServer* server_;
    testsupport::TempDir exeDir_;
    testsupport::TempDir dbDir_;
    testsupport::MessageCatcher messages_;
    std::unique_ptr<StartUp> viewer_;
};

testsupport::PrivateServer* ServerFaults::server_ = nullptr;

TEST_F(ServerFaults, StoppedBeforeStartUpTheViewerOpensAndSearchesOnceItIsBack) {
    ASSERT_TRUE(startViewer());  // the first start provisions the log
    // The streamed text is read only when the assertion fails, that is when there is a first
    // message.
    ASSERT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
    dmLog->BDLog.execute("INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', 'x')");
    viewer_.reset();
    // Taken before the server stops, to show that the failed start writes nothing to the file.
    const auto size = std::filesystem::file_size(databaseFile());

    server_->stop();
    int alerts = 0;
    os::setAlertSoundHandler([&] { ++alerts; });
    // The start still counts as successful with the server down: the window shows, next to one
    // error box.
    ASSERT_TRUE(startViewer());
    os::setAlertSoundHandler({});
    expectServerGoneMessages(1);
    EXPECT_EQ(alerts, 0) << "nothing was created, so no creation failed";
    EXPECT_EQ(std::filesystem::file_size(databaseFile()), size);

    server_->start();
    messages_.messages.clear();
    // The same viewer searches again once the server is back, with no restart.
    searchUser("ANA");
    EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    EXPECT_EQ(ui().cbAcao->count(), 0) << "the lists are filled when the window is shown";
}

TEST_F(ServerFaults, StoppedDuringASessionTheNextSearchAfterItsReturnWorks) {
    ASSERT_TRUE(startViewer());
    dmLog->BDLog.execute("INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', 'x')");
    searchUser("ANA");
    ASSERT_EQ(count(), "-> 1 registro(s) encontrado(s)");

    // First an orderly stop, then a kill, each followed by two searches while it is down and one
    // after it returns.
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "stopped");
        crash ? server_->kill() : server_->stop();
        messages_.messages.clear();
        searchUser("ANA");
        expectServerGoneMessages(1);
        // A failed search leaves the grid empty.
        EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
        messages_.messages.clear();
        searchUser("ANA");  // still down: the same answer, no crash
        expectServerGoneMessages(1);

        server_->start();
        messages_.messages.clear();
        searchUser("ANA");
        EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
        EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
        EXPECT_EQ(ui().DBMemo1->toPlainText(), "x");
    }
}

TEST_F(ServerFaults, AServerThatHangsHoldsNeitherTheFollowingWindowNorItsClosing) {
    ASSERT_TRUE(startViewer());
    dmLog->BDLog.execute("INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', 'x')");
    searchUser("ANA");
    LogFollower* follower = viewer_->mainWindow()->follower();
    follower->action()->trigger();
    follower->check();
    ASSERT_TRUE(follower->following());

    // The server stops answering until the test lets it go on; a follower
    // that waited for it on the window's thread would be held that long.
    using Clock = std::chrono::steady_clock;
    // Eight seconds of hang; every bound below is half of it, so a thread held by the server would
    // exceed it.
    constexpr auto kHang = std::chrono::seconds(8);
    auto thawAt = Clock::now() + kHang;
    std::mutex mutex;
    // Polls the deadline every 20 ms under the mutex, because the test moves it later while this
    // thread waits; once it passes, the server is let go on.
    std::thread thaw([&] {
        for (;;) {
            {
                const std::lock_guard lock(mutex);
                if (Clock::now() >= thawAt)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        server_->thaw();
    });
    // Frozen after the thread starts, so the thaw is already scheduled.
    server_->freeze();
    const auto waited = Clock::now();
    // Two follower intervals plus 500 ms. If the follower's wait held the window's thread, qWait
    // would only return near the thaw.
    QTest::qWait(2 * LogFollower::kIntervalMs + 500);  // a check is waiting meanwhile
    EXPECT_LT(Clock::now() - waited, kHang / 2) << "the window's events went on";
    EXPECT_TRUE(follower->following());

    // Closing: the follower ends at once; the data module's own goodbye to
    // the server waits for the server, which then answers again.
    {
        const std::lock_guard lock(mutex);
        // A fresh 8 s from now, so the server stays frozen through the closing below.
        thawAt = Clock::now() + kHang;
    }
    const auto closing = Clock::now();
    std::optional<Clock::duration> followerEnded;
    // Records how long after the closing began the follower was destroyed.
    QObject::connect(follower, &QObject::destroyed, [&] { followerEnded = Clock::now() - closing; });
    viewer_.reset();
    // Joined before the checks, so the thread never outlives the locals it captured; the data
    // module's closing has already waited for the thaw.
    thaw.join();
    ASSERT_TRUE(followerEnded.has_value());
    EXPECT_LT(*followerEnded, kHang / 2);
    EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
}

// Faults that end the viewer's attachments while it works: the server killed,
// the database shut down by its administrator, and the network link cut.
enum class Fault { Kill, ShutDown, LinkCut };

class MidWorkFaults : public ServerFaults, public ::testing::WithParamInterface<Fault> {
  protected:
    void SetUp() override {
        ServerFaults::SetUp();
        // When the base SetUp skipped for want of a server, no forwarder is made.
        if (IsSkipped())
            return;
        // The viewer reaches the server through a link the test can cut.
        link_ = std::make_unique<testsupport::TcpForwarder>(server_->port());
        ini::IniFile ini(exeDir_.file("system.ini"));
        // Replaces the server setting with the forwarder's port, in host/port form, so every
        // attachment goes through the link.
        ini.writeString("SYSTEM", "Servidor", "localhost/" + std::to_string(link_->port()));
    }
    void TearDown() override {
        // The base tears down the viewer and restarts the server before the link goes.
        ServerFaults::TearDown();
        link_.reset();
    }
    // Runs gfix with the admin account on host:file. The action is split at spaces, so "-online
    // normal" gives two arguments, and any non-zero exit fails the test; the assertion returns
    // from this method only.
    void gfix(const QString& action) {
        const QString database = QString::fromStdString(server_->host() + ":" + databaseFile());
        QStringList arguments{"-user", testsupport::kAdminUser, "-password",
                              testsupport::kAdminPassword};
        arguments << action.split(u' ') << database;
        ASSERT_EQ(QProcess::execute("gfix", arguments), 0) << action.toStdString();
    }
    void inject() {
        // Injects the fault given by the case's parameter.
        switch (GetParam()) {
            case Fault::Kill:
                server_->kill();
                break;
            case Fault::ShutDown:
                gfix("-shut full -force 0");
                break;
            case Fault::LinkCut:
                link_->cut();
                break;
        }
    }
    void heal() {
        // Undoes what inject did for the same parameter.
        switch (GetParam()) {
            case Fault::Kill:
                server_->start();
                break;
            case Fault::ShutDown:
                gfix("-online normal");
                break;
            case Fault::LinkCut:
                link_->restore();
                break;
        }
    }

    std::unique_ptr<testsupport::TcpForwarder> link_;
};

TEST_P(MidWorkFaults, DuringASearchTheErrorIsShownAndTheNextSearchWorks) {
    ASSERT_TRUE(startViewer());
    // 30000 entries of about 200 characters each, enough for the search to be caught while it
    // runs.
    dmLog->BDLog.execute(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 30000) DO BEGIN "
        "INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', 'linha ' || :i || ' "
        "' || LPAD('', 200, 'x')); i = i + 1; END END");
    searchUser("ANA");
    ASSERT_EQ(count(), "-> 30000 registro(s) encontrado(s)");

    // The fetch plans of a fast link, rows and texts together, and of a slow
    // one, the texts packed after the rows.
    for (const bool slowLink : {false, true}) {
        SCOPED_TRACE(slowLink ? "texts packed" : "one attachment");
        dmLog->dspPesq.setRoundTrip(slowLink ? std::chrono::milliseconds(2)
                                             : std::chrono::milliseconds(0));

        // At the first repaint of the running search.
        bool injected = false;
        // Queued before the search, so it runs at the first processing of events during it;
        // injected proves it did.
        QTimer::singleShot(0, [&] {
            injected = true;
            inject();
        });
        messages_.messages.clear();
        searchUser("ANA");
        ASSERT_TRUE(injected);
        expectServerGoneMessages(1);
        // Exactly one box for the failed search, however many attachments failed.
        EXPECT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
        // The count label keeps the last count while the grid is emptied.
        EXPECT_EQ(count(), "-> 30000 registro(s) encontrado(s)");

        heal();
        messages_.messages.clear();
        searchUser("ANA");
        EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
        EXPECT_EQ(count(), "-> 30000 registro(s) encontrado(s)");
        // After the fault is undone the search loads every row again.
        EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 30000);
    }
}

TEST_P(MidWorkFaults, WhileFollowingOneErrorBoxAndFollowingOff) {
    ASSERT_TRUE(startViewer());
    dmLog->BDLog.execute("INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', 'x')");
    searchUser("ANA");
    ASSERT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    QAction* follow = viewer_->mainWindow()->follower()->action();
    follow->trigger();
    ASSERT_TRUE(follow->isChecked());

    messages_.messages.clear();
    inject();
    // Waits up to 10 s for the first box, then three more follower intervals, in which any further
    // boxes would arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages_.messages.empty(); }, 10000));
    QTest::qWait(3 * LogFollower::kIntervalMs);
    expectServerGoneMessages(1);
    EXPECT_EQ(messages_.messages.size(), 1u);
    // The error turns following off, while the grid keeps its rows.
    EXPECT_FALSE(follow->isChecked());
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 1) << "the result stays";
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");

    heal();
    messages_.messages.clear();
    searchUser("ANA");
    EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
    // Following on again: the next check picks up "y", 2 entries in all.
    follow->trigger();
    dmLog->BDLog.execute("INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', 'y')");
    viewer_->mainWindow()->follower()->check();
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");
}

INSTANTIATE_TEST_SUITE_P(Faults, MidWorkFaults,
                         ::testing::Values(Fault::Kill, Fault::ShutDown, Fault::LinkCut),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Fault::Kill:
                                     return "Kill";
                                 case Fault::ShutDown:
                                     return "ShutDown";
                                 case Fault::LinkCut:
                                     return "LinkCut";
                             }
                             return "";
                         });

}  // namespace
