/*
 * Checks that following a search adds the entries another program writes to LOG, and that each
 * view then agrees: grid, count, timeline, report and export. LogWriter opens its own admin
 * attachment to SYSTEM.DAT and inserts rows with plain SQL. Those rows reach the viewer only
 * through the follower's timer or an explicit check(). The tests also cover entries that wait
 * while an application-modal window is open and arrive when it closes. They cover three ways
 * following stops: the command itself, Nova Pesquisa and a new search.
 */
#include "MainWindowFixture.h"

#include "Principal_Log/GridCommands.h"
#include "Principal_Log/LogFollower.h"
#include "Principal_Log/ResultSetPipeline.h"
#include "Principal_Log/TimelineStrip.h"
#include "firebird/Attachment.h"

#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Following the log as another program writes to it.
namespace {

using windowtest::MainWindow;
using windowtest::ModalWatcher;

// Another program writing to the log while the viewer runs, over an attachment of its own.
class LogWriter {
  public:
    explicit LogWriter(const std::string& directory) {
        // The directory is joined to the file name as it stands, so the path passed in must
        // already end in a separator.
        attachment_ =
            testsupport::attachAsAdmin(*testsupport::testServer() + ":" + directory + "SYSTEM.DAT");
    }
    // Each written entry has the action MSG, so it matches searches that filter only by user or
    // table.
    void write(const std::string& user, const std::string& table, const std::string& text) {
        attachment_.executeImmediate("INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES ('" +
                                     user + "', 'MSG', '" + table + "', '" + text + "')");
    }

  private:
    // Kept open for the writer's lifetime, separate from the viewer's own connection.
    firebird::Attachment attachment_;
};

TEST_F(MainWindow, FollowingAddsTheSearchsNewEntriesAtTheEndOfTheGrid) {
    // Only "b" goes to table A; "a" and "c" go to B, so the later sort by table puts "b" on top
    // and a B entry last.
    for (const char* text : {"a", "b", "c"})
        insert("ANA", "MSG", text[0] == 'b' ? "A" : "B", text);
    // Left out by the ANA user filter, so the search finds 3 entries.
    insert("BIA", "MSG", "A", "x");
    show();
    LogFollower* follower = window_->follower();
    QAction* follow = follower->action();
    EXPECT_FALSE(follow->isEnabled()) << "nothing to follow before a search";
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 3 registro(s) encontrado(s)");
    EXPECT_TRUE(window_->gridCommands()->gridMenu()->actions().contains(follow));
    EXPECT_EQ(follow->text(), "&Acompanhar novos registros");
    EXPECT_TRUE(follow->isCheckable());

    QTableView* grid = ui().DBGrid1;
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Two entries selected, the second current: not the last one.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // From row 0, Shift+Down selects rows 0 and 1 and makes row 1 ("b") current, which is not the
    // last row.
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(ui().DBMemo1->toPlainText(), "b");
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(follow->isChecked());

    // Written by another program: the one that does not match comes first, so
    // the check that brings the other has passed it.
    LogWriter writer(dbDir_.path());
    // BIA's row comes before ANA's, so the follower must read past a row that does not match to
    // reach the one that does.
    writer.write("BIA", "A", "y");
    writer.write("ANA", "A", "d");
    // Waits up to 10 s for the follower's own timer; the explicit check() after it must then add
    // nothing twice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 4; }, 10000));
    follower->check();
    EXPECT_EQ(grid->model()->rowCount(), 4);
    // Column 4 is USUARIO.
    EXPECT_EQ(cell(3, 4), "ANA");
    EXPECT_EQ(count(), "-> 4 registro(s) encontrado(s)");
    EXPECT_EQ(grid->currentIndex().row(), 1) << "the operator's entry stays current";
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "b");
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2) << "and the selection stays";
    std::uint32_t onTimeline = 0;
    // The appended entry must also be counted in the timeline's periods: 3 found plus 1 followed
    // is 4.
    for (const auto& p : window_->timeline()->timeline().periods)
        onTimeline += p.count;
    EXPECT_EQ(onTimeline, 4u);

    // Sorted by table, the grid takes new entries at its end; at the last entry
    // the newest becomes current, as a terminal follows a file.
    QHeaderView* titles = grid->horizontalHeader();
    // Clicks 5 px into the header of section 3 (TABELA) to sort by table.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(3) + 5, titles->height() / 2));
    ASSERT_EQ(cell(0, 3) + cell(3, 3), "AB");
    // Row 3 is the last of 4 rows, which makes the follower move to the newest entry.
    grid->setCurrentIndex(grid->model()->index(3, 0));
    writer.write("ANA", "A", "e");
    follower->check();
    EXPECT_EQ(count(), "-> 5 registro(s) encontrado(s)");
    EXPECT_EQ(grid->currentIndex().row(), 4);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "e");
    // Table A, yet the entry sits after the B rows: added entries go to the end, not into their
    // sorted place.
    EXPECT_EQ(cell(4, 3), "A");

    // The report and the export take the added entries, in the search's order.
    const ResultSetPipeline report(module_->cdsPesq);
    ASSERT_EQ(report.rowCount(), 5u);
    std::string scratch, texts;
    for (std::size_t row = 0; row < report.rowCount(); ++row)
        texts += report.text(row, report.fieldIndex("LOG"), scratch);
    EXPECT_EQ(texts, "abcde");
    {
        ModalWatcher watcher;  // printing while following
        ui().BitBtn3->click();
        EXPECT_TRUE(watcher.opened);
    }
    ui().BitBtn4->click();
    const std::string packet = testsupport::readFile(exeDir_.file("Log.xml"));
    std::string exported;
    // Takes the single character after each ` LOG="` (6 characters long); every text here is one
    // letter.
    for (auto at = packet.find(" LOG=\""); at != std::string::npos;
         at = packet.find(" LOG=\"", at + 1))
        exported += packet[at + 6];
    EXPECT_EQ(exported, "abcde");
    // The streamed message is built only when the expectation fails, which is the only time a
    // first message exists.
    EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
}

