/*
 * Tests saveCsv and exportXmlPacket on result sets built in the log's seven fields. The CSV is
 * compared byte for byte with the expected output: a UTF-8 mark, the header, semicolons, quoting,
 * CR LF, and Windows-1252 texts turned into UTF-8. The same file is then read back by Python's csv
 * module. Other tests cover the progress callback's steps, texts of several hundred KiB,
 * cancellation, and disk faults. Each of those must leave the previous file intact and no other
 * file behind. The XML export is cancelled from a second thread through an atomic flag.
 */
#include "Principal_Log/CsvExport.h"
#include "Principal_Log/XmlExport.h"
#include "dataset/ResultSet.h"
#include "dataset/Values.h"

#include "DiskFault.h"
#include "LogFields.h"
#include "Process.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Entry = std::array<dataset::Value, 7>;

// Each Entry's seven values go into the row in the order of testsupport::logFields().
void open(dataset::ResultSet& set, const std::vector<Entry>& entries) {
    dataset::RowStore rows(testsupport::logFields());
    for (const Entry& e : entries)
        dataset::appendRow(rows, {e[0], e[1], e[2], e[3], e[4], e[5], e[6]});
    set.open(std::move(rows));
}

// The file's rows as spreadsheets read them: Python's csv module, strict
// about quotes and without its limit on a field's size, on the file opened
// as UTF-8 with its mark.
std::vector<QStringList> readBack(const std::string& path) {
    // Python's output is written to a JSON file beside the CSV and parsed here.
    const std::string json = path + ".json";
    const int code =
        testsupport::Process(
            {.args = {"python3", "-c",
                      "import csv, json, sys\n"
                      "csv.field_size_limit(sys.maxsize)\n"
                      "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                      "    json.dump(list(csv.reader(f, delimiter=';', strict=True)),"
                      " sys.stdout)\n",
                      path},
             .out = json})
            .wait();
    // A non-zero exit, such as the strict reader refusing a quote, fails the test here.
    EXPECT_EQ(code, 0) << "python3 could not read " << path;
    std::vector<QStringList> rows;
    const QByteArray bytes = QByteArray::fromStdString(testsupport::readFile(json));
    for (const QJsonValue row : QJsonDocument::fromJson(bytes).array()) {
        QStringList fields;
        for (const QJsonValue field : row.toArray())
            fields << field.toString();
        rows.push_back(fields);
    }
    return rows;
}

QStringList utf8Fields(const std::vector<std::string>& fields) {
    QStringList list;
    for (const std::string& f : fields)
        list << QString::fromStdString(f);
    return list;
}

// The UTF-8 byte-order mark, then the seven field names, ended by CR LF like every line.
const std::string kHead = "\xEF\xBB\xBFID;DATA;HORA;USUARIO;ACAO;TABELA;LOG\r\n";

TEST(CsvExport, WritesEveryFieldSoThatSpreadsheetsReadItBack) {
    struct Case {
        Entry entry;       // texts in Windows-1252
        std::string line;  // UTF-8, without its CR LF
        std::vector<std::string> fields;
    };
    using std::string_view;
    const std::vector<Case> cases = {
        {{7.0, firebird::CivilDate{2014, 3, 1}, dataset::TimeValue{8, 0, 0, 0}, string_view("ANA"),
          string_view("MSG"), string_view("CLIENTES"), string_view("um")},
         "7;01/03/2014;08:00:00;ANA;MSG;CLIENTES;um",
         {"7", "01/03/2014", "08:00:00", "ANA", "MSG", "CLIENTES", "um"}},
        // Quotes and semicolons put a field in quotes; a big ID keeps every digit.
        {{1234567890123.0, firebird::CivilDate{2014, 12, 31}, dataset::TimeValue{23, 59, 59, 0},
          string_view(";"), string_view("ALTEROU"), string_view("PEDIDOS"),
          string_view("pre\xE7o: \"10;00\"")},
         "1234567890123;31/12/2014;23:59:59;\";\";ALTEROU;PEDIDOS;\"preço: \"\"10;00\"\"\"",
         {"1234567890123", "31/12/2014", "23:59:59", ";", "ALTEROU", "PEDIDOS",
          "preço: \"10;00\""}},
        // Line breaks of every kind stay in the text.
        {{2.0, firebird::CivilDate{2014, 3, 2}, dataset::TimeValue{9, 15, 30, 0},
          string_view("BIA"), string_view("EXCLUIU"), string_view("T"),
          string_view("a\r\nb\rc\nd\"")},
         "2;02/03/2014;09:15:30;BIA;EXCLUIU;T;\"a\r\nb\rc\nd\"\"\"",
         {"2", "02/03/2014", "09:15:30", "BIA", "EXCLUIU", "T", "a\r\nb\rc\nd\""}},
        // 8-bit characters, the typographic quotes and an unassigned byte included.
        {{3.0, firebird::CivilDate{2014, 3, 2}, dataset::TimeValue{10, 0, 0, 0},
          string_view("JOS\xC9"), string_view("INCLUIU"), string_view("A\xC7\xC3O"),
          string_view("\x80 5,00 \x93"
                      "aspas\x94 \x81")},
         "3;02/03/2014;10:00:00;JOSÉ;INCLUIU;AÇÃO;€ 5,00 “aspas” \xC2\x81",
         {"3", "02/03/2014", "10:00:00", "JOSÉ", "INCLUIU", "AÇÃO", "€ 5,00 “aspas” \xC2\x81"}},
        // Null and empty fields are empty.
        {{4.0, nullptr, nullptr, string_view(""), string_view("MSG"), nullptr, nullptr},
         "4;;;;MSG;;",
         {"4", "", "", "", "MSG", "", ""}},
    };
    // Entries are stored in case order, so row i of the set is cases[i].
    std::vector<Entry> entries;
    for (const Case& c : cases)
        entries.push_back(c.entry);
    dataset::ResultSet set;
    open(set, entries);

    const testsupport::TempDir dir;
    const QStringList head{"ID", "DATA", "HORA", "USUARIO", "ACAO", "TABELA", "LOG"};
    struct Order {
        std::vector<std::size_t> rows;  // empty: the set's own
        std::vector<std::size_t> expected;
    };
    // One pass writes the set's own order. The other writes an explicit row list, which the file
    // must follow exactly: 3, 0, 4, 2, 1.
    for (const Order& order :
         {Order{{}, {0, 1, 2, 3, 4}}, Order{{3, 0, 4, 2, 1}, {3, 0, 4, 2, 1}}}) {
        SCOPED_TRACE(order.rows.size());
        const std::string path = dir.file("log.csv");
        // An empty row list picks the overload that writes every row in the set's order.
        const CsvSaveResult result =
            order.rows.empty() ? saveCsv(set, path) : saveCsv(set, order.rows, path);
        ASSERT_EQ(result.outcome, CsvOutcome::Saved) << result.failure;
        std::string expected = kHead;
        for (const std::size_t i : order.expected)
            expected += cases[i].line + "\r\n";
        EXPECT_EQ(testsupport::readFile(path), expected);

        const std::vector<QStringList> read = readBack(path);
        // The header plus one row for each of the five cases.
        ASSERT_EQ(read.size(), cases.size() + 1);
        EXPECT_EQ(read[0], head);
        for (std::size_t i = 0; i < order.expected.size(); ++i)
            EXPECT_EQ(read[i + 1], utf8Fields(cases[order.expected[i]].fields)) << "line " << i + 1;
    }
}

// Entries whose texts fill the file's pieces several times over.
void openLongEntries(dataset::ResultSet& set, std::size_t count, std::string& text) {
    text.clear();
    // Lines are added until the text reaches 700 KiB. Each line carries 8-bit bytes, quotes, a
    // semicolon and CR LF, so every kind of escaping repeats throughout.
    for (int line = 0; text.size() < 700 * 1024; ++line)
        text += "linha " + std::to_string(line) + ": a\xE7\xE3o \"x\";y\r\n";
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({static_cast<double>(i + 1), firebird::CivilDate{2014, 3, 1},
                           dataset::TimeValue{8, 0, 0, 0}, std::string_view("ANA"),
                           std::string_view("MSG"), nullptr, std::string_view(text)});
    }
    open(set, entries);
}

