/*
 * Drives the log viewer's main window end to end against a live test database. Each test
 * provisions a temporary executable directory and system.ini, creates the window and data module,
 * puts rows into LOG, then works the widgets as an operator would. It checks the grid, detail
 * memo, count panel, messages, print report, XML export, clipboard, timeline and following. Rows
 * go in as inline SQL, through a prepared statement whose date and time are stamped afterwards, or
 * from a second attachment. Helper functions snapshot every table, unescape the exported packet
 * and list the memo's marks, to show that searches change nothing and that exports and prints are
 * whole.
 */
#include "Dados_Log/Dados_Log.h"
#include "Principal_Log/LogFollower.h"
#include "Principal_Log/LogReport.h"
#include "Principal_Log/Principal_Log.h"
#include "Principal_Log/ResultSetPipeline.h"
#include "Principal_Log/ResultViewCommands.h"
#include "Principal_Log/TimelineStrip.h"
#include "firebird/ParamStatement.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Transaction.h"
#include "ini/IniFile.h"
#include "os/Os.h"
#include "report/ReportPages.h"
#include "text/Windows1252.h"
#include "ui_Principal_Log.h"
#include "widgets/Application.h"
#include "widgets/Fonts.h"
#include "widgets/GridLook.h"
#include "widgets/ResultSetModel.h"

#include "DiskFault.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// A shown main window over a provisioned log database.
class MainWindow : public ::testing::Test {
  protected:
    // The same provisioning as the shared fixture, except that no bindDataModule call follows
    // creating the window and module here.
    void SetUp() override {
        REQUIRE_TEST_SERVER();
        os::setExecutableDirectoryForTesting(exeDir_.path());
        ini::IniFile ini(exeDir_.file("system.ini"));
        ini.writeString("SYSTEM", "Servidor", *testsupport::testServer());
        ini.writeString("SYSTEM", "Caminho", dbDir_.path());
        auto* app = widgets::Application::instance();
        // Clears any termination request left by an earlier test in this process.
        app->resetTermination();
        app->setCommandLine({"tracora", "Quarzit_Bemmelsk"});
        window_ = std::make_unique<TfrmPrincipal_Log>();
        module_.reset(TdmLog::Create());
        ASSERT_TRUE(module_->BDLog.connected());
    }
    // Destroys the window before the module, then clears the directory override so later tests are
    // not redirected.
    void TearDown() override {
        window_.reset();
        module_.reset();
        os::setExecutableDirectoryForTesting({});
    }
    // Processing events lets the work queued by showing finish before a test checks focus, lists
    // or texts.
    void show() {
        window_->show();
        QApplication::processEvents();
    }
    // The values are spliced into the SQL text, so a caller writing an apostrophe doubles it, as
    // the D''AVILA row does. An empty table becomes NULL.
    void insert(const std::string& user, const std::string& action, const std::string& table,
                const std::string& text) {
        module_->BDLog.execute("INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES ('" + user +
                               "', '" + action + "', " +
                               (table.empty() ? "NULL" : "'" + table + "'") + ", '" + text + "')");
    }
    // An entry whose text goes to the server as bytes, written at a given moment.
    void entry(const std::string& user, const std::string& action, const std::string& table,
               const std::string& text, const char* date, const char* time) {
        // Inserts through parameters in its own committed transaction, then stamps DATA and HORA
        // on the highest ID, the row just added.
        auto& attachment = module_->BDLog.attachment();
        auto tr = firebird::Transaction::start(attachment);
        auto insert = firebird::ParamStatement::prepare(
            attachment, tr, "INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES (:U, :A, :T, :L)");
        insert.setString("U", user);
        insert.setString("A", action);
        if (table.empty())
            insert.setNull("T");
        else
            insert.setString("T", table);
        insert.setText("L", text);
        insert.execute();
        tr.commit();
        module_->BDLog.execute(std::string("UPDATE LOG SET DATA = '") + date + "', HORA = '" +
                               time + "' WHERE ID = (SELECT MAX(ID) FROM LOG)");
    }
    Ui::TfrmPrincipal_Log& ui() { return *window_->ui; }
    // BitBtn1 is the search button, and clicking it runs the whole search, fetch included, before
    // returning.
    void search() { ui().BitBtn1->click(); }
    QString count() { return ui().pnRecordCount->text(); }
    // Reads through the grid's model, so after a sort the row is the one shown there, not the data
    // set's order.
    QString cell(int row, int column) {
        return ui().DBGrid1->model()->index(row, column).data().toString();
    }

    testsupport::TempDir exeDir_;
    testsupport::TempDir dbDir_;
    testsupport::MessageCatcher messages_;
    std::unique_ptr<TdmLog> module_;
    std::unique_ptr<TfrmPrincipal_Log> window_;
};

TEST_F(MainWindow, ShowsItsBlankFiltersAndSeedsTheVocabularyOnce) {
    insert("ANA", "ENTROU", "CLIENTES", "x");
    insert("BIA", "ENTROU", "PEDIDOS", "y");
    show();
    // Any message during start-up fails the test, each one reported.
    for (const auto& m : messages_.messages)
        ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(window_->windowTitle(), "[1.0.0.5] Visualizador de Log - Marbeton S/C Zozu Software");
    // Empty masked editors show only their mask's separators, with blanks in place of digits.
    EXPECT_EQ(ui().edData1->text(), "  /  /    ");
    EXPECT_EQ(ui().edHora2->text(), "  :  ");
    // Before any search the count has a leading blank and a plain plural, unlike the "registro(s)"
    // form each search writes.
    EXPECT_EQ(count(), " -> 0 registros encontrados");
    EXPECT_EQ(ui().Panel8->text(), " ->");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), ui().edData1);

    auto items = [](QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l.join(u',');
    };
    // Users and tables come from the rows already in LOG.
    EXPECT_EQ(items(ui().cbUsers), "ANA,BIA");
    EXPECT_EQ(items(ui().cbTabelas), "CLIENTES,PEDIDOS");
    // Seeded in the vocabulary's own order, which a new table gives back.
    EXPECT_EQ(items(ui().cbAcao), "INCLUIU,ALTEROU,EXCLUIU,EXECUTOU,ENTROU,SAIU,SQL,ERRO,MSG");

    // A second start inserts nothing more.
    window_.reset();
    module_.reset();
    window_ = std::make_unique<TfrmPrincipal_Log>();
    module_.reset(TdmLog::Create());
    show();
    // After a second start there are still nine actions, and the table itself holds nine rows, so
    // seeding ran only once.
    EXPECT_EQ(ui().cbAcao->count(), 9);
    auto& q = module_->sqlAux;
    q.setCommandText("SELECT COUNT(*) FROM ACAO");
    q.open();
    EXPECT_EQ(q.fieldAsText(0), "9");
    q.close();
}

