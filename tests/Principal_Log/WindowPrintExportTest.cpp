/*
 * Tests printing, XML export and CSV saving of the last search through the main window. Each test
 * inserts log entries, shows the window and runs a search before acting, because print, export and
 * save all work on that search's result set, module_->cdsPesq. Failures are checked through
 * messages_, which records each message box shown, by its count, caption and text, and by looking
 * for files left in the target folder. The last test passes one ten-megabyte entry through the
 * detail memo, the XML export and the paginated report. packetLogText undoes the export's XML
 * escapes so that its output can be compared byte for byte.
 */
#include "MainWindowFixture.h"

#include "Principal_Log/CsvCommand.h"
#include "Principal_Log/GridCommands.h"
#include "Principal_Log/LogReport.h"
#include "Principal_Log/ResultSetPipeline.h"
#include "firebird/ParamStatement.h"
#include "firebird/Transaction.h"
#include "os/Os.h"
#include "report/ReportPages.h"
#include "text/Windows1252.h"
#include "widgets/ResultSetModel.h"

#include "DiskFault.h"
#include "TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

// Print and export of the last search.
namespace {

using windowtest::MainWindow;
using windowtest::ModalWatcher;

// ModalWatcher records whether any modal window opened while it lived, so the print button must
// open nothing both before a search and after one that found no rows.
TEST_F(MainWindow, PrintDoesNothingWithoutRows) {
    show();
    {
        ModalWatcher watcher;
        ui().BitBtn3->click();  // before any search
        QApplication::processEvents();
        EXPECT_FALSE(watcher.opened);
    }
    // No inserted entry has the user NINGUEM, so this search succeeds with zero rows and print
    // must stay silent without raising a message either.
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
    // Selecting the second row before printing shows that print moves the result back to row 0,
    // whose memo text is "um".
    ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(1, 0));
    ui().edData1->setText("01/03/2014");  // typed after the search
    ModalWatcher watcher;
    ui().BitBtn3->click();
    EXPECT_TRUE(watcher.opened);
    const auto& c = window_->lastReportCaptions();
    // The captions take the fields as they read at print time, not at search time, and an
    // untouched masked field keeps its mask blanks, as the empty end date after "à" shows.
    EXPECT_EQ(c.data, "Data: 01/03/2014 à   /  /    ");
    EXPECT_EQ(c.hora, "Hora:   :   à   :  ");
    EXPECT_EQ(c.usuario, "Usuário: ANA");
    EXPECT_EQ(c.acao, "Ação: ");
    EXPECT_EQ(c.tabela, "Tabela: ");
    EXPECT_EQ(c.conteudo, "Conteúdo: ");
    EXPECT_EQ(module_->cdsPesq.currentRow(), 0u);
    EXPECT_EQ(ui().DBMemo1->toPlainText(), "um");
}

TEST_F(MainWindow, ExportWritesTheLastSearchBesideTheExecutable) {
    const std::string xml = exeDir_.file("Log.xml");
    testsupport::writeFile(xml, "previous export");
    show();
    // No search has run yet, so there is no result to write and the earlier Log.xml must keep its
    // contents.
    ui().BitBtn4->click();  // before any search: the old file stays
    EXPECT_EQ(testsupport::readFile(xml), "previous export");

    // The stored user has a single apostrophe, as the expected USUARIO attribute shows. The log
    // text carries the characters that the export must escape.
    insert("D''AVILA", "MSG", "", "A&B <x> C:\\DIR");
    ui().cbAcao->setEditText("MSG");
    search();
    ui().BitBtn4->click();
    const std::string packet = testsupport::readFile(xml);
    EXPECT_EQ(
        packet.rfind("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">", 0),
        0u);
    EXPECT_NE(packet.find("USUARIO=\"D&apos;AVILA\""), std::string::npos);
    // The backslash is written as the numeric reference &#092;, next to the named entities for &,
    // < and >.
    EXPECT_NE(packet.find("LOG=\"A&amp;B &lt;x&gt; C:&#092;DIR\""), std::string::npos);
    EXPECT_NE(
        packet.find("<PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" UNIQUE_KEY=\"1\" LCID=\"0\"/>"),
        std::string::npos);

    // A second search replaces it with only its own rows.
    ui().cbAcao->setEditText("NADA");
    search();
    ui().BitBtn4->click();
    // A search with no matches still rewrites the file, leaving an empty ROWDATA element rather
    // than the earlier rows.
    EXPECT_NE(testsupport::readFile(xml).find("<ROWDATA></ROWDATA>"), std::string::npos);
}

TEST_F(MainWindow, ExportThatCannotWriteSaysSoAndKeepsThePreviousFile) {
    insert("ANA", "MSG", "", "x");
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    const std::string xml = exeDir_.file("Log.xml");
    // A directory with the export's file name makes opening that name for writing fail with the
    // system's reason.
    ASSERT_EQ(::mkdir(xml.c_str(), 0755), 0);  // the name is taken by a directory
    ui().BitBtn4->click();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_EQ(messages_.messages[0].text.toStdString(),
              "Cannot create file \"" + xml + "\". Is a directory.");
    EXPECT_TRUE(std::filesystem::is_directory(xml));
    // rfind(".tmp", 0) is a prefix test, so any leftover name starting with .tmp fails the test.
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
    // Each kind of fault gets a fresh FaultyDirectory holding an earlier Log.xml, and the export
    // is redirected into it by moving the executable directory.
    for (const auto fault : {testsupport::DiskFault::NotWritable, testsupport::DiskFault::Full,
                             testsupport::DiskFault::DirectoryInTheWay}) {
        SCOPED_TRACE(testsupport::toString(fault));
        testsupport::FaultyDirectory dir(fault, "Log.xml", "previous export");
        os::setExecutableDirectoryForTesting(dir.path());
        messages_.messages.clear();
        // The fault is armed only around the click, so setting up the directory and checking it
        // afterwards are not affected by it.
        dir.arm();
        ui().BitBtn4->click();
        dir.disarm();
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0].caption, "Tracora");
        EXPECT_EQ(messages_.messages[0].text.toStdString(),
                  "Cannot create file \"" + dir.file() + "\". " + dir.reason() + ".");
        EXPECT_TRUE(dir.previousIntact());
        // strayFiles must be empty, so a failed export leaves nothing behind in the directory
        // besides the earlier file.
        EXPECT_EQ(dir.strayFiles(), std::vector<std::string>{});
    }
}