TEST(CsvExport, TellsItsProgressInStepsAndWritesLongTextsWhole) {
    std::string text;
    dataset::ResultSet set;
    openLongEntries(set, 5, text);
    const testsupport::TempDir dir;
    std::vector<std::size_t> told;
    const CsvProgress progress{[&](std::size_t written) {
                                   told.push_back(written);
                                   return true;
                               },
                               2};
    const CsvSaveResult result = saveCsv(set, dir.file("log.csv"), progress);
    ASSERT_EQ(result.outcome, CsvOutcome::Saved) << result.failure;
    // With five entries and a step of 2, progress is told at 0, 2 and 4 entries written, and not
    // at the end.
    EXPECT_EQ(told, (std::vector<std::size_t>{0, 2, 4}));
    const std::vector<QStringList> read = readBack(dir.file("log.csv"));
    ASSERT_EQ(read.size(), 6u);
    for (std::size_t i = 1; i < read.size(); ++i) {
        ASSERT_EQ(read[i].size(), 7);
        EXPECT_EQ(read[i][0], QString::number(i));
        // The 6th field must match the long text in full, not just a truncated part.
        EXPECT_TRUE(read[i][6] == QString::fromLatin1(text)) << "entry " << i;
    }
}

TEST(CsvExport, ACancelledOrFailedSaveKeepsThePreviousFileAndLeavesNothingBehind) {
    std::string text;
    dataset::ResultSet set;
    openLongEntries(set, 5, text);

    // Cancelled before the first entry and after some pieces were written.
    for (const std::size_t stopAt : {0u, 4u}) {
        SCOPED_TRACE(stopAt);
        const testsupport::TempDir dir;
        testsupport::writeFile(dir.file("log.csv"), "previous");
        const CsvSaveResult result = saveCsv(
            set, dir.file("log.csv"), {[&](std::size_t written) { return written < stopAt; }, 2});
        EXPECT_EQ(result.outcome, CsvOutcome::Cancelled);
        EXPECT_EQ(testsupport::readFile(dir.file("log.csv")), "previous");
        // The temporary file used for writing is gone too.
        EXPECT_EQ(testsupport::filesIn(dir.path()), std::vector<std::string>{"log.csv"});
    }

    for (const auto fault : {testsupport::DiskFault::NotWritable, testsupport::DiskFault::Full,
                             testsupport::DiskFault::DirectoryInTheWay}) {
        SCOPED_TRACE(testsupport::toString(fault));
        testsupport::FaultyDirectory dir(fault, "log.csv", "previous");
        // The fault is armed only around the save and disarmed before the checks, so the directory
        // can be inspected and cleaned.
        dir.arm();
        const CsvSaveResult result = saveCsv(set, dir.file());
        dir.disarm();
        EXPECT_EQ(result.outcome, CsvOutcome::Failed);
        // The result's failure text is the reason the fault gives.
        EXPECT_EQ(result.failure, dir.reason());
        EXPECT_TRUE(dir.previousIntact());
        EXPECT_EQ(dir.strayFiles(), std::vector<std::string>{});
    }

    const testsupport::TempDir dir;
    const CsvSaveResult missing = saveCsv(set, dir.file("missing/log.csv"));
    EXPECT_EQ(missing.outcome, CsvOutcome::Failed);
    // A missing parent directory fails with the system's text for ENOENT.
    EXPECT_EQ(missing.failure, std::strerror(ENOENT));
}

