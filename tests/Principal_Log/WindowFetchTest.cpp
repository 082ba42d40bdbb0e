#include "MainWindowFixture.h"

#include "TcpForwarder.h"
#include "TestSupport.h"

#include "ini/IniFile.h"

#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

// The fetch while the rows arrive: the grid shows them, Esc cancels, the rest waits.
namespace {

using windowtest::MainWindow;

TEST_F(MainWindow, EscCancelsALongSearchAndTheNextOneWorks) {
    module_->BDLog.execute(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 20000) DO BEGIN "
        "INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', 'linha ' || :i); i = i + 1; "
        "END END");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 20000 registro(s) encontrado(s)");

    // Esc arrives as the search starts: the fetch runs on its own thread, so it
    // is seen before the server has sent a row.
    QCoreApplication::postEvent(ui().DBGrid1,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, "Pesquisa cancelada pelo operador.");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(count(), "-> 20000 registro(s) encontrado(s)");

    // Esc once rows are shown and the grid has the keys: the focus goes back
    // to where the operator left it.
    module_->dspPesq.setProgress(
        [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, 500);
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (ui().DBGrid1->model()->rowCount() > 0 && QApplication::focusWidget() == ui().DBGrid1) {
            QTest::keyClick(ui().DBGrid1, Qt::Key_Escape);
        }
    });
    ui().edConteudo->setFocus();
    messages_.messages.clear();
    probe.start(10);
    search();
    probe.stop();
    module_->dspPesq.setProgress(nullptr);
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, "Pesquisa cancelada pelo operador.");
    EXPECT_EQ(QApplication::focusWidget(), ui().edConteudo);

    search();
    EXPECT_EQ(count(), "-> 20000 registro(s) encontrado(s)");
}

TEST_F(MainWindow, TheGridShowsTheRowsAsTheyArriveAndTheWholeResultWaits) {
    module_->BDLog.execute(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 20000) DO BEGIN "
        "INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', 'linha ' "
        "|| :i); i = i + 1; END END");
    show();
    QTableView* grid = ui().DBGrid1;
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The fetch paced, so that the operator finds it under way.
    module_->dspPesq.setProgress(
        [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, 500);
    const std::string xml = exeDir_.file("Log.xml");
    bool printed = false;
    QObject::connect(ui().BitBtn3, &QPushButton::clicked, [&] { printed = true; });

    struct During {
        int rows = 0;
        QString count;
        int clicked = -1;
        QString memo;
        int paged = -1;
        int scrolled = 0;
        bool gridFocused = false;
        int keyedFrom = -1;
        int keyedTo = -1;
    } during;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (during.rows > 0 || grid->model()->rowCount() < 100)
            return;
        during.rows = grid->model()->rowCount();
        during.count = count();
        // The keyboard alone reaches them: the keys go to the grid.
        during.gridFocused = QApplication::focusWidget() == grid;
        during.keyedFrom = grid->currentIndex().row();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        during.keyedTo = grid->currentIndex().row();
        // The operator reads the rows already there: a click, a page down.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(3, 1)).center());
        during.clicked = grid->currentIndex().row();
        during.memo = ui().DBMemo1->toPlainText();
        QTest::keyClick(grid, Qt::Key_PageDown);
        during.paged = grid->currentIndex().row();
        during.scrolled = grid->verticalScrollBar()->value();
        // Print and export need the whole result: they wait.
        QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
        QTest::mouseClick(ui().BitBtn4, Qt::LeftButton);
    });
    probe.start(10);
    ui().cbUsers->setEditText("ANA");
    search();
    probe.stop();
    module_->dspPesq.setProgress(nullptr);

    ASSERT_GT(during.rows, 0) << "no rows were shown before the last arrived";
    EXPECT_LT(during.rows, 20000);
    EXPECT_TRUE(during.count.endsWith("registro(s) lido(s)...")) << during.count.toStdString();
    EXPECT_TRUE(during.gridFocused);
    EXPECT_GT(during.keyedTo, during.keyedFrom);
    EXPECT_EQ(during.clicked, 3);
    EXPECT_EQ(during.memo, "linha 3");
    EXPECT_GT(during.paged, 3);
    EXPECT_GT(during.scrolled, 0);
    EXPECT_FALSE(printed);
    EXPECT_FALSE(std::filesystem::exists(xml));

    // Complete: the final count, the operator's entry still current.
    EXPECT_EQ(count(), "-> 20000 registro(s) encontrado(s)");
    EXPECT_EQ(grid->model()->rowCount(), 20000);
    EXPECT_EQ(grid->currentIndex().row(), during.paged);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), QStringLiteral("linha %1").arg(during.paged));
    ui().BitBtn4->click();
    EXPECT_TRUE(std::filesystem::exists(xml));
    EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
}