TEST_F(MainWindow, FollowedEntriesWaitWhileAModalWindowReadsTheResult) {
    insert("ANA", "MSG", "A", "a");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    LogFollower* follower = window_->follower();
    follower->action()->trigger();
    ASSERT_TRUE(follower->following());

    // An application-modal dialog parented to the window stands for any modal window reading the
    // result.
    QDialog modal(window_.get());
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    LogWriter writer(dbDir_.path());
    writer.write("ANA", "A", "b");
    // A check while the modal window is open must leave the grid and count as they were.
    follower->check();
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 1) << "the modal window reads the result as it was";
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");

    modal.close();
    // After the dialog closes, the entry that waited arrives by the follower's timer within 10 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui().DBGrid1->model()->rowCount() == 2; }, 10000));
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");
    EXPECT_EQ(cell(1, 4), "ANA");
    follower->check();
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 2) << "and is not asked for again";
    EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
}

TEST_F(MainWindow, FollowingStopsAtANewSearchANovaPesquisaOrItsCommand) {
    insert("ANA", "MSG", "A", "a");
    show();
    LogFollower* follower = window_->follower();
    QAction* follow = follower->action();
    LogWriter writer(dbDir_.path());
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    // The three ways to stop, each run after a fresh search with following switched on.
    const Case cases[] = {
        {"the command", [&] { follow->trigger(); }},
        {"Nova Pesquisa", [&] { ui().BitBtn2->click(); }},
        {"a new search", [&] { search(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui().cbUsers->setEditText("ANA");
        search();
        follow->trigger();
        ASSERT_TRUE(follow->isChecked());
        c.stop();
        EXPECT_FALSE(follow->isChecked());
        // Rows and count are taken per case, because the "z" rows written in earlier cases match
        // later searches.
        const QString counted = count();
        const int rows = ui().DBGrid1->model()->rowCount();
        writer.write("ANA", "A", "z");
        // Past two of its intervals: nothing was added.
        QTest::qWait(2 * LogFollower::kIntervalMs + 200);
        EXPECT_EQ(ui().DBGrid1->model()->rowCount(), rows);
        EXPECT_EQ(count(), counted);
    }
    EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
}

}  // namespace