TEST_F(MainWindow, AnyRowsInAcaoAreListedAsTheyAre) {
    // With ACAO already holding a row, nothing is seeded: only the row put there beforehand is
    // listed.
    module_->BDLog.execute("INSERT INTO ACAO (ACAO) VALUES ('OUTRA')");
    show();
    ASSERT_EQ(ui().cbAcao->count(), 1);
    EXPECT_EQ(ui().cbAcao->itemText(0), "OUTRA");
}

TEST_F(MainWindow, SearchShowsTheMatchingEntriesInOrderWithTheirDetail) {
    // The text is given as 8-bit bytes; the memo check below shows it decoded.
    insert("ANA", "INCLUIU", "CLIENTES",
           "cliente inclu\xED"
           "do com a\xE7\xE3o");
    // An empty table inserts NULL, shown later as an empty cell.
    insert("BIA", "EXCLUIU", "", "sem tabela");
    insert("ANA", "EXCLUIU", "PEDIDOS", "pedido 50% pago");
    show();
    // Attached before the first search, so that it sees every reset.
    QAbstractItemModelTester tester(ui().DBGrid1->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The user filter alone finds ANA's two rows, in the order they were inserted.
    ui().cbUsers->setEditText("ANA");
    search();
    for (const auto& m : messages_.messages)
        ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");
    // A successful search moves focus to the grid.
    EXPECT_EQ(QApplication::focusWidget(), ui().DBGrid1);
    ASSERT_EQ(ui().DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(ui().DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "DATA");
    EXPECT_EQ(cell(0, 2), "INCLUIU");
    EXPECT_EQ(cell(1, 3), "PEDIDOS");
    // The insert gives no date, so the row carries the server's current day.
    EXPECT_EQ(cell(0, 0), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_EQ(cell(0, 1).size(), 8);  // HH:mm:ss
    EXPECT_EQ(ui().DBMemo1->toPlainText(), QStringLiteral("cliente incluído com ação"));
    EXPECT_EQ(ui().DBEdit3->text(), "ANA");

    // Moving in the grid moves the detail.
    ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(1, 0));
    // The detail fields follow the grid's current row, not only the first one.
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "pedido 50% pago");
    EXPECT_EQ(ui().DBEdit5->text(), "PEDIDOS");

    // Filters combined; a second search shows only its own rows.
    ui().cbUsers->setEditText("");
    ui().cbAcao->setEditText("EXCLUIU");
    // In the content filter "%" is a wildcard, so "50%" matches any text containing "50"; together
    // with EXCLUIU only ANA's PEDIDOS row is left.
    ui().edConteudo->setText("50%");
    search();
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    EXPECT_EQ(cell(0, 4), "ANA");

    ui().edConteudo->setText("");
    ui().cbAcao->setEditText("EXCLUIU");
    // Only EXCLUIU: BIA's row without a table first, then ANA's PEDIDOS row.
    search();
    EXPECT_EQ(cell(0, 3), "");  // no table
    EXPECT_EQ(cell(1, 3), "PEDIDOS");
}

TEST_F(MainWindow, DateAndTimeFiltersReachTheServer) {
    insert("ANA", "MSG", "", "hoje");
    show();
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    // Types the digits alone and lets the mask supply the slashes, which the next check confirms.
    QTest::keyClicks(ui().edData1, QString(today).remove(u'/'));
    EXPECT_EQ(ui().edData1->text(), today);
    ui().edData2->setText(today);
    search();
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // A start date after today leaves the row out.
    ui().edData1->setText(QDate::currentDate().addDays(1).toString("dd/MM/yyyy"));
    search();
    EXPECT_EQ(count(), "-> 0 registro(s) encontrado(s)");
    // BitBtn2 clears every filter, so only the hour range typed next applies.
    ui().BitBtn2->click();
    ui().edHora1->setText("00:00");
    ui().edHora2->setText("23:59");
    search();
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
}

TEST_F(MainWindow, InvalidInputIsRefusedWithItsMessageAndFocus) {
    insert("ANA", "MSG", "", "x");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 1 registro(s) encontrado(s)");

    struct Case {
        QLineEdit* field;
        QString text;
        QString message;
    };
    // Cases: a day that does not exist, a date without its year, an hour past 23, and an hour
    // without its minutes. Each gives its own message, and focus goes to the field at fault.
    for (const Case& c : {Case{ui().edData1, "31/02/2014", "Data inicial inválida!"},
                          Case{ui().edData2, "01/01/    ", "Data final inválida!"},
                          Case{ui().edHora1, "25:00", "Hora inicial inválida!"},
                          Case{ui().edHora2, "10:  ", "Hora final inválida!"}}) {
        // The filters are cleared first, so the one bad field is the only input.
        ui().BitBtn2->click();
        c.field->setText(c.text);
        messages_.messages.clear();
        search();
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0].text, c.message);
        EXPECT_EQ(messages_.messages[0].caption, "Atenção");
        EXPECT_EQ(messages_.messages[0].icon, widgets::MessageIcon::Information);
        EXPECT_EQ(QApplication::focusWidget(), c.field);
        EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 1) << "the previous result stays";
    }
    // With every filter blank the search is refused, and the count of the last search stays.
    ui().BitBtn2->click();
    messages_.messages.clear();
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, "Informe algum parâmetro para a pesquisa!");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
}

TEST_F(MainWindow, NewSearchClearsTheFiltersAndKeepsTheResult) {
    insert("ANA", "ENTROU", "CLIENTES", "x");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    ui().edData1->setText(today);
    ui().edData2->setText(today);
    ui().edHora1->setText("01:00");
    ui().edHora2->setText("23:00");
    ui().cbAcao->setEditText("ENTROU");
    ui().cbTabelas->setEditText("CLIENTES");
    ui().edConteudo->setText("x");
    // Clears every filter and puts focus on the first date, but leaves the list items, the grid
    // and the count as they were.
    ui().BitBtn2->click();
    EXPECT_EQ(ui().edData1->text(), "  /  /    ");
    EXPECT_EQ(ui().edData2->text(), "  /  /    ");
    EXPECT_EQ(ui().edHora1->text(), "  :  ");
    EXPECT_EQ(ui().edHora2->text(), "  :  ");
    for (QComboBox* list : {ui().cbUsers, ui().cbAcao, ui().cbTabelas})
        EXPECT_EQ(list->currentText(), "") << list->objectName().toStdString();
    EXPECT_EQ(ui().cbUsers->count(), 1) << "the items stay";
    EXPECT_EQ(ui().cbAcao->count(), 9);
    EXPECT_EQ(ui().edConteudo->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), ui().edData1);
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
}

TEST_F(MainWindow, AFailedQueryEmptiesTheGridAndKeepsTheCount) {
    insert("ANA", "MSG", "", "x");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    // With LOG dropped, the next query fails on the server.
    module_->BDLog.execute("DROP TABLE LOG");
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    // Server errors come under a different caption from the "Atenção" of the input checks, and
    // they empty the grid and the detail.
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
}