// How each field is written is CsvExport's, tested on its own; here the
// command: its shortcut and menu, the grid's order, the name and a failure.
TEST_F(MainWindow, SaveAsCsvWritesTheWholeResultInTheGridsOrder) {
    // The tables B, A and C make a sort by table give an order that differs from insertion. The
    // second text needs CSV quoting, and the third holds a Windows-1252 byte that must come out as
    // "três".
    entry("ANA", "MSG", "B", "um", "2014-03-01", "08:00:00");
    entry("BIA", "MSG", "A", "dois;\"x\"", "2014-03-02", "09:15:30");
    entry("CAU", "MSG", "C", "tr\xEAs", "2014-03-03", "10:00:00");
    show();
    auto* command = window_->findChild<CsvCommand*>();
    ASSERT_NE(command, nullptr);
    QAction* save = command->action();
    EXPECT_EQ(save->text(), "Salvar como CSV...");
    EXPECT_TRUE(window_->gridCommands()->gridMenu()->actions().contains(save));
    int asked = 0;
    QString answer = QString::fromStdString(exeDir_.file("saida"));
    // askFileName is replaced so that no dialog opens. asked counts the calls, and an empty answer
    // acts as a cancelled dialog.
    command->askFileName = [&] {
        ++asked;
        return answer;
    };
    QTableView* grid = ui().DBGrid1;
    auto saveKey = [&] {
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    };

    // Before any search the action is disabled, so the shortcut must not even ask for a name.
    saveKey();  // before any search
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(asked, 0);

    ui().cbAcao->setEditText("MSG");
    search();
    EXPECT_TRUE(save->isEnabled());
    // Sorting column 3 descending orders the rows C, B, A. The expected file follows that order,
    // not the result set's row order 0, 1, 2.
    grid->sortByColumn(3, Qt::DescendingOrder);         // by table: C, B, A
    grid->setCurrentIndex(grid->model()->index(1, 0));  // one selected: all are saved
    const auto& set = module_->cdsPesq;
    // ID is read as a float from the result set and printed as an integer, matching the ID column
    // written to the file.
    auto id = [&](std::size_t row) {
        return std::to_string(static_cast<long long>(set.floatValue(row, set.fieldIndex("ID"))));
    };
    saveKey();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
    // The name "saida" had no extension, so ".csv" is added. The rows use semicolons, CRLF line
    // ends and dd/MM/yyyy dates. A field with ; or " is enclosed in quotes with its quotes
    // doubled.
    EXPECT_EQ(testsupport::readFile(exeDir_.file("saida.csv")),
              "\xEF\xBB\xBFID;DATA;HORA;USUARIO;ACAO;TABELA;LOG\r\n" + id(2) +
                  ";03/03/2014;10:00:00;CAU;MSG;C;três\r\n" + id(0) +
                  ";01/03/2014;08:00:00;ANA;MSG;B;um\r\n" + id(1) +
                  ";02/03/2014;09:15:30;BIA;MSG;A;\"dois;\"\"x\"\"\"\r\n");

    // A name with an extension is kept; cancelling the dialog writes nothing.
    answer = QString::fromStdString(exeDir_.file("saida.txt"));
    save->trigger();
    EXPECT_TRUE(std::filesystem::exists(exeDir_.file("saida.txt")));
    answer.clear();
    save->trigger();
    // That makes three calls: the shortcut once and the two triggers. The cancelled one wrote
    // nothing and raised no message.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(messages_.messages.empty());

    // A file that cannot be written: the system's reason, the previous file kept.
    const std::string taken = exeDir_.file("pasta.csv");
    ASSERT_EQ(::mkdir(taken.c_str(), 0755), 0);
    answer = QString::fromStdString(taken);
    save->trigger();
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Tracora");
    EXPECT_EQ(messages_.messages[0].text.toStdString(),
              "Não foi possível gravar o arquivo \"" + taken + "\": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    for (const auto& e : std::filesystem::directory_iterator(exeDir_.path())) {
        EXPECT_EQ(e.path().filename().string().rfind(".tmp", 0), std::string::npos)
            << "temporary file left: " << e.path();
    }

    // A result without entries: nothing to save.
    ui().cbAcao->setEditText("NADA");
    search();
    EXPECT_FALSE(save->isEnabled());
    save->trigger();
    saveKey();
    command->save();
    // asked stays at 4, the count from the earlier trigger on pasta.csv. On an empty result, the
    // trigger, the shortcut and a direct call to save() all return without asking.
    EXPECT_EQ(asked, 4);
}

