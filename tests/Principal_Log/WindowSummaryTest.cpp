/*
 * Drives the summary window through one search and checks it against the server's own counts. The
 * test writes eight log entries, deletes one and moves another's time back, so the result has one
 * gap in its numbering and one time running backwards. It then searches March 2014 and opens the
 * summary with Ctrl+R. Its counts by user, action, table, weekday and hour are compared with GROUP
 * BY queries on the same database, and its accessible names are checked. Enter or a click on its
 * bars is shown to move the grid's current entry or to filter the search again, and the summary is
 * then seen to follow the new result.
 */
#include "MainWindowFixture.h"

#include "Principal_Log/GridCommands.h"
#include "Principal_Log/SummaryBars.h"
#include "Principal_Log/SummaryWindow.h"
#include "firebird/SqlDataSet.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// The summary of the result, in a window of its own.
namespace {

using windowtest::MainWindow;
using Counts = std::map<QString, std::uint64_t>;

// Runs sql and collects the first field of each row as text, in the order the server returns the
// rows; an empty result gives an empty vector.
std::vector<std::string> firstColumn(firebird::SqlConnection& db, const std::string& sql) {
    firebird::SqlDataSet q(db, sql);
    q.open();
    std::vector<std::string> values;
    for (; !q.eof(); q.next())
        values.push_back(q.fieldAsText(0));
    q.close();
    return values;
}

// What the server counts for the entries of March 2014, by `group`.
Counts serverCounts(firebird::SqlConnection& db, const std::string& group) {
    // The group text goes straight into the select list and GROUP BY 1 groups on it, so any
    // expression works, like the COALESCE and EXTRACT calls below. Only groups that have rows come
    // back, and the fixed period matches the dates the test types into the search.
    firebird::SqlDataSet q(db, "SELECT " + group +
                                   ", COUNT(*) FROM LOG WHERE DATA BETWEEN '2014-03-01' AND "
                                   "'2014-03-31' GROUP BY 1");
    q.open();
    Counts c;
    for (; !q.eof(); q.next())
        c[QString::fromStdString(q.fieldAsText(0))] = std::stoull(q.fieldAsText(1));
    q.close();
    return c;
}

// The bars with entries, by name or, for weekdays and hours, by position.
Counts barCounts(const std::vector<SummaryBar>& bars, bool byPosition = false) {
    Counts c;
    // Empty bars are skipped so the map can equal serverCounts, which has no empty groups. By
    // position, the bar at index 3 gets the key "3", so bar i must stand for the value i that
    // EXTRACT returns.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (bars[i].count > 0)
            c[byPosition ? QString::number(i) : bars[i].name] = bars[i].count;
    }
    return c;
}

// Returns the first SummaryBars child whose accessible name matches. When none does, the test is
// marked failed but goes on and gets nullptr, so callers assert before use.
SummaryBars* section(SummaryWindow* w, const QString& name) {
    for (auto* bars : w->findChildren<SummaryBars*>()) {
        if (bars->accessibleName() == name)
            return bars;
    }
    ADD_FAILURE() << "no section " << name.toStdString();
    return nullptr;
}