TEST_F(MainWindow, EnterDownAndUpMoveAlongTheTabOrder) {
    show();
    struct Case {
        QWidget* from;
        int key;
        QWidget* to;
    };
    // Return and Enter move to the next widget in tab order, Down to the next and Up to the
    // previous, even with Shift held. Up from the first date wraps round to the detail memo.
    for (const Case& c : {Case{ui().edConteudo, Qt::Key_Return, ui().BitBtn1},
                          Case{ui().edData1, Qt::Key_Up, ui().DBMemo1},
                          Case{ui().cbTabelas, Qt::Key_Down, ui().edConteudo},
                          Case{ui().edData2, Qt::Key_Enter, ui().edHora1},
                          Case{ui().edHora1, Qt::Key_Up, ui().edData2},
                          Case{ui().cbUsers, Qt::Key_Return, ui().cbAcao}}) {
        c.from->setFocus();
        // The key goes to whatever holds focus after setFocus, which for a combo box may be its
        // line edit.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target, static_cast<Qt::Key>(c.key), Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.to)
            << c.from->objectName().toStdString() << " -> "
            << QApplication::focusWidget()->objectName().toStdString();
    }
    // Other keys are left alone.
    ui().edConteudo->setFocus();
    QTest::keyClick(ui().edConteudo, Qt::Key_A);
    EXPECT_EQ(QApplication::focusWidget(), ui().edConteudo);
    EXPECT_EQ(ui().edConteudo->text(), "a");
}

TEST_F(MainWindow, WalkingThroughTheListsChoosesNothing) {
    insert("ANA", "ENTROU", "CLIENTES", "x");
    insert("BIA", "ENTROU", "PEDIDOS", "y");
    show();
    struct Case {
        QComboBox* from;
        int key;
        QWidget* to;
    };
    // Up and Down on a combo box move focus instead of stepping through its items, so the box is
    // left with no current item.
    for (const Case& c : {Case{ui().cbUsers, Qt::Key_Down, ui().cbAcao},
                          Case{ui().cbAcao, Qt::Key_Down, ui().cbTabelas},
                          Case{ui().cbTabelas, Qt::Key_Up, ui().cbAcao},
                          Case{ui().cbAcao, Qt::Key_Up, ui().cbUsers}}) {
        ASSERT_GT(c.from->count(), 0);
        c.from->setFocus();
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(c.key));
        EXPECT_EQ(QApplication::focusWidget(), c.to) << c.from->objectName().toStdString();
        EXPECT_EQ(c.from->currentText(), "") << c.from->objectName().toStdString();
        EXPECT_EQ(c.from->currentIndex(), -1) << c.from->objectName().toStdString();
    }
    // Alt+Down still drops the list down, where it is.
    ui().cbUsers->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(ui().cbUsers->view()->isVisible());
    ui().cbUsers->hidePopup();
    EXPECT_EQ(ui().cbUsers->currentText(), "");
}

TEST_F(MainWindow, DrawnInTheFacesOfItsLayout) {
    show();
    // If the face is missing, this stops the test with a hint rather than failing every later
    // check.
    ASSERT_TRUE(widgets::hasFace("Tahoma")) << "fonts-wine is not installed";
    EXPECT_EQ(window_->font().family(), "Tahoma");
    EXPECT_EQ(window_->font().pixelSize(), 11);
    EXPECT_EQ(ui().Label3->font().family(), "MS Sans Serif");
    // The banner's 24 px is larger than any size of that bitmap face.
    EXPECT_EQ(ui().Label8->font().family(), "Tahoma");
    EXPECT_GE(QFontInfo(ui().Label8->font()).pixelSize(), 24);

    // Every column holds the widest value of its kind, with the cell's margins.
    const QFontMetrics grid(ui().DBGrid1->font());
    // The cell margins: on each side the focus frame margin plus one pixel.
    const int margins = 2 * (ui().DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    struct Case {
        int column;
        QString widest;
    };
    // The widest date, time and action texts must each fit their column.
    for (const Case& c : {Case{0, "00/00/0000"}, Case{1, "00:00:00"}, Case{2, "EXECUTOU"}}) {
        EXPECT_LE(grid.horizontalAdvance(c.widest) + margins, ui().DBGrid1->columnWidth(c.column))
            << c.widest.toStdString();
    }
    EXPECT_EQ(ui().pnRecordCount->width(), 216);
    // A count of a million is shown whole.
    const QString million = "-> 1000000 registro(s) encontrado(s)";
    // The widest count the panel may have to show, a million rows, must fit inside its contents.
    window_->showCount(million);
    QApplication::processEvents();
    EXPECT_LE(ui().pnRecordCount->fontMetrics().horizontalAdvance(million),
              ui().pnRecordCount->contentsRect().width());
}

TEST_F(MainWindow, LaidOutAsGiven) {
    show();
    // The shadowed title, measured from the banner.
    EXPECT_EQ(ui().Label8->mapTo(ui().pnBanner, QPoint(0, 0)), QPoint(56, 7));
    // The shadow label sits two pixels up and to the left of the title it shadows: 54,5 against
    // 56,7.
    EXPECT_EQ(ui().Label9->mapTo(ui().pnBanner, QPoint(0, 0)), QPoint(54, 5));
    // Lines between columns only, and a row indicator marking the current row.
    EXPECT_FALSE(ui().DBGrid1->showGrid());
    auto* indicator = ui().DBGrid1->verticalHeader();
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->width(), widgets::RowIndicator::kWidth);
    EXPECT_NE(qobject_cast<widgets::RowIndicator*>(indicator), nullptr);

    // The arrow stands at the current row, and at no other.
    insert("ANA", "MSG", "", "um");
    insert("ANA", "MSG", "", "dois");
    ui().cbUsers->setEditText("ANA");
    search();
    ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(1, 0));
    QApplication::processEvents();
    // Grabs the indicator after the second row becomes current, and counts as dark each pixel
    // whose gray level is below 64.
    const QImage picture = indicator->viewport()->grab().toImage();
    auto darkPixels = [&](int section) {
        const int top = indicator->sectionViewportPosition(section);
        int dark = 0;
        for (int y = top; y < top + indicator->sectionSize(section); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 64 ? 1 : 0;
        }
        return dark;
    };
    // The first row's section has no dark pixel, while the current second row has more than five,
    // the arrow.
    EXPECT_EQ(darkPixels(0), 0);
    EXPECT_GT(darkPixels(1), 5);
}