// The text of a LOG attribute of an XML packet, escapes undone.
std::string packetLogText(const std::string& packet) {
    // The leading space keeps the search from matching an attribute whose name merely ends in LOG.
    // 6 is the length of the searched text, and an absent attribute gives an empty string.
    const auto begin = packet.find(" LOG=\"");
    if (begin == std::string::npos)
        return {};
    // Quotes inside the value are escaped, so the next raw quote ends the attribute.
    const auto end = packet.find('"', begin + 6);
    std::string text;
    for (std::size_t i = begin + 6; i < end; ++i) {
        if (packet[i] != '&') {
            text += packet[i];
            continue;
        }
        const auto semi = packet.find(';', i);
        const std::string entity = packet.substr(i, semi - i + 1);
        // For "&#092;", substr(2) is "092;"; stoi stops at the ';' and gives 92, which is appended
        // as one char.
        if (entity.rfind("&#", 0) == 0)
            text += static_cast<char>(std::stoi(entity.substr(2)));
        else
            text += entity == "&lt;"     ? '<'
                    : entity == "&gt;"   ? '>'
                    : entity == "&amp;"  ? '&'
                    : entity == "&apos;" ? '\''
                                         : '"';
        // Jumping to the ';' lets the loop's ++i resume just after the entity.
        i = semi;
    }
    return text;
}

TEST_F(MainWindow, ATenMegabyteTextIsShownPrintedAndExportedWhole) {
    std::string text;
    // Each line carries characters that need XML escaping, a tab, CRLF, Windows-1252 bytes and
    // line % 300 padding, so lines vary in length until the text passes 10 MiB.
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
        // The text is bound as a parameter because a literal of this size would be longer than the
        // server takes.
        insert.setText("L", text);
        insert.execute();
        tr.commit();
    }
    show();
    ui().cbUsers->setEditText("ANA");
    search();
    ASSERT_EQ(count(), "-> 1 registro(s) encontrado(s)");
    ASSERT_EQ(module_->cdsPesq.text(0, module_->cdsPesq.fieldIndex("LOG")), text);

    // Shown: the memo holds every character (it keeps line ends as LF).
    QString shown = text::fromWindows1252(text);
    // The memo keeps line ends as LF, so the expected text drops every \r.
    shown.remove(u'\r');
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
    // The memo's text items are told apart from the others by font and by x position, which is the
    // page's left margin plus the memo box's left edge, within 1e-9.
    const double memoLeft = pages.layout().definition().page.marginLeft + memo->box.left;
    QString printed;
    for (int p = 0; p < pages.pageCount(); ++p) {
        for (const report::TextItem& item : pages.page(p).texts) {
            if (item.font == memo->font && std::fabs(item.pos.x() - memoLeft) < 1e-9)
                printed += item.text;
        }
    }
    QString expected = text::fromWindows1252(text);
    // The report joins the memo's lines without breaks and prints tabs as spaces, so the expected
    // text drops \r and \n and turns \t into ' '.
    expected.remove(u'\r').remove(u'\n').replace(u'\t', u' ');
    // More than 100 pages shows that the memo is carried over from page to page rather than cut
    // off.
    EXPECT_GT(pages.pageCount(), 100);
    EXPECT_EQ(printed.size(), expected.size());
    EXPECT_TRUE(printed == expected);

    // Marked: only in and near the part shown, again as it scrolls.
    ui().edConteudo->setText(QStringLiteral("ação"));
    search();
    // Every highlight must be the searched word, at least one must start within [from, to), and
    // there must be fewer than 2000 even though nearly every line holds the word.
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
    // After scrolling to the bottom, the highlights must have followed to the last 4096 characters
    // of the document.
    bar->setValue(bar->maximum());
    const int end = ui().DBMemo1->document()->characterCount();
    near(end - 4096, end);
}

}  // namespace