// The XML export is cancelled the same way, from the window's thread while it
// writes on another: before the first piece, and once pieces are on the disk.
TEST(XmlExport, ACancelledExportKeepsThePreviousFileAndLeavesNothingBehind) {
    std::string text;
    dataset::ResultSet set;
    openLongEntries(set, 60, text);
    for (const bool midway : {false, true}) {
        SCOPED_TRACE(midway ? "once pieces are written" : "before the first piece");
        const testsupport::TempDir dir;
        testsupport::writeFile(dir.file("Log.xml"), "previous");
        // In the first pass cancel is set before the export starts, so it must stop before its
        // first piece.
        std::atomic<bool> cancel{!midway};
        std::atomic<bool> exported{false};
        std::thread canceller([&] {
            // The temporary file beside the old one holds a piece.
            while (midway && !exported) {
                for (const std::string& name : testsupport::filesIn(dir.path())) {
                    // A file may vanish between the listing and its size, so errors go into an
                    // error_code instead of throwing.
                    std::error_code gone;
                    if (name != "Log.xml" && std::filesystem::file_size(dir.file(name), gone) > 0 &&
                        !gone)
                        cancel = true;
                }
                if (cancel)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const std::optional<std::string> failure =
            exportXmlPacket(set, dir.file("Log.xml"), &cancel);
        // This ends the canceller's loop if the export finished before it saw a piece.
        exported = true;
        canceller.join();
        // In the midway pass this confirms that the canceller did see a piece on disk before the
        // export ended.
        EXPECT_TRUE(cancel);
        // A cancelled export reports no failure.
        EXPECT_EQ(failure, std::nullopt);
        EXPECT_EQ(testsupport::readFile(dir.file("Log.xml")), "previous");
        EXPECT_EQ(testsupport::filesIn(dir.path()), std::vector<std::string>{"Log.xml"});
    }
}

}  // namespace
