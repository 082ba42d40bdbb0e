#include "MainWindowFixture.h"

#include "Principal_Log/TimelineStrip.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

// The timeline over the grid.
namespace {

using windowtest::MainWindow;

TEST_F(MainWindow, TheTimelineCountsTheResultByDayOrHour) {
    entry("ANA", "MSG", "", "a", "2014-03-01", "08:10:00");
    entry("ANA", "MSG", "", "b", "2014-03-01", "10:20:00");
    entry("ANA", "MSG", "", "c", "2014-03-03", "09:00:00");
    entry("ANA", "MSG", "", "d", "2014-03-01", "10:59:59");
    show();
    TimelineStrip* strip = window_->timeline();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Linha do tempo");
    EXPECT_EQ(a->childCount(), 0) << "empty before the first search";
    // Over the grid, within the results panel, at most 40 px.
    EXPECT_EQ(strip->parentWidget(), ui().Panel1);
    EXPECT_LE(strip->height(), 40);
    EXPECT_EQ(strip->geometry().top(), ui().Panel4->geometry().bottom() + 1);
    EXPECT_EQ(ui().DBGrid1->geometry().top(), strip->geometry().bottom() + 1);

    auto names = [&] {
        QStringList l;
        for (int i = 0; i < a->childCount(); ++i)
            l << a->child(i)->text(QAccessible::Name);
        return l;
    };
    ui().cbUsers->setEditText("ANA");
    search();
    EXPECT_EQ(names(), (QStringList{"01/03/2014: 3 registro(s)", "03/03/2014: 1 registro(s)"}));
    // The 2nd is a gap: two bars, three periods.
    EXPECT_LT(a->child(0)->rect().right(), strip->mapToGlobal(QPoint(strip->width() / 3, 0)).x());
    a->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "c");
    EXPECT_EQ(ui().DBGrid1->currentIndex().row(), 2);

    // A click does the same; hovering tells the period and its count.
    const QRect first = strip->barRect(0);
    QTest::mouseClick(strip, Qt::LeftButton, {}, first.center());
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "a");
    QHelpEvent hover(QEvent::ToolTip, first.center(), strip->mapToGlobal(first.center()));
    QApplication::sendEvent(strip, &hover);
    EXPECT_EQ(QToolTip::text(), "01/03/2014: 3 registro(s)");

    // One day: by hour, the first entry of the hour made current.
    ui().edData1->setText("01/03/2014");
    ui().edData2->setText("01/03/2014");
    search();
    EXPECT_EQ(names(),
              (QStringList{"01/03/2014 08:00: 1 registro(s)", "01/03/2014 10:00: 2 registro(s)"}));
    a->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "b");

    // A search without matches empties it.
    ui().edData1->setText("02/03/2014");
    ui().edData2->setText("02/03/2014");
    search();
    EXPECT_EQ(count(), "-> 0 registro(s) encontrado(s)");
    EXPECT_EQ(a->childCount(), 0);
}

}  // namespace