// The rows of every table of the log, to see that a search changed none.
std::string tableContents(firebird::SqlConnection& db) {
    std::string all;
    // Table names, the vocabulary counts, and LOG's count, sum of IDs and total text bytes. A
    // table dropped or added, or a row added or removed, changes one of these values.
    for (const char* sql :
         {"SELECT LIST(RDB$RELATION_NAME) FROM RDB$RELATIONS", "SELECT COUNT(*) FROM ACAO",
          "SELECT COUNT(*) FROM USERS", "SELECT COUNT(*) FROM TABLES",
          "SELECT COUNT(*), SUM(ID), SUM(OCTET_LENGTH(LOG)) FROM LOG"}) {
        firebird::SqlDataSet q(db);
        q.setCommandText(sql);
        q.open();
        // Every column as text, each followed by a semicolon.
        for (int i = 0; i < static_cast<int>(q.columns().size()); ++i)
            all += q.fieldAsText(i) + ";";
        q.close();
    }
    return all;
}

TEST_F(MainWindow, HostileFiltersRunOnlyTheirOwnSearch) {
    // Texts of 100,000 characters, one of letters and one of apostrophes.
    const std::string longText(100000, 'x');
    const std::string longQuotes(100000, '\'');
    // Each text is stored in every column it fits, so a search for it in a
    // field finds exactly its own entry; "%" and "_" are the LIKE wildcards
    // of the content filter and match every entry there. kRefused: a literal
    // longer than the server takes, answered with the server's error.
    constexpr int kRefused = -1;
    struct Case {
        QString typed;
        std::string stored;  // Windows-1252
        // Expected counts for a search by user, action, table and content, in that order.
        int user, action, table, content;
    };
    const QString unmappable = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");  // two CJK characters
    // "O'Brien" is 7 bytes, within 8, so it is stored as user, action and table and found once by
    // each. The DROP TABLE text has 21 bytes, so its action is "-" and the action search finds
    // none. As user, action or table, "%" finds only its own row, so those filters compare
    // exactly; as content it matches all nine rows stored. The unmappable text is not stored.
    const std::vector<Case> cases = {
        {"O'Brien", "O'Brien", 1, 1, 1, 1},
        {"'; DROP TABLE LOG; --", "'; DROP TABLE LOG; --", 1, 0, 1, 1},
        {"' OR '1'='1", "' OR '1'='1", 1, 0, 1, 1},
        {"%", "%", 1, 1, 1, 9},
        {"_", "_", 1, 1, 1, 9},
        {"C:\\DIR\\", "C:\\DIR\\", 1, 1, 1, 1},
        {QString::fromUtf8("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC"), "a\xE7\xE3o \x80", 1, 1, 1, 1},
        {unmappable, "", 0, 0, 0, 0},
        {QString::fromStdString(longText), longText, kRefused, kRefused, kRefused, kRefused},
        {QString::fromStdString(longQuotes), longQuotes, kRefused, kRefused, kRefused, kRefused},
    };
    {
        auto& attachment = module_->BDLog.attachment();
        auto tr = firebird::Transaction::start(attachment);
        auto insert = firebird::ParamStatement::prepare(
            attachment, tr, "INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES (:U, :A, :T, :L)");
        for (const Case& c : cases) {
            if (c.stored.empty())
                continue;
            // A column gets the text only if its byte length fits the limit given here (30, 8 and
            // 31 for user, action and table); otherwise it gets "-".
            auto fits = [&](std::size_t n) { return c.stored.size() <= n ? c.stored : "-"; };
            insert.setString("U", fits(30));
            insert.setString("A", fits(8));
            insert.setString("T", fits(31));
            insert.setText("L", c.stored);
            insert.execute();
        }
        tr.commit();
    }
    show();
    // Snapshot taken before any hostile search, to compare at the end.
    const std::string before = tableContents(module_->BDLog);

    for (const Case& c : cases) {
        // Only the first 30 characters are traced, since some texts run to 100,000.
        SCOPED_TRACE(c.typed.left(30).toStdString());
        struct Field {
            const char* name;
            std::function<void(const QString&)> set;
            int expected;
        };
        for (const Field& f :
             {Field{"user", [&](const QString& t) { ui().cbUsers->setEditText(t); }, c.user},
              Field{"action", [&](const QString& t) { ui().cbAcao->setEditText(t); }, c.action},
              Field{"table", [&](const QString& t) { ui().cbTabelas->setEditText(t); }, c.table},
              Field{"content", [&](const QString& t) { ui().edConteudo->setText(t); },
                    c.content}}) {
            SCOPED_TRACE(f.name);
            // Clears all filters before setting one field, so each search has a single filter.
            ui().BitBtn2->click();
            f.set(c.typed);
            // Saved to show that a refused search leaves the previous count.
            const QString countBefore = count();
            messages_.messages.clear();
            search();
            if (f.expected == kRefused) {
                ASSERT_EQ(messages_.messages.size(), 1u);
                EXPECT_EQ(messages_.messages[0].caption, "Tracora");
                EXPECT_TRUE(messages_.messages[0].text.contains("exceeds the maximum length"))
                    << messages_.messages[0].text.toStdString();
                EXPECT_EQ(count(), countBefore);
                continue;
            }
            for (const auto& m : messages_.messages)
                ADD_FAILURE() << m.text.left(300).toStdString();
            // For an accepted search the count shows exactly the expected number of rows.
            EXPECT_EQ(count(), QStringLiteral("-> %1 registro(s) encontrado(s)").arg(f.expected));
        }
    }

    // All four at once: a statement of some 400 KB.
    ui().cbUsers->setEditText(QString::fromStdString(longQuotes));
    // Four long texts at once, the apostrophes among them doubling when escaped, give a statement
    // of several hundred kilobytes.
    ui().cbAcao->setEditText(QString::fromStdString(longText));
    ui().cbTabelas->setEditText(QString::fromStdString(longQuotes));
    ui().edConteudo->setText(QString::fromStdString(longText));
    messages_.messages.clear();
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
    EXPECT_TRUE(messages_.messages[0].text.contains("exceeds the maximum length"));
    // No search, accepted or refused, changed any table or row.
    EXPECT_EQ(tableContents(module_->BDLog), before);
}

// Records whether a modal window (the print preview) opened, and closes it.
class ModalWatcher {
  public:
    // A zero-delay timer runs look() on the event loop's next turn; for a click that opens a modal
    // window, that turn comes inside the modal's own loop.
    ModalWatcher() {
        QTimer::singleShot(0, [this] { look(); });
    }
    bool opened = false;
    QString title;

  private:
    void look() {
        // If no modal is active when the timer fires, opened stays false.
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            title = w->windowTitle();
            w->close();
        }
    }
};

