#include "MainWindowFixture.h"

#include "Principal_Log/GridCommands.h"

#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

// The commands on the result's entries: copying the selection, the context menus, sorting by a
// column.
namespace {

using windowtest::MainWindow;

QString clipboardText() {
    return QGuiApplication::clipboard()->mimeData()->text();
}

QString clipboardHtml() {
    return QGuiApplication::clipboard()->mimeData()->html();
}

// Which entries are copied, and that both forms reach the clipboard; how each
// field is written is RowCopy's, tested on its own.
TEST_F(MainWindow, CopiesTheSelectedEntriesAsTextAndHtml) {
    entry("ANA", "MSG", "CLIENTES", "um", "2014-03-01", "08:00:00");
    entry("BIA", "EXCLUIU", "", "dois", "2014-03-02", "09:15:30");
    entry("ANA", "INCLUIU", "PEDIDOS", "tres", "2014-03-02", "10:00:00");
    show();
    ui().cbUsers->setEditText("");
    ui().edData1->setText("01/03/2014");
    search();
    QTableView* grid = ui().DBGrid1;
    const QString one = "01/03/2014\t08:00:00\tMSG\tCLIENTES\tANA\tum\n";
    const QString two = "02/03/2014\t09:15:30\tEXCLUIU\t\tBIA\tdois\n";
    const QString three = "02/03/2014\t10:00:00\tINCLUIU\tPEDIDOS\tANA\ttres\n";

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), one);
    EXPECT_TRUE(clipboardHtml().contains(
        "<tr><td>01/03/2014</td><td>08:00:00</td><td>MSG</td><td>CLIENTES</td><td>ANA</td>"
        "<td>um</td></tr>"))
        << clipboardHtml().toStdString();

    // Shift extends the selection; Ctrl+A takes all; the grid's order is kept.
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), one + two + three);
    const QString html = clipboardHtml();
    EXPECT_EQ(html.count("<tr>"), 3);
    EXPECT_LT(html.indexOf("<td>um</td>"), html.indexOf("<td>dois</td>"));
    EXPECT_LT(html.indexOf("<td>dois</td>"), html.indexOf("<td>tres</td>"));
    grid->clearSelection();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    // Ctrl and a click take the middle entry out.
    const QRect middle = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, middle.center());
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), one + three);
    EXPECT_EQ(ui().DBEdit3->text(), "BIA") << "the clicked entry is current";

    // With none selected, the current entry: from the grid's menu too, opened by its key.
    grid->clearSelection();
    QGuiApplication::clipboard()->clear();
    QStringList items;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                items << a->text();
            menu->actions().first()->trigger();
            menu->close();
        }
    });
    // The desktop's platform turns the Menu key into this event; offscreen has no keyboard map.
    QContextMenuEvent gridKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(grid, &gridKey);
    // The commands on the result follow; those on the search are checked with them.
    EXPECT_EQ(items.mid(0, 4),
              (QStringList{"&Copiar", "Selecionar &tudo", "", "&Acompanhar novos registros"}));
    EXPECT_EQ(clipboardText(), two);

    // The memo's menu: its own commands on its text, then the entries' copy.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QGuiApplication::clipboard()->clear();
    items.clear();
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) {
                items << a->text();
                if (a->text() == "Copiar &registro(s)")
                    a->trigger();
            }
            menu->close();
        }
    });
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              ui().DBMemo1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(ui().DBMemo1, &menuKey);
    ASSERT_GT(items.size(), 4);
    EXPECT_EQ(items.mid(items.indexOf("Copiar &registro(s)"), 3),
              (QStringList{"Copiar &registro(s)", "", "&Acompanhar novos registros"}));
    EXPECT_EQ(clipboardText(), one);

    // A copy larger than the memory it may take is refused, and says so.
    const std::size_t limit = std::exchange(GridCommands::copyMemoryLimit, 1000);
    {
        testsupport::MessageCatcher catcher;
        grid->selectAll();
        for (QAction* a : grid->actions()) {
            if (a->text() == "&Copiar")
                a->trigger();
        }
        ASSERT_EQ(catcher.messages.size(), 1u);
        EXPECT_EQ(catcher.messages[0].caption, "Copiar");
        EXPECT_TRUE(catcher.messages[0].text.startsWith("Copiar 3 registros tomaria cerca de"))
            << catcher.messages[0].text.toStdString();
        EXPECT_EQ(clipboardText(), one);
    }
    GridCommands::copyMemoryLimit = limit;
}

TEST_F(MainWindow, AColumnTitleSortsTheGridAndNotTheExportOrTheCount) {
    entry("ANA", "MSG", "B", "1", "2014-03-01", "08:00:00");
    entry("BIA", "MSG", "A", "2", "2014-03-01", "08:00:00");
    entry("CAU", "MSG", "B", "3", "2014-03-01", "08:00:00");
    entry("DEA", "MSG", "A", "4", "2014-03-01", "08:00:00");
    show();
    ui().cbAcao->setEditText("MSG");
    search();
    QTableView* grid = ui().DBGrid1;
    grid->setCurrentIndex(grid->model()->index(2, 0));
    ASSERT_EQ(ui().DBMemo1->toPlainText(), "3");
    const QString counted = count();

    auto column = [&](int c) {
        QString s;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            s += grid->model()->index(r, c).data().toString();
        return s;
    };
    auto clickTitle = [&](int section) {
        QHeaderView* h = grid->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + 5, h->height() / 2));
    };
    // Equal tables keep the search's order, ascending and descending.
    clickTitle(3);
    EXPECT_EQ(column(3) + column(4), "AABBBIADEAANACAU");
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "3") << "the current entry stays";
    clickTitle(3);
    EXPECT_EQ(column(3) + column(4), "BBAAANACAUBIADEA");
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "3");
    EXPECT_EQ(count(), counted);
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Moving in the sorted grid moves the detail to the entry shown there.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "2");

    // The export keeps the search's order.
    ui().BitBtn4->click();
    const std::string packet = testsupport::readFile(exeDir_.file("Log.xml"));
    std::string logs;
    for (auto at = packet.find(" LOG=\""); at != std::string::npos;
         at = packet.find(" LOG=\"", at + 1))
        logs += packet[at + 6];
    EXPECT_EQ(logs, "1234");

    // A new search comes in its own order again.
    search();
    EXPECT_EQ(column(4), "ANABIACAUDEA");
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), -1);
}

}  // namespace