// The rows first, their texts after: the second panel shows how far the
// texts have come, the current row's text comes ahead of the others, and the
// commands that need every text wait for them; Esc gives the wait up.
TEST_F(MainWindow, TheTextsArriveAfterTheRowsAndTheCommandsThatNeedThemWait) {
    // More text than is read ahead of the rows, so it is still arriving.
    module_->BDLog.execute(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 1500) DO BEGIN "
        "INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', "
        "IIF(MOD(:i, 2) = 1, RPAD('', 30000, 'ab' || :i) || RPAD('', 30000, 'cd'), "
        "'linha ' || :i)); i = i + 1; END END");
    // Through a link with latency, so that the texts are still arriving
    // while the commands are tried.
    const std::string server = *testsupport::testServer();
    const auto slash = server.find('/');
    testsupport::TcpForwarder link(
        slash == std::string::npos ? 3050 : std::stoi(server.substr(slash + 1)),
        std::chrono::milliseconds(1));
    ini::IniFile(exeDir_.file("system.ini"))
        .writeString("SYSTEM", "Servidor", "localhost/" + std::to_string(link.port()));
    start();
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 1500 registro(s) encontrado(s)");
    ASSERT_TRUE(ui().Panel8->text().startsWith("-> carregando textos ("))
        << "the texts came too fast";

    // The last row's text, read at once.
    QTest::keyClick(ui().DBGrid1, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(module_->cdsPesq.recNo(), 1500u);
    const QString last = ui().DBMemo1->toPlainText();
    EXPECT_EQ(last.size(), 60000);
    EXPECT_TRUE(last.startsWith("ab1499ab1499")) << last.left(20).toStdString();

    // Esc gives the export's wait up: nothing is written, and the window goes on.
    const std::string xml = exeDir_.file("Log.xml");
    QTimer::singleShot(0, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    ui().BitBtn4->click();
    EXPECT_FALSE(std::filesystem::exists(xml));
    EXPECT_TRUE(module_->cdsPesq.active());

    // Waited for, the export holds every text.
    ui().BitBtn4->click();
    EXPECT_EQ(ui().Panel8->text(), "->");
    ASSERT_TRUE(std::filesystem::exists(xml));
    std::size_t texts = 0;
    for (std::size_t row = 0; row < module_->cdsPesq.recordCount(); ++row)
        texts += module_->cdsPesq.text(row, module_->cdsPesq.fieldIndex("LOG")).size();
    std::size_t written = 0;
    for (int i = 0; i < 1500; ++i)
        written += i % 2 == 1 ? 60000 : ("linha " + std::to_string(i)).size();
    EXPECT_EQ(texts, written);
    EXPECT_GT(std::filesystem::file_size(xml), texts);
    EXPECT_TRUE(messages_.messages.empty());

    // "Nova Pesquisa" keeps the result, and its texts keep coming; a new
    // search ends them, and brings its own.
    search();
    EXPECT_TRUE(ui().Panel8->text().startsWith("-> carregando textos ("));
    ui().BitBtn2->click();
    EXPECT_TRUE(module_->cdsPesq.active());
    ui().cbUsers->setEditText("ANA");
    search();
    EXPECT_EQ(count(), "-> 1500 registro(s) encontrado(s)");
}

}  // namespace