TEST_F(MainWindow, PrintDoesNothingWithoutRows) {
    show();
    {
        ModalWatcher watcher;
        ui().BitBtn3->click();  // before any search
        QApplication::processEvents();
        // With no result, printing opens no preview.
        EXPECT_FALSE(watcher.opened);
    }
    // A user with no entries gives an empty result, and printing still opens nothing and shows no
    // message.
    ui().cbUsers->setEditText("NINGUEM");
    search();
    ModalWatcher watcher;
    ui().BitBtn3->click();
    QApplication::processEvents();
    EXPECT_FALSE(watcher.opened);
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(MainWindow, PrintCopiesTheFiltersAsTypedAndStartsAtTheFirstRow) {
    insert("ANA", "MSG", "", "um");
    insert("ANA", "MSG", "", "dois");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    // Moves away from the first row, to show that printing returns to it.
    ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(1, 0));
    ui().edData1->setText("01/03/2014");  // typed after the search
    ModalWatcher watcher;
    ui().BitBtn3->click();
    // The watcher saw the preview and closed it, which let the click return.
    EXPECT_TRUE(watcher.opened);
    const auto& c = window_->lastReportCaptions();
    // The captions copy the editors as they are now, masks included, not the filters of the last
    // search.
    EXPECT_EQ(c.data, "Data: 01/03/2014 à   /  /    ");
    EXPECT_EQ(c.hora, "Hora:   :   à   :  ");
    EXPECT_EQ(c.usuario, "Usuário: ANA");
    EXPECT_EQ(c.acao, "Ação: ");
    EXPECT_EQ(c.tabela, "Tabela: ");
    EXPECT_EQ(c.conteudo, "Conteúdo: ");
    // Printing moves the data set to its first row, and the detail follows.
    EXPECT_EQ(module_->cdsPesq.currentRow(), 0u);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "um");
}

TEST_F(MainWindow, ExportWritesTheLastSearchBesideTheExecutable) {
    const std::string xml = exeDir_.file("Log.xml");
    // A previous export with known text, which an export before any search must leave alone.
    testsupport::writeFile(xml, "previous export");
    show();
    ui().BitBtn4->click();  // before any search: the old file stays
    EXPECT_EQ(testsupport::readFile(xml), "previous export");

    // The doubled apostrophe stores a single one, exported as &apos;.
    insert("D''AVILA", "MSG", "", "A&B <x> C:\\DIR");
    ui().cbAcao->setEditText("MSG");
    search();
    ui().BitBtn4->click();
    const std::string packet = testsupport::readFile(xml);
    EXPECT_EQ(
        packet.rfind("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">", 0),
        0u);
    EXPECT_NE(packet.find("USUARIO=\"D&apos;AVILA\""), std::string::npos);
    // Ampersand and angle brackets become named entities, and the backslash the numeric reference
    // &#092;.
    EXPECT_NE(packet.find("LOG=\"A&amp;B &lt;x&gt; C:&#092;DIR\""), std::string::npos);
    EXPECT_NE(
        packet.find("<PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" UNIQUE_KEY=\"1\" LCID=\"0\"/>"),
        std::string::npos);

    // A second search replaces it with only its own rows.
    ui().cbAcao->setEditText("NADA");
    search();
    ui().BitBtn4->click();
    // A search without matches exports an empty ROWDATA, not the previous rows.
    EXPECT_NE(testsupport::readFile(xml).find("<ROWDATA></ROWDATA>"), std::string::npos);
}

TEST_F(MainWindow, ExportThatCannotWriteSaysSoAndKeepsThePreviousFile) {
    insert("ANA", "MSG", "", "x");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    const std::string xml = exeDir_.file("Log.xml");
    // A directory named Log.xml makes creating the file impossible.
    ASSERT_EQ(::mkdir(xml.c_str(), 0755), 0);  // the name is taken by a directory
    ui().BitBtn4->click();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_EQ(messages_.messages[0].text.toStdString(),
              "Cannot create file \"" + xml + "\". Is a directory.");
    EXPECT_TRUE(std::filesystem::is_directory(xml));
    // No file whose name starts with .tmp may remain in the directory.
    for (const auto& e : std::filesystem::directory_iterator(exeDir_.path())) {
        EXPECT_EQ(e.path().filename().string().rfind(".tmp", 0), std::string::npos)
            << "temporary file left: " << e.path();
    }
}

TEST_F(MainWindow, ExportOnAFaultyDiskSaysWhyAndLeavesNothingBehind) {
    insert("ANA", "MSG", "", "x");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    for (const auto fault : {testsupport::DiskFault::NotWritable, testsupport::DiskFault::Full,
                             testsupport::DiskFault::DirectoryInTheWay}) {
        SCOPED_TRACE(testsupport::toString(fault));
        // Each directory starts with a previous Log.xml holding known text, so a failed export can
        // be checked not to have touched it.
        testsupport::FaultyDirectory dir(fault, "Log.xml", "previous export");
        os::setExecutableDirectoryForTesting(dir.path());
        messages_.messages.clear();
        // The fault is active only around the export click.
        dir.arm();
        ui().BitBtn4->click();
        dir.disarm();
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0].caption, "Tracora");
        EXPECT_EQ(messages_.messages[0].text.toStdString(),
                  "Cannot create file \"" + dir.file() + "\". " + dir.reason() + ".");
        EXPECT_TRUE(dir.previousIntact());
        EXPECT_EQ(dir.strayFiles(), std::vector<std::string>{});
    }
}

// The text of a LOG attribute of an XML packet, escapes undone.
std::string packetLogText(const std::string& packet) {
    // Takes the first LOG attribute and copies up to the next double quote, turning each entity
    // back into its character: numeric ones into their byte, the named ones listed, and any other
    // named entity into a double quote.
    const auto begin = packet.find(" LOG=\"");
    if (begin == std::string::npos)
        return {};
    // begin + 6 skips the six characters of the attribute's opening, space LOG = quote.
    const auto end = packet.find('"', begin + 6);
    std::string text;
    for (std::size_t i = begin + 6; i < end; ++i) {
        if (packet[i] != '&') {
            text += packet[i];
            continue;
        }
        const auto semi = packet.find(';', i);
        const std::string entity = packet.substr(i, semi - i + 1);
        // std::stoi stops at the semicolon, so "&#092;" gives 92, the backslash.
        if (entity.rfind("&#", 0) == 0)
            text += static_cast<char>(std::stoi(entity.substr(2)));
        else
            text += entity == "&lt;"     ? '<'
                    : entity == "&gt;"   ? '>'
                    : entity == "&amp;"  ? '&'
                    : entity == "&apos;" ? '\''
                                         : '"';
        i = semi;
    }
    return text;
}

