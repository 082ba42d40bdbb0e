/*
 * Tests RowCopy, which turns chosen rows of a log result set into clipboard text and an HTML
 * table. logSet builds an in-memory result set from Entry values, and each test wraps it in a
 * RowCopy, adds row indexes with add, then compares text() and html(). The first test checks how
 * single fields are written: tab-separated, with quoting, for text, and escaped, with <br> breaks,
 * for HTML. The second checks that rows follow the order of the add calls, inside the full HTML
 * document.
 */
#include "Principal_Log/RowCopy.h"
#include "dataset/ResultSet.h"
#include "dataset/Values.h"

#include "LogFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


// One entry of the log, as the clipboard's text and HTML take it.
struct Entry {
    firebird::CivilDate date;
    dataset::TimeValue time;
    const char* action;
    const char* table;  // nullptr: no table
    const char* user;
    std::string text;  // Windows-1252
};

// Opens set on one row per entry, with ids counting from 1 and the user ahead of the action. The
// expected text puts the action, table and user in that order, so the copy's column order belongs
// to RowCopy, not to the store. Returns the same set.
dataset::ResultSet& logSet(dataset::ResultSet& set, const std::vector<Entry>& entries) {
    dataset::RowStore rows(testsupport::logFields());
    double id = 1;
    for (const Entry& e : entries) {
        // A null Value leaves the table out; the second case shows it copied as an empty text
        // column and an empty cell.
        dataset::Value table = nullptr;
        if (e.table != nullptr)
            table = std::string_view(e.table);
        dataset::appendRow(rows, {id++, e.date, e.time, std::string_view(e.user),
                                  std::string_view(e.action), table, std::string_view(e.text)});
    }
    // rows is moved into the set and is not used after this.
    set.open(std::move(rows));
    return set;
}

TEST(RowCopy, WritesEachFieldAsSpreadsheetsAndWordProcessorsReadIt) {
    struct Case {
        Entry entry;
        QString text;
        QString row;
    };
    // Each case holds one entry, its whole expected text line, and the table row its HTML must
    // contain. A field with a tab, a line break or a quote is wrapped in quotes with inner quotes
    // doubled: line "q" becomes "line ""q""".
    const std::vector<Case> cases = {
        {{{2014, 3, 1}, {8, 0, 0, 0}, "MSG", "CLIENTES", "ANA", "um"},
         "01/03/2014\t08:00:00\tMSG\tCLIENTES\tANA\tum\n",
         "<tr><td>01/03/2014</td><td>08:00:00</td><td>MSG</td><td>CLIENTES</td><td>ANA</td>"
         "<td>um</td></tr>\n"},
        // No table; a tab, a line break and quotes put the field in quotes.
        {{{2014, 3, 2}, {9, 15, 30, 0}, "EXCLUIU", nullptr, "BIA", "tab\there\r\nline \"q\""},
         "02/03/2014\t09:15:30\tEXCLUIU\t\tBIA\t\"tab\there\r\nline \"\"q\"\"\"\n",
         "<tr><td>02/03/2014</td><td>09:15:30</td><td>EXCLUIU</td><td></td><td>BIA</td>"
         "<td>tab\there<br>line &quot;q&quot;</td></tr>\n"},
        // Markup is text; the bytes are Windows-1252.
        {{{2014, 3, 2}, {10, 0, 0, 0}, "INCLUIU", "PEDIDOS", "ANA", "<b>&</b> a\xE7\xE3o"},
         QStringLiteral("02/03/2014\t10:00:00\tINCLUIU\tPEDIDOS\tANA\t<b>&</b> ação\n"),
         QStringLiteral(
             "<tr><td>02/03/2014</td><td>10:00:00</td><td>INCLUIU</td>"
             "<td>PEDIDOS</td><td>ANA</td><td>&lt;b&gt;&amp;&lt;/b&gt; ação</td></tr>\n")},
        // A lone CR or LF is a line break too; CR LF is one.
        {{{2014, 3, 2}, {10, 0, 0, 0}, "MSG", "T", "ANA", "a\rb\nc\r\n"},
         "02/03/2014\t10:00:00\tMSG\tT\tANA\t\"a\rb\nc\r\n\"\n",
         "<tr><td>02/03/2014</td><td>10:00:00</td><td>MSG</td><td>T</td><td>ANA</td>"
         "<td>a<br>b<br>c<br></td></tr>\n"},
        {{{2014, 3, 2}, {10, 0, 0, 0}, "MSG", "T", "ANA", "\""},
         "02/03/2014\t10:00:00\tMSG\tT\tANA\t\"\"\"\"\n",
         "<tr><td>02/03/2014</td><td>10:00:00</td><td>MSG</td><td>T</td><td>ANA</td>"
         "<td>&quot;</td></tr>\n"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the entry's text.
        SCOPED_TRACE(c.entry.text);
        dataset::ResultSet set;
        logSet(set, {c.entry});
        RowCopy copy(set);
        // Row 0 is the only row of the set.
        copy.add(0);
        EXPECT_EQ(copy.text(), c.text);
        EXPECT_TRUE(copy.html().contains(c.row)) << copy.html().toStdString();
    }
}

TEST(RowCopy, TakesTheRowsInTheOrderGivenIntoOneDocument) {
    dataset::ResultSet set;
    logSet(set, {{{2014, 3, 1}, {8, 0, 0, 0}, "MSG", "A", "ANA", "um"},
                 {{2014, 3, 1}, {9, 0, 0, 0}, "MSG", "B", "BIA", "dois"},
                 {{2014, 3, 1}, {10, 0, 0, 0}, "MSG", "C", "CAU", "tres"}});
    RowCopy copy(set);
    // Rows 2 then 0: the output follows this order, not the set's, and leaves row 1 out.
    copy.add(2);
    copy.add(0);
    EXPECT_EQ(copy.text(),
              "01/03/2014\t10:00:00\tMSG\tC\tCAU\ttres\n"
              "01/03/2014\t08:00:00\tMSG\tA\tANA\tum\n");
    // The whole document: a head declaring UTF-8, a bordered table with no cell spacing, and one
    // newline-ended line per row.
    EXPECT_EQ(copy.html(),
              "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
              "charset=utf-8\"></head><body><table border=\"1\" cellspacing=\"0\">\n"
              "<tr><td>01/03/2014</td><td>10:00:00</td><td>MSG</td><td>C</td><td>CAU</td>"
              "<td>tres</td></tr>\n"
              "<tr><td>01/03/2014</td><td>08:00:00</td><td>MSG</td><td>A</td><td>ANA</td>"
              "<td>um</td></tr>\n"
              "</table></body></html>\n");
}

}  // namespace