TEST_F(MainWindow, TheSummaryCountsTheResultAndFindsGapsAndTimesRunningBackwards) {
    entry("ANA", "MSG", "CLIENTES", "a", "2014-03-01", "08:00:00");
    entry("BIA", "INCLUIU", "PEDIDOS", "b", "2014-03-01", "09:00:00");
    entry("ANA", "EXCLUIU", "", "c", "2014-03-02", "10:00:00");
    entry("CAU", "MSG", "CLIENTES", "d", "2014-03-03", "11:00:00");
    entry("ANA", "MSG", "", "e", "2014-03-03", "12:00:00");
    entry("BIA", "MSG", "CLIENTES", "f", "2014-03-04", "13:00:00");
    entry("ANA", "ALTEROU", "PEDIDOS", "g", "2014-03-05", "14:00:00");
    entry("DEA", "MSG", "X", "h", "2014-04-01", "08:00:00");  // after the period
    auto& db = module_->BDLog;
    // Read in ascending order so that ids[2] is "c" and ids[4] is "e", as written above; the cast
    // to BIGINT gives integer text that can be joined into SQL and compared with std::to_string
    // below.
    const auto ids = firstColumn(db, "SELECT CAST(ID AS BIGINT) FROM LOG ORDER BY ID");
    ASSERT_EQ(ids.size(), 8u);
    // "c" deleted leaves a gap; "e" moved before "d", the entry below it.
    db.execute("DELETE FROM LOG WHERE ID = " + ids[2]);
    // "e" becomes 09:30 on 2014-03-03, earlier than "d" at 11:00 that day, while its ID stays
    // higher: the one reversal, with ids[3] as its previous entry.
    db.execute("UPDATE LOG SET HORA = '09:30:00' WHERE ID = " + ids[4]);
    show();
    ui().edData1->setText("01/03/2014");
    ui().edData2->setText("31/03/2014");
    // The period leaves out "h", of April.
    search();

    auto* summary = window_->findChild<SummaryWindow*>();
    ASSERT_NE(summary, nullptr);
    // The window exists before its first opening, hidden.
    EXPECT_FALSE(summary->isVisible());
    EXPECT_EQ(summary->action()->text(), "&Resumo");
    EXPECT_TRUE(window_->gridCommands()->gridMenu()->actions().contains(summary->action()));
    QTest::keyClick(ui().DBGrid1, Qt::Key_R, Qt::ControlModifier);
    // Lets the window's showing take effect before it is checked.
    QApplication::processEvents();
    ASSERT_TRUE(summary->isVisible());
    EXPECT_EQ(summary->windowTitle(), "Resumo da pesquisa");
    EXPECT_TRUE(summary->isWindow());
    EXPECT_FALSE(summary->isModal());
    // No modal widget is left open, so the clicks on the main window below still reach it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const ResultSummary& s = summary->summary();
    // Eight written, less "h" outside the period and less the deleted "c": 6.
    EXPECT_EQ(s.entries, 6u);
    EXPECT_EQ(barCounts(s.users), serverCounts(db, "USUARIO"));
    EXPECT_EQ(barCounts(s.actions), serverCounts(db, "ACAO"));
    // Entries without a table are counted under "(sem tabela)", so the server's null tables are
    // mapped to that name to compare.
    EXPECT_EQ(barCounts(s.tables), serverCounts(db, "COALESCE(TABELA, '(sem tabela)')"));
    EXPECT_EQ(barCounts(s.weekdays, true), serverCounts(db, "EXTRACT(WEEKDAY FROM DATA)"));
    EXPECT_EQ(barCounts(s.hours, true), serverCounts(db, "EXTRACT(HOUR FROM HORA)"));

    // What a screen reader is told of each section and bar.
    SummaryBars* users = section(summary, "Usuários");
    ASSERT_NE(users, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(users);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Usuários");
    ASSERT_NE(a->child(0), nullptr);
    // ANA has "a", "e" and "g" once "c" is gone: 3 of 6, shown as 50,0% with a decimal comma.
    EXPECT_EQ(a->child(0)->text(QAccessible::Name), "ANA: 3 registro(s) (50,0%)");

    ASSERT_EQ(s.gaps.size(), 1u);
    EXPECT_EQ(std::to_string(s.gaps[0].before), ids[1]);
    EXPECT_EQ(std::to_string(s.gaps[0].after), ids[3]);
    // One gap, made of the single number ids[2].
    EXPECT_EQ(s.gapsTitle(), QStringLiteral("Lacunas na numeração: 1 (1 números)"));
    ASSERT_EQ(s.reversals.size(), 1u);
    EXPECT_EQ(std::to_string(s.reversals[0].id), ids[4]);
    EXPECT_EQ(std::to_string(s.reversals[0].previousId), ids[3]);

    // Enter on a gap makes the entry before it current; a click on a time
    // running backwards, its entry.
    SummaryBars* gaps = section(summary, "Lacunas na numeração");
    SummaryBars* reversals = section(summary, "Registros com data e hora fora de ordem");
    ASSERT_TRUE(gaps != nullptr && reversals != nullptr);
    EXPECT_TRUE(gaps->isVisibleTo(summary));
    gaps->setFocus();
    gaps->setCurrentIndex(gaps->model()->index(0, 0));
    QTest::keyClick(gaps, Qt::Key_Return);
    // The gap lies between ids[1] and ids[3]; Enter makes ids[1], "b", current.
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "b");
    QTest::mouseClick(reversals->viewport(), Qt::LeftButton, {},
                      reversals->visualRect(reversals->model()->index(0, 0)).center());
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "e");

    // A user, action or table filters the search by its value, keeping the
    // period; a null table does not.
    QTest::mouseClick(users->viewport(), Qt::LeftButton, {},
                      users->visualRect(users->model()->index(0, 0)).center());
    EXPECT_EQ(ui().cbUsers->currentText(), "ANA");
    // The click fills the user box with ANA and searches again with the period kept: "a", "e" and
    // "g".
    EXPECT_EQ(count(), "-> 3 registro(s) encontrado(s)");
    // Lets any pending update reach the summary before it is read.
    QApplication::processEvents();
    EXPECT_EQ(summary->summary().entries, 3u) << "it follows the new result";
    SummaryBars* tables = section(summary, "Tabelas");
    ASSERT_NE(tables, nullptr);
    // Finds a bar by the name before its colon, since each bar reads "name: count...".
    auto chooseTable = [&](const QString& name) {
        for (int i = 0; i < tables->count(); ++i) {
            const QModelIndex bar = tables->model()->index(i, 0);
            if (bar.data().toString().startsWith(name + ':')) {
                tables->setFocus();
                tables->setCurrentIndex(bar);
                QTest::keyClick(tables, Qt::Key_Enter);
                QApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no bar " << name.toStdString();
    };
    // Choosing the no-table bar leaves the table box blank, so ANA's three entries stay.
    chooseTable("(sem tabela)");
    EXPECT_EQ(ui().cbTabelas->currentText(), "");
    EXPECT_EQ(count(), "-> 3 registro(s) encontrado(s)");
    // Among ANA's entries only "a" has CLIENTES.
    chooseTable("CLIENTES");
    EXPECT_EQ(ui().cbTabelas->currentText(), "CLIENTES");
    EXPECT_EQ(ui().edData1->text(), "01/03/2014");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // Clears the table filter so the next search depends on the user alone.
    ui().cbTabelas->setEditText("");
    // Tab goes from section to section.
    users->setFocus();
    QTest::keyClick(users, Qt::Key_Tab);
    EXPECT_EQ(summary->focusWidget(), section(summary, "Ações"));

    // A new search, by a user: counted again, and no longer every entry of a period.
    ui().edData1->clear();
    ui().edData2->clear();
    ui().cbUsers->setEditText("ANA");
    search();
    QApplication::processEvents();
    EXPECT_EQ(summary->summary().entries, 3u);
    EXPECT_EQ(barCounts(summary->summary().users), (Counts{{"ANA", 3}}));
    EXPECT_FALSE(summary->summary().wholePeriod);
    EXPECT_TRUE(summary->summary().gaps.empty());
    EXPECT_FALSE(gaps->isVisibleTo(summary));
    EXPECT_EQ(users->count(), 1);
}

}  // namespace