TEST_F(MainWindow, ATenMegabyteTextIsShownPrintedAndExportedWhole) {
    std::string text;
    // Each line adds 0 to 299 x's in turn and ends in CR LF, with a tab and characters that must
    // be escaped in XML, until the text passes 10 MB.
    for (int line = 0; text.size() < 10 * 1024 * 1024; ++line) {
        text += "linha " + std::to_string(line) +
                ": a\xE7\xE3o <&> 'aspas' \"duplas\" C:\\DIR\\ \t" + std::string(line % 300, 'x') +
                "\r\n";
    }
    {
        auto& attachment = module_->BDLog.attachment();
        auto tr = firebird::Transaction::start(attachment);
        auto insert = firebird::ParamStatement::prepare(
            attachment, tr, "INSERT INTO LOG (USUARIO, ACAO, LOG) VALUES ('ANA', 'MSG', :L)");
        insert.setText("L", text);
        insert.execute();
        tr.commit();
    }
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // The data set holds exactly the bytes written.
    ASSERT_EQ(module_->cdsPesq.text(0, module_->cdsPesq.fieldIndex("LOG")), text);

    // Shown: the memo holds every character (it keeps line ends as LF).
    QString shown = text::fromWindows1252(text);
    shown.remove(u'\r');
    // EXPECT_TRUE with == avoids printing both 10 MB strings if they differ.
    EXPECT_TRUE(ui().DBMemo1->toPlainText() == shown);

    // Exported.
    ui().BitBtn4->click();
    ASSERT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
    EXPECT_TRUE(packetLogText(testsupport::readFile(exeDir_.file("Log.xml"))) == text);

    // Printed: the memo's lines on all pages, joined, are the text without its line breaks.
    const ResultSetPipeline pipeline(module_->cdsPesq);
    const report::ReportPages pages(logReportDefinition({}), pipeline);
    const report::Memo* memo = pages.layout().memo();
    ASSERT_NE(memo, nullptr);
    // The memo's lines start at the page margin plus the memo's left edge.
    const double memoLeft = pages.layout().definition().page.marginLeft + memo->box.left;
    QString printed;
    for (int p = 0; p < pages.pageCount(); ++p) {
        for (const report::TextItem& item : pages.page(p).texts) {
            // Only text items in the memo's font and at its left edge are counted as memo lines;
            // texts of other columns differ in font or position.
            if (item.font == memo->font && std::fabs(item.pos.x() - memoLeft) < 1e-9)
                printed += item.text;
        }
    }
    QString expected = text::fromWindows1252(text);
    // Printed lines drop their breaks, and tabs become blanks.
    expected.remove(u'\r').remove(u'\n').replace(u'\t', u' ');
    EXPECT_GT(pages.pageCount(), 100);
    EXPECT_EQ(printed.size(), expected.size());
    EXPECT_TRUE(printed == expected);

    // Marked: only in and near the part shown, again as it scrolls.
    ui().edConteudo->setText(QStringLiteral("ação"));
    search();
    // Counts the marks whose position lies in [from, to). At least one must lie there, and with
    // fewer than 2000 marks in all, only the part near the view has been marked.
    auto near = [&](int from, int to) {
        const auto selections = ui().DBMemo1->extraSelections();
        int n = 0;
        for (const auto& s : selections) {
            EXPECT_EQ(s.cursor.selectedText(), QStringLiteral("ação"));
            n += s.cursor.position() >= from && s.cursor.position() < to;
        }
        EXPECT_GT(n, 0);
        EXPECT_LT(selections.size(), 2000) << "of some 50,000 lines";
    };
    near(0, 4096);
    QScrollBar* bar = ui().DBMemo1->verticalScrollBar();
    // Scrolling to the end must mark the matches there as well.
    bar->setValue(bar->maximum());
    const int end = ui().DBMemo1->document()->characterCount();
    near(end - 4096, end);
}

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
    // The posted Esc is delivered by the event loop that runs while the search fetches.
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, "Pesquisa cancelada pelo operador.");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
    // A cancelled search empties the grid but keeps the last count.
    EXPECT_EQ(count(), "-> 20000 registro(s) encontrado(s)");

    // Esc once rows are shown and the grid has the keys: the focus goes back
    // to where the operator left it.
    module_->dspPesq.setProgress(
        [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, 500);
    // The progress callback above sleeps 20 ms on each call, so the fetch lasts long enough for
    // the probe, every 10 ms, to press Esc once rows are shown and the grid has focus.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (ui().DBGrid1->model()->rowCount() > 0 && QApplication::focusWidget() == ui().DBGrid1) {
            QTest::keyClick(ui().DBGrid1, Qt::Key_Escape);
        }
    });
    // Focus starts in the content filter, where the cancel must return it.
    ui().edConteudo->setFocus();
    messages_.messages.clear();
    probe.start(10);
    search();
    probe.stop();
    // Removes the pacing so that the last search runs at full speed.
    module_->dspPesq.setProgress(nullptr);
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, "Pesquisa cancelada pelo operador.");
    EXPECT_EQ(QApplication::focusWidget(), ui().edConteudo);

    // After a cancel the next search finds all 20,000 rows again.
    search();
    EXPECT_EQ(count(), "-> 20000 registro(s) encontrado(s)");
}

TEST_F(MainWindow, ALostConnectionIsMadeAgainByTheNextSearch) {
    insert("ANA", "MSG", "", "x");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // The administrator throws the viewer's attachment out.
    testsupport::TempDir unused;
    // A second attachment to the same database as the viewer, under the server administrator's
    // account.
    firebird::SqlConnection admin;
    admin.params().add("Database=" + module_->BDLog.params().value("Database"));
    admin.params().add("User_Name=SYSDBA");
    admin.params().add("Password=pelicanos");
    admin.open();
    // Deleting rows of MON$ATTACHMENTS ends every other attachment, the viewer's included.
    admin.execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    // The first search after that fails with one message and keeps the count.
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    messages_.messages.clear();
    // The next search reconnects and succeeds without a message.
    search();
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 1);
}

// What the detail memo marks, as the marked texts in order.
QStringList marked(QPlainTextEdit* memo) {
    QStringList l;
    // Each mark must have a yellow background; paragraph separators in the marked text are turned
    // back into newlines.
    for (const QTextEdit::ExtraSelection& s : memo->extraSelections()) {
        EXPECT_EQ(s.format.background().color(), QColor(255, 255, 0));
        l << s.cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    return l;
}

TEST_F(MainWindow, TheDetailMarksWhatTheTextFilterMatched) {
    entry("ANA", "MSG", "", "o cliente pagou; CLIENTE novo", "2014-03-01", "08:00:00");
    entry("ANA", "MSG", "", "50% pago, 5_0 e 500", "2014-03-01", "08:00:00");
    entry("ANA", "MSG", "", "x\r\nabc\r\nzabcabc", "2014-03-01", "08:00:00");
    entry("ANA", "MSG", "", "a\xE7\xE3o e A\xC7\xC3O", "2014-03-01", "08:00:00");
    show();
    struct Case {
        QString filter;
        QStringList marked;
    };
    for (const Case& c : {
             Case{"cliente", {"cliente"}},    // case as the server compares it
             Case{"  cli%e ", {"clie"}},      // trimmed; the shortest stretch
             Case{"5_0", {"5_0", "500"}},     // "_" is any one character
             Case{"abc", {"abc", "abcabc"}},  // after line breaks; touching ones joined
             Case{QStringLiteral("ção"), {QStringLiteral("ção")}},  // 8-bit, case exact
             Case{"%o%", {"o", "o", "o", "o"}},                     // "%" at the ends adds nothing
         }) {
        SCOPED_TRACE(c.filter.toStdString());
        ui().BitBtn2->click();
        ui().edConteudo->setText(c.filter);
        search();
        // Each filter matches one entry, except "%o%", which matches the three texts containing an
        // o. The first of these has four, one in "o" standing alone, one in "pagou" and two in
        // "novo".
        ASSERT_EQ(ui().DBGrid1->model()->rowCount(), c.filter == "%o%" ? 3 : 1);
        EXPECT_EQ(marked(ui().DBMemo1), c.marked);
    }
    // Moving to another entry marks that one's matches.
    ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(1, 0));
    // The second row, "50% pago, ...", has a single o.
    EXPECT_EQ(marked(ui().DBMemo1), QStringList{"o"});

    // A search without a text filter marks nothing.
    ui().BitBtn2->click();
    ui().cbUsers->setEditText("ANA");
    search();
    // A user filter alone finds all four entries and marks nothing.
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 4);
    EXPECT_TRUE(ui().DBMemo1->extraSelections().isEmpty());
}

