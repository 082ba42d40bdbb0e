/*
 * Tests the log search of the main window: how the filter fields reach the server as a query, and
 * how the result fills the grid's model, the detail widgets and the count label. The tests use the
 * fixture's insert, search, count and cell helpers against a live Firebird log database. They
 * cover matching and combined filters, dates and times, refused input with its message and focus,
 * clearing the filters, failed queries, filters meant to break the SQL, and a connection dropped
 * by the server. tableContents takes a snapshot of the database so that a search can be shown to
 * have changed nothing.
 */
#include "MainWindowFixture.h"

#include "firebird/ParamStatement.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Transaction.h"

#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The search: filters to the server and the result into the grid and the detail.
namespace {

using windowtest::MainWindow;

TEST_F(MainWindow, SearchShowsTheMatchingEntriesInOrderWithTheirDetail) {
    insert("ANA", "INCLUIU", "CLIENTES",
           "cliente inclu\xED"
           "do com a\xE7\xE3o");
    insert("BIA", "EXCLUIU", "", "sem tabela");
    insert("ANA", "EXCLUIU", "PEDIDOS", "pedido 50% pago");
    show();
    // Attached before the first search, so that it sees every reset.
    QAbstractItemModelTester tester(ui().DBGrid1->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ui().cbUsers->setEditText("ANA");
    search();
    // A search that works raises no message, so any message at all fails the test.
    for (const auto& m : messages_.messages)
        ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(count(), "-> 2 registro(s) encontrado(s)");
    EXPECT_EQ(QApplication::focusWidget(), ui().DBGrid1);
    ASSERT_EQ(ui().DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(ui().DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "DATA");
    EXPECT_EQ(cell(0, 2), "INCLUIU");
    EXPECT_EQ(cell(1, 3), "PEDIDOS");
    // The inserted entries carry the current date, so the DATA column must show today.
    EXPECT_EQ(cell(0, 0), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_EQ(cell(0, 1).size(), 8);  // HH:mm:ss
    EXPECT_EQ(ui().DBMemo1->toPlainText(), QStringLiteral("cliente incluído com ação"));
    EXPECT_EQ(ui().DBEdit3->text(), "ANA");

    // Moving in the grid moves the detail.
    ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(1, 0));
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "pedido 50% pago");
    EXPECT_EQ(ui().DBEdit5->text(), "PEDIDOS");

    // Filters combined; a second search shows only its own rows.
    ui().cbUsers->setEditText("");
    ui().cbAcao->setEditText("EXCLUIU");
    ui().edConteudo->setText("50%");
    search();
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    EXPECT_EQ(cell(0, 4), "ANA");

    ui().edConteudo->setText("");
    ui().cbAcao->setEditText("EXCLUIU");
    search();
    // BIA's entry, inserted before ANA's PEDIDOS entry, comes first, and its empty table shows as
    // an empty cell.
    EXPECT_EQ(cell(0, 3), "");  // no table
    EXPECT_EQ(cell(1, 3), "PEDIDOS");
}

TEST_F(MainWindow, DateAndTimeFiltersReachTheServer) {
    insert("ANA", "MSG", "", "hoje");
    show();
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    // Only digits are typed, and the date mask fills in the slashes, so the text must equal the
    // formatted date.
    QTest::keyClicks(ui().edData1, QString(today).remove(u'/'));
    EXPECT_EQ(ui().edData1->text(), today);
    ui().edData2->setText(today);
    search();
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // A start date of tomorrow excludes today's entry, which proves the date filter is sent to the
    // server.
    ui().edData1->setText(QDate::currentDate().addDays(1).toString("dd/MM/yyyy"));
    search();
    EXPECT_EQ(count(), "-> 0 registro(s) encontrado(s)");
    // After clearing, a time range alone is a valid filter, and 00:00 to 23:59 still matches the
    // entry.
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
    // The cases are an impossible day, a year left blank, an hour above 23 and an unfinished
    // minute. Each must give its own message, with focus on the field that failed.
    for (const Case& c : {Case{ui().edData1, "31/02/2014", "Data inicial inválida!"},
                          Case{ui().edData2, "01/01/    ", "Data final inválida!"},
                          Case{ui().edHora1, "25:00", "Hora inicial inválida!"},
                          Case{ui().edHora2, "10:  ", "Hora final inválida!"}}) {
        // Clearing first means each case sets only its one invalid field.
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
    ui().BitBtn2->click();
    messages_.messages.clear();
    // With every filter empty, the search is refused with a request for a parameter and the
    // earlier count stays.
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
    // BitBtn2 returns masked fields to their blank masks and empties the combo texts, but the
    // combos keep their items. Focus goes to edData1, and the grid and count keep the last result.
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
    // Dropping the LOG table makes the next query fail on the server.
    module_->BDLog.execute("DROP TABLE LOG");
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    // After a failed query the grid and memo are empty, but the count label still shows the last
    // successful search.
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
}

// The rows of every table of the log, to see that a search changed none.
std::string tableContents(firebird::SqlConnection& db) {
    // The table list, the row counts, the sum of IDs and the total LOG length change if any
    // statement changed rows or tables.
    std::string all;
    for (const char* sql :
         {"SELECT LIST(RDB$RELATION_NAME) FROM RDB$RELATIONS", "SELECT COUNT(*) FROM ACAO",
          "SELECT COUNT(*) FROM USERS", "SELECT COUNT(*) FROM TABLES",
          "SELECT COUNT(*), SUM(ID), SUM(OCTET_LENGTH(LOG)) FROM LOG"}) {
        firebird::SqlDataSet q(db);
        q.setCommandText(sql);
        q.open();
        for (int i = 0; i < static_cast<int>(q.columns().size()); ++i)
            all += q.fieldAsText(i) + ";";
        q.close();
    }
    return all;
}

TEST_F(MainWindow, HostileFiltersRunOnlyTheirOwnSearch) {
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
        int user, action, table, content;
    };
    // These characters have no Windows-1252 form, so nothing is stored for them and every field
    // must find 0 entries without an error.
    const QString unmappable = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");  // two CJK characters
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
            // Only the 9 cases with stored text are inserted; that is why "%" and "_" in the
            // content filter match 9 entries.
            if (c.stored.empty())
                continue;
            // A text longer than a column's limit (30, 8 or 31) is stored there as "-". So the
            // 21-character DROP text finds nothing by action.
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
    const std::string before = tableContents(module_->BDLog);

    for (const Case& c : cases) {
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
            // Clearing before each field leaves only that one filter set for the search.
            ui().BitBtn2->click();
            f.set(c.typed);
            const QString countBefore = count();
            messages_.messages.clear();
            search();
            // An over-long literal must be answered with the server's length error, and the count
            // label must keep its earlier value.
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
            EXPECT_EQ(count(), QStringLiteral("-> %1 registro(s) encontrado(s)").arg(f.expected));
        }
    }

    // All four at once: a statement of some 400 KB.
    ui().cbUsers->setEditText(QString::fromStdString(longQuotes));
    ui().cbAcao->setEditText(QString::fromStdString(longText));
    ui().cbTabelas->setEditText(QString::fromStdString(longQuotes));
    ui().edConteudo->setText(QString::fromStdString(longText));
    messages_.messages.clear();
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
    EXPECT_TRUE(messages_.messages[0].text.contains("exceeds the maximum length"));
    // Comparing the snapshot shows that none of the searches above altered any table.
    EXPECT_EQ(tableContents(module_->BDLog), before);
}

TEST_F(MainWindow, ALostConnectionIsMadeAgainByTheNextSearch) {
    insert("ANA", "MSG", "", "x");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    // The administrator throws the viewer's attachment out.
    testsupport::TempDir unused;
    firebird::SqlConnection admin;
    testsupport::addAdminLogin(admin.params(), module_->BDLog.params().value("Database"));
    admin.open();
    // Deleting every other attachment from MON$ATTACHMENTS cuts off the window's connection from
    // the server side.
    admin.execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    // This first search fails with one message and leaves the count unchanged.
    search();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    messages_.messages.clear();
    // The next search must connect again on its own and succeed without a message.
    search();
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 1);
}

}  // namespace
