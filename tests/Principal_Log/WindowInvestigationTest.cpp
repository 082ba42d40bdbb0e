/*
 * Checks ways to narrow a search from what the window shows. Ctrl+F on a cell filters by its
 * value. Alt+Left and Alt+Right go back and forward through the session's searches, also from the
 * timeline's menu. Dragging across the timeline or choosing bars from the keyboard sets the
 * period. Ctrl+K opens a non-modal context window listing the entries around the current one in ID
 * order. command() finds a menu action by its exact text, mnemonic included, and ids() reads a
 * result's ID column. Each test fills LOG through the fixture, searches, then drives the window
 * and compares filters, counts and IDs.
 */
#include "MainWindowFixture.h"

#include "Principal_Log/ContextWindow.h"
#include "Principal_Log/GridCommands.h"
#include "Principal_Log/TimelineStrip.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Narrowing a search from what the window shows: a cell, a period of the
// timeline, and the searches before and after.
namespace {

using windowtest::MainWindow;

// A command of a widget's menu by its name.
QAction* command(QWidget* widget, const QString& text) {
    // Takes the first action whose text matches exactly, "&" included; returns null when there is
    // none.
    for (QAction* a : widget->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

TEST_F(MainWindow, FilteringFromACellSearchesByItsValueKeepingTheOtherFilters) {
    entry("ANA", "INC", "CLIENTES", "a", "2014-03-01", "08:10:00");
    entry("O'BRIEN", "INC", "PRODUTOS", "b", "2014-03-01", "09:20:00");
    entry("O'BRIEN", "EXC", "PRODUTOS", "c", "2014-03-02", "09:40:00");
    entry("O'BRIEN", "EXC", "", "d", "2014-03-02", "10:00:00");
    show();
    QAction* filter = command(window_->gridCommands()->gridMenu(), "&Filtrar por este valor");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->shortcut(), QKeySequence("Ctrl+F"));

    // "%" matches every text, so all 4 entries show and the content filter can be seen to stay.
    ui().edConteudo->setText("%");
    search();
    ASSERT_EQ(count(), "-> 4 registro(s) encontrado(s)");
    // Makes the cell current and presses Ctrl+F, the command's shortcut.
    auto filterBy = [&](int row, int column) {
        ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(row, column));
        QTest::keyClick(ui().DBGrid1, Qt::Key_F, Qt::ControlModifier);
    };
    // Columns: DATA, HORA, ACAO, TABELA, USUARIO.
    filterBy(1, 4);  // a user with a quote
    EXPECT_EQ(ui().cbUsers->currentText(), "O'BRIEN");
    EXPECT_EQ(count(), "-> 3 registro(s) encontrado(s)");
    EXPECT_EQ(ui().edConteudo->text(), "%") << "the other filters stay";
    filterBy(1, 2);
    EXPECT_EQ(ui().cbAcao->currentText(), "EXC");
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");
    // 09:40:00 becomes the whole hour, 09:00 to 09:59; only "c" is left.
    filterBy(0, 1);
    EXPECT_EQ(ui().edHora1->text(), "09:00");
    EXPECT_EQ(ui().edHora2->text(), "09:59");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // A date sets both ends of the period to that day.
    filterBy(0, 0);
    EXPECT_EQ(ui().edData1->text(), "02/03/2014");
    EXPECT_EQ(ui().edData2->text(), "02/03/2014");
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "c");
    filterBy(0, 3);
    EXPECT_EQ(ui().cbTabelas->currentText(), "PRODUTOS");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    EXPECT_TRUE(messages_.messages.empty());

    // A null table: a message, and nothing changes.
    ui().cbTabelas->setEditText("");
    ui().edHora1->clear();
    ui().edHora2->clear();
    search();
    ASSERT_EQ(count(), "-> 2 registro(s) encontrado(s)");
    filterBy(1, 3);
    // Filtering by a null value shows one message naming the column and changes no filter.
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_TRUE(messages_.messages[0].text.contains("Tabela"));
    EXPECT_EQ(ui().cbTabelas->currentText(), "");
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");

    // A value the list would turn into another item.
    ui().cbUsers->addItem("o'brien");
    filterBy(0, 4);
    ASSERT_EQ(messages_.messages.size(), 2u);
    EXPECT_TRUE(messages_.messages[1].text.contains("\"o'brien\""));
}