QString clipboardText() {
    return QGuiApplication::clipboard()->mimeData()->text();
}
QString clipboardHtml() {
    return QGuiApplication::clipboard()->mimeData()->html();
}

TEST_F(MainWindow, CopiesTheSelectedEntriesAsTextAndHtml) {
    entry("ANA", "MSG", "CLIENTES", "um", "2014-03-01", "08:00:00");
    entry("BIA", "EXCLUIU", "", "tab\there\r\nline \"q\"", "2014-03-02", "09:15:30");
    entry("ANA", "INCLUIU", "PEDIDOS", "<b>&</b> a\xE7\xE3o", "2014-03-02", "10:00:00");
    show();
    ui().cbUsers->setEditText("");
    ui().edData1->setText("01/03/2014");
    search();
    QTableView* grid = ui().DBGrid1;
    const QString one = "01/03/2014\t08:00:00\tMSG\tCLIENTES\tANA\tum\n";
    // A field holding a tab, line break or quote is quoted, with its inner quotes doubled; the
    // empty table gives an empty field between two tabs.
    const QString two = "02/03/2014\t09:15:30\tEXCLUIU\t\tBIA\t\"tab\there\r\nline \"\"q\"\"\"\n";
    const QString three =
        QStringLiteral("02/03/2014\t10:00:00\tINCLUIU\tPEDIDOS\tANA\t<b>&</b> ação\n");

    QGuiApplication::clipboard()->clear();
    // Right after the search Ctrl+C copies only the first entry, as text and as an HTML table row.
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
    // In the HTML the line break becomes <br>, quotes become &quot;, and the tab stays.
    EXPECT_TRUE(html.contains("<td></td><td>BIA</td><td>tab\there<br>line &quot;q&quot;</td>"));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>&lt;b&gt;&amp;&lt;/b&gt; ação</td>")));
    grid->clearSelection();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // Ctrl+A selects all three entries.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    // Ctrl and a click take the middle entry out.
    const QRect middle = grid->visualRect(grid->model()->index(1, 1));
    // A Ctrl-click removes the middle entry from the selection and makes it current.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, middle.center());
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), one + three);
    EXPECT_EQ(ui().DBEdit3->text(), "BIA") << "the clicked entry is current";

    // With none selected, the current entry: from the grid's menu too, opened by its key.
    grid->clearSelection();
    QGuiApplication::clipboard()->clear();
    QStringList items;
    // The timer fires inside the menu's own loop. It lists the actions, triggers the first one,
    // the copy, then closes the menu.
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
    EXPECT_EQ(items,
              (QStringList{"&Copiar", "Selecionar &tudo", "", "&Acompanhar novos registros"}));
    // With none selected, the current entry, the second, is copied.
    EXPECT_EQ(clipboardText(), two);

    // The memo's menu: its own commands on its text, then the entries' copy.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QGuiApplication::clipboard()->clear();
    items.clear();
    // Triggers only the entries' copy among the memo's commands.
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
    // The memo's menu ends with the entries' copy, a separator and the follow command.
    EXPECT_EQ(items.mid(items.size() - 3),
              (QStringList{"Copiar &registro(s)", "", "&Acompanhar novos registros"}));
    // The current entry is now the first, so only it is copied.
    EXPECT_EQ(clipboardText(), one);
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
    // Ascending by table: BIA and DEA in A, then ANA and CAU in B, each pair in the search's
    // order.
    EXPECT_EQ(column(3) + column(4), "AABBBIADEAANACAU");
    // The current entry, CAU's "3", moved from row 2 to row 3.
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "3") << "the current entry stays";
    clickTitle(3);
    // Descending: B before A, with equal tables still in the search's order, so CAU is now row 1.
    EXPECT_EQ(column(3) + column(4), "BBAAANACAUBIADEA");
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "3");
    EXPECT_EQ(count(), counted);
    // Attached after the sorts, so only the following moves are checked.
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Moving in the sorted grid moves the detail to the entry shown there.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    // Row 2 of the descending order is BIA's entry, "2".
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "2");

    // The export keeps the search's order.
    ui().BitBtn4->click();
    const std::string packet = testsupport::readFile(exeDir_.file("Log.xml"));
    std::string logs;
    // Takes the first character of each LOG attribute; each text here is one digit.
    for (auto at = packet.find(" LOG=\""); at != std::string::npos;
         at = packet.find(" LOG=\"", at + 1))
        logs += packet[at + 6];
    EXPECT_EQ(logs, "1234");

    // A new search comes in its own order again.
    search();
    EXPECT_EQ(column(4), "ANABIACAUDEA");
    // A new search clears the sort indicator, -1 meaning no sorted column.
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), -1);
}

TEST_F(MainWindow, TheTimelineCountsTheResultByDayOrHour) {
    entry("ANA", "MSG", "", "a", "2014-03-01", "08:10:00");
    entry("ANA", "MSG", "", "b", "2014-03-01", "10:20:00");
    entry("ANA", "MSG", "", "c", "2014-03-03", "09:00:00");
    entry("ANA", "MSG", "", "d", "2014-03-01", "10:59:59");
    show();
    TimelineStrip* strip = window_->resultCommands()->timeline();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Linha do tempo");
    // Without a search the strip has no bars.
    EXPECT_EQ(a->childCount(), 0) << "empty before the first search";
    // Over the grid, within the results panel, at most 40 px.
    EXPECT_EQ(strip->parentWidget(), ui().Panel1);
    EXPECT_LE(strip->height(), 40);
    // The strip sits directly between Panel4 and the grid.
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
    // Three entries on the first day and one two days later; the day between them has no bar.
    EXPECT_EQ(names(), (QStringList{"01/03/2014: 3 registro(s)", "03/03/2014: 1 registro(s)"}));
    // The 2nd is a gap: two bars, three periods.
    EXPECT_LT(a->child(0)->rect().right(), strip->mapToGlobal(QPoint(strip->width() / 3, 0)).x());
    // Pressing the later day's bar makes its first entry, "c", current at row 2.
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
    // The same start and end date switch the strip to hours: 08:00 holds a, and 10:00 holds b and
    // d.
    search();
    EXPECT_EQ(names(),
              (QStringList{"01/03/2014 08:00: 1 registro(s)", "01/03/2014 10:00: 2 registro(s)"}));
    a->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The first entry of the 10:00 hour is b.
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "b");

    // A search without matches empties it.
    ui().edData1->setText("02/03/2014");
    ui().edData2->setText("02/03/2014");
    search();
    EXPECT_EQ(count(), "-> 0 registro(s) encontrado(s)");
    // A search without matches leaves no bars.
    EXPECT_EQ(a->childCount(), 0);
}

// Another program writing to the log while the viewer runs, over an attachment of its own.
class LogWriter {
  public:
    // Attaches to SYSTEM.DAT in the given directory on the test server, so its inserts come from
    // an attachment that is not the viewer's.
    explicit LogWriter(const std::string& directory) {
        firebird::ConnectionParams p;
        p.database = *testsupport::testServer() + ":" + directory + "SYSTEM.DAT";
        p.user = "SYSDBA";
        p.password = "pelicanos";
        attachment_ = firebird::Attachment::attach(p);
    }
    void write(const std::string& user, const std::string& table, const std::string& text) {
        attachment_.executeImmediate("INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES ('" +
                                     user + "', 'MSG', '" + table + "', '" + text + "')");
    }

  private:
    firebird::Attachment attachment_;
};

TEST_F(MainWindow, FollowingAddsTheSearchsNewEntriesAtTheEndOfTheGrid) {
    for (const char* text : {"a", "b", "c"})
        insert("ANA", "MSG", text[0] == 'b' ? "A" : "B", text);
    insert("BIA", "MSG", "A", "x");
    show();
    LogFollower* follower = window_->follower();
    QAction* follow = follower->action();
    EXPECT_FALSE(follow->isEnabled()) << "nothing to follow before a search";
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 3 registro(s) encontrado(s)");
    EXPECT_TRUE(window_->resultCommands()->gridMenu()->actions().contains(follow));
    EXPECT_EQ(follow->text(), "&Acompanhar novos registros");
    EXPECT_TRUE(follow->isCheckable());

    QTableView* grid = ui().DBGrid1;
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Two entries selected, the second current: not the last one.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(ui().DBMemo1->toPlainText(), "b");
    // Ctrl+Shift+A switches following on.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(follow->isChecked());

    // Written by another program: the one that does not match comes first, so
    // the check that brings the other has passed it.
    LogWriter writer(dbDir_.path());
    writer.write("BIA", "A", "y");
    writer.write("ANA", "A", "d");
    // Runs the event loop for up to ten seconds until the follower's own timer adds ANA's entry.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 4; }, 10000));
    // A check made by hand afterwards must not add that entry a second time.
    follower->check();
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(cell(3, 4), "ANA");
    EXPECT_EQ(count(), "-> 4 registro(s) encontrado(s)");
    EXPECT_EQ(grid->currentIndex().row(), 1) << "the operator's entry stays current";
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "b");
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2) << "and the selection stays";
    std::uint32_t onTimeline = 0;
    // The timeline's period counts must add up to the four entries now shown.
    for (const auto& p : window_->resultCommands()->timeline()->timeline().periods)
        onTimeline += p.count;
    EXPECT_EQ(onTimeline, 4u);

    // Sorted by table, the grid takes new entries at its end; at the last entry
    // the newest becomes current, as a terminal follows a file.
    QHeaderView* titles = grid->horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(3) + 5, titles->height() / 2));
    // Sorted ascending by table: A first, B last.
    ASSERT_EQ(cell(0, 3) + cell(3, 3), "AB");
    // Making the last row current asks that the newest entry become current.
    grid->setCurrentIndex(grid->model()->index(3, 0));
    writer.write("ANA", "A", "e");
    follower->check();
    EXPECT_EQ(count(), "-> 5 registro(s) encontrado(s)");
    EXPECT_EQ(grid->currentIndex().row(), 4);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "e");
    // The new entry's table is A, yet it is placed at the end of the sorted grid.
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
    for (auto at = packet.find(" LOG=\""); at != std::string::npos;
         at = packet.find(" LOG=\"", at + 1))
        exported += packet[at + 6];
    // The export takes all five texts, in the search's order.
    EXPECT_EQ(exported, "abcde");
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
    const Case cases[] = {
        {"the command", [&] { follow->trigger(); }},
        {"Nova Pesquisa", [&] { ui().BitBtn2->click(); }},
        {"a new search", [&] { search(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui().cbUsers->setEditText("ANA");
        search();
        // Each case starts following again, so each stop is seen from the on state.
        follow->trigger();
        ASSERT_TRUE(follow->isChecked());
        c.stop();
        EXPECT_FALSE(follow->isChecked());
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
    // Set only if the print button emits clicked. It must stay false for the click the probe makes
    // while rows are still arriving.
    QObject::connect(ui().BitBtn3, &QPushButton::clicked, [&] { printed = true; });

    // What the probe saw on its single run while rows were still arriving.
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
        // Acts once, as soon as at least 100 rows are shown.
        if (during.rows > 0 || grid->model()->rowCount() < 100)
            return;
        during.rows = grid->model()->rowCount();
        during.count = count();
        // The keyboard alone reaches them: the keys go to the grid.
        during.gridFocused = QApplication::focusWidget() == grid;
        during.keyedFrom = grid->currentIndex().row();
        // Down goes to whatever holds focus, and must move the current row forward.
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
    // While fetching, the count panel shows the rows read so far.
    EXPECT_TRUE(during.count.endsWith("registro(s) lido(s)...")) << during.count.toStdString();
    EXPECT_TRUE(during.gridFocused);
    EXPECT_GT(during.keyedTo, during.keyedFrom);
    EXPECT_EQ(during.clicked, 3);
    EXPECT_EQ(during.memo, "linha 3");
    EXPECT_GT(during.paged, 3);
    EXPECT_GT(during.scrolled, 0);
    EXPECT_FALSE(printed);
    // The export click made during the fetch wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(xml));

    // Complete: the final count, the operator's entry still current.
    EXPECT_EQ(count(), "-> 20000 registro(s) encontrado(s)");
    EXPECT_EQ(grid->model()->rowCount(), 20000);
    // The row reached by Page Down stays current once all rows have arrived.
    EXPECT_EQ(grid->currentIndex().row(), during.paged);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), QStringLiteral("linha %1").arg(during.paged));
    ui().BitBtn4->click();
    EXPECT_TRUE(std::filesystem::exists(xml));
    EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
}

}  // namespace