TEST_F(MainWindow, BackAndForwardSearchAgainWithTheFiltersOfTheSession) {
    entry("ANA", "INC", "T", "a", "2014-03-01", "08:00:00");
    entry("BIA", "INC", "T", "b", "2014-03-01", "09:00:00");
    entry("BIA", "EXC", "T", "c", "2014-03-02", "09:00:00");
    show();
    QAction* back = command(window_->gridCommands()->gridMenu(), "Voltar");
    QAction* forward = command(window_->gridCommands()->gridMenu(), "Avançar");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(command(window_->timeline(), "Voltar"), back) << "in the timeline's menu too";
    EXPECT_EQ(command(window_->timeline(), "Avançar"), forward);
    EXPECT_FALSE(back->isEnabled());

    // Clears the filters with Nova Pesquisa first, so each search holds only the given filters.
    auto searchFor = [&](const QString& user, const QString& action, const QString& content) {
        window_->BitBtn2Click();
        ui().cbUsers->setEditText(user);
        ui().cbAcao->setEditText(action);
        ui().edConteudo->setText(content);
        search();
    };
    searchFor("ANA", "", "");
    searchFor("BIA", "", "");
    // Fails at the server: a statement longer than it takes.
    searchFor("BIA", "", QString(70000, u'x'));
    const auto failures = messages_.messages.size();
    ASSERT_GE(failures, 1u);
    searchFor("BIA", "EXC", "");
    // The last search, action INC alone, finds "a" and "b".
    searchFor("", "INC", "");
    ASSERT_EQ(count(), "-> 2 registro(s) encontrado(s)");

    // Alt+Left in the grid goes back one search, to BIA with EXC: 1 entry.
    QTest::keyClick(ui().DBGrid1, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(ui().cbAcao->currentText(), "EXC");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // Going back re-runs the failed search with its long content, and it fails again with more
    // messages.
    back->trigger();  // the failed one fails again
    EXPECT_EQ(ui().edConteudo->text().size(), 70000);
    EXPECT_GT(messages_.messages.size(), failures);
    back->trigger();
    EXPECT_EQ(ui().cbUsers->currentText(), "BIA");
    EXPECT_EQ(ui().edConteudo->text(), "");
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");
    back->trigger();
    EXPECT_EQ(ui().cbUsers->currentText(), "ANA");
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "a");
    // At the first search of the session, back is disabled.
    EXPECT_FALSE(back->isEnabled());
    // From a filter field too.
    ui().edData1->setFocus();
    // Alt+Right from a filter field goes forward, from the ANA search to BIA.
    QTest::keyClick(ui().edData1, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(ui().cbUsers->currentText(), "BIA");
    // Three more steps reach the last search, action INC alone, and forward becomes disabled.
    forward->trigger();
    forward->trigger();
    forward->trigger();
    EXPECT_EQ(ui().cbAcao->currentText(), "INC");
    EXPECT_EQ(ui().cbUsers->currentText(), "");
    EXPECT_FALSE(forward->isEnabled());
}

TEST_F(MainWindow, APeriodChosenOnTheTimelineBecomesTheSearchsPeriod) {
    entry("ANA", "INC", "T", "a", "2014-03-01", "08:10:00");
    entry("ANA", "INC", "T", "b", "2014-03-02", "10:20:00");
    entry("ANA", "INC", "T", "c", "2014-03-03", "11:00:00");
    entry("ANA", "INC", "T", "d", "2014-03-03", "15:00:00");
    // Five entries on four days, so the timeline has one bar per day.
    entry("ANA", "INC", "T", "e", "2014-03-04", "09:00:00");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    TimelineStrip* strip = window_->timeline();
    ASSERT_EQ(strip->timeline().periods.size(), 4u);

    // Dragging from the second bar to the third.
    const QPoint from = strip->barRect(1).center();
    const QPoint to = strip->barRect(2).center();
    QTest::mousePress(strip, Qt::LeftButton, {}, from);
    // The move is sent directly with the left button held, so the strip sees a drag between press
    // and release.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), strip->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, to);
    EXPECT_EQ(ui().edData1->text(), "02/03/2014");
    EXPECT_EQ(ui().edData2->text(), "03/03/2014");
    EXPECT_EQ(ui().cbUsers->currentText(), "ANA");
    EXPECT_EQ(count(), "-> 3 registro(s) encontrado(s)");

    // One day by hour, from the keyboard: the last two hours.
    ASSERT_FALSE(strip->timeline().byHour);
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_End);
    QTest::keyClick(strip, Qt::Key_Enter);
    EXPECT_EQ(ui().edData1->text(), "03/03/2014");
    EXPECT_EQ(ui().edData2->text(), "03/03/2014");
    ASSERT_TRUE(strip->timeline().byHour);
    QTest::keyClick(strip, Qt::Key_End);
    // From the 15 o'clock bar, Shift+Left reaches the 11 o'clock one, giving 11:00 to 15:59.
    QTest::keyClick(strip, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(strip, Qt::Key_Return);
    EXPECT_EQ(ui().edHora1->text(), "11:00");
    EXPECT_EQ(ui().edHora2->text(), "15:59");
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");
    // Back returns to the day search: the hours are blank again and the same 2 entries show.
    QTest::keyClick(strip, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(ui().edHora1->text(), "  :  ");
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");
}

// The IDs of a result, in its order.
std::vector<double> ids(const dataset::ResultSet& set) {
    std::vector<double> out;
    // IDs are read as floating values, the same form used for the reference list below.
    for (std::size_t r = 0; r < set.recordCount(); ++r)
        out.push_back(set.floatValue(r, set.fieldIndex("ID")));
    return out;
}

TEST_F(MainWindow, TheEntriesAroundOneComeInLogOrderWhateverTheFilters) {
    // Every third entry, starting with e0, is ANA's; the rest are BIA's.
    for (int i = 0; i < 80; ++i)
        insert(i % 3 == 0 ? "ANA" : "BIA", "INC", "T", "e" + std::to_string(i));
    show();
    // The plain query: every ID and user in the log's order.
    std::vector<double> all;
    std::vector<std::string> users;
    auto& q = module_->sqlAux;
    // Reference list of every ID and user in ID order, read apart from the window's own search.
    q.setCommandText("SELECT ID, USUARIO FROM LOG ORDER BY ID");
    q.open();
    for (; !q.eof(); q.next()) {
        all.push_back(std::stod(q.fieldAsText(0)));
        users.push_back(q.fieldAsText(1));
    }
    q.close();
    ASSERT_EQ(all.size(), 80u);

    // "e39" matches one entry only, which then becomes the context window's centre.
    ui().edConteudo->setText("e39");
    search();
    ASSERT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // Kept to show later that the context window leaves the search's statement alone.
    const std::string statement = module_->sqlPesq.commandText();
    ui().DBGrid1->setFocus();
    QTest::keyClick(ui().DBGrid1, Qt::Key_K, Qt::ControlModifier);
    ContextWindow* context = nullptr;
    // The context window is found as a visible top-level widget.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* c = qobject_cast<ContextWindow*>(w); c != nullptr && c->isVisible())
            context = c;
    }
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->windowTitle(), "Contexto do registro");
    EXPECT_FALSE(context->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the main window stays usable";

    // Positions 14 to 64 are 25 entries either side of e39 at position 39, 51 in all, with e39 at
    // row 25.
    const std::vector<double> expected(all.begin() + 14, all.begin() + 65);
    EXPECT_EQ(ids(context->entries()), expected);
    EXPECT_EQ(context->entries().currentRow(), 25u);
    EXPECT_EQ(context->memo()->toPlainText(), "e39");
    // Only the entry the window was opened from is bold.
    EXPECT_TRUE(context->grid()->model()->index(25, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(context->grid()->model()->index(24, 0).data(Qt::FontRole).value<QFont>().bold());

    // More each way, up to the ends of the log.
    context->earlier()->click();
    // Earlier reaches the log's first entry, so the command turns off.
    EXPECT_EQ(ids(context->entries()), std::vector<double>(all.begin(), all.begin() + 65));
    EXPECT_FALSE(context->earlier()->isEnabled());
    EXPECT_EQ(context->memo()->toPlainText(), "e39") << "the same entry stays current";
    context->later()->click();
    EXPECT_EQ(ids(context->entries()), all);
    EXPECT_FALSE(context->later()->isEnabled());
    // Later reaches the end of the log, and the status says so.
    EXPECT_TRUE(context->status()->text().contains("fim do log"));

    // Only the entry's user: the 25 of hers before it and after it, or fewer.
    context->onlyUser()->setChecked(true);
    // Her IDs in log order; the expected window is up to 25 before her entry and 25 after it. If
    // ID order is insertion order, she has 27 entries with e39 at index 13, so all 27 are
    // expected.
    std::vector<double> hers;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (users[i] == users[39])
            hers.push_back(all[i]);
    }
    const long at = std::find(hers.begin(), hers.end(), all[39]) - hers.begin();
    const long size = static_cast<long>(hers.size());
    EXPECT_EQ(ids(context->entries()), std::vector<double>(hers.begin() + std::max(0L, at - 25),
                                                           hers.begin() + std::min(at + 26, size)));
    EXPECT_EQ(context->memo()->toPlainText(), "e39");

    // The search's own statement and result are untouched.
    EXPECT_EQ(module_->sqlPesq.commandText(), statement);
    EXPECT_EQ(module_->cdsPesq.recordCount(), 1u);
    context->close();
}

}  // namespace
