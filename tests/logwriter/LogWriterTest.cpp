/*
 * Tests the log writer program against a log that the viewer's own data module provisions on the
 * test server. The fixture points the executable directory at a temporary folder, writes an ini
 * there naming the server and a second folder for the database, and creates the module, which must
 * connect without raising any message. Each test closes the module's connection, writes through
 * LogWriter or runLogWriter, then reopens it and reads back through the viewer's search dataset or
 * a direct statement.
 */
#include "CommandLine.h"
#include "LogWriter.h"
#include "SyntheticLog.h"

#include "Dados_Log/Dados_Log.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "ini/IniFile.h"
#include "os/Os.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using logwriter::LogEntry;

// A log provisioned by the viewer's own data module, on the test server.
class LogWriterTest : public ::testing::Test {
  protected:
    // The ini is written and the alert sound replaced by a no-op before the module is created, so
    // creation runs without sound and with these settings.
    void SetUp() override {
        REQUIRE_TEST_SERVER();
        os::setExecutableDirectoryForTesting(exeDir_.path());
        os::setAlertSoundHandler([] {});
        ini::IniFile ini(exeDir_.file("system.ini"));
        ini.writeString("SYSTEM", "Servidor", *testsupport::testServer());
        ini.writeString("SYSTEM", "Caminho", dbDir_.path());
        module_.reset(TdmLog::Create());
        // A healthy setup raises no message, so any message caught during creation is reported as
        // a failure.
        for (const auto& m : messages_.messages)
            ADD_FAILURE() << m.text.toStdString();
        ASSERT_TRUE(module_->BDLog.connected());
    }
    // Undoes SetUp in reverse order: the module goes first, while the directory and handler it was
    // created with are still in place.
    void TearDown() override {
        module_.reset();
        os::setAlertSoundHandler({});
        os::setExecutableDirectoryForTesting({});
    }

    // The entries a search of the viewer finds, as its result set holds them.
    std::vector<LogEntry> search(const std::string& where) {
        // The caller's condition is pasted in as is, so any literal in it must carry its own
        // quotes; ORDER BY ID makes the result's order the order of writing.
        dmLog->sqlPesq.setCommandText("SELECT * FROM LOG WHERE " + where + " ORDER BY ID");
        dmLog->dspPesq.open(dmLog->cdsPesq);
        const auto& rs = dmLog->cdsPesq;
        // Columns are looked up by name once, so the loop does not depend on their position in
        // SELECT *.
        const int usuario = rs.fieldIndex("USUARIO"), acao = rs.fieldIndex("ACAO"),
                  tabela = rs.fieldIndex("TABELA"), log = rs.fieldIndex("LOG");
        std::vector<LogEntry> found;
        for (std::size_t row = 0; row < rs.recordCount(); ++row) {
            // A null TABELA becomes nullopt, so an entry written without a table compares equal to
            // what is read back.
            found.push_back({std::string(rs.text(row, usuario)), std::string(rs.text(row, acao)),
                             rs.isNull(row, tabela)
                                 ? std::nullopt
                                 : std::optional<std::string>(rs.text(row, tabela)),
                             std::string(rs.text(row, log))});
        }
        return found;
    }

    testsupport::TempDir exeDir_;
    testsupport::TempDir dbDir_;
    testsupport::MessageCatcher messages_;
    std::unique_ptr<TdmLog> module_;
};

TEST_F(LogWriterTest, EntriesReadBackThroughTheViewersSearchExactly) {
    // The writer and the viewer use the same INSERT text.
    EXPECT_EQ(module_->sqlLog.commandText(), logwriter::kInsertText);

    // Cases at the edges: 8-bit bytes and CRLF, a user of 30 and a table of 31 characters, an
    // empty log, quotes and semicolons, and a text of 100000 bytes.
    std::vector<LogEntry> written = {
        {"JOS\xC9.ANT\xD4NIO", "ENTROU", std::nullopt,
         "Entrada no m\xF3"
         "dulo\r\nEsta\xE7\xE3o 3"},
        {std::string(30, 'U'), "EXECUTOU", std::string(31, 'T'), ""},
        {"ANA", "ALTEROU", "CLIENTES", "\x80\x9F\xA0\xFF aspas ' e \" e ; fim"},
        {"ANA", "SQL", "PEDIDOS", std::string(100000, '\xE7') + "\r\n"},
    };
    // Seed 3, 300 entries, a long text every 40th; these are appended after the four written by
    // hand, so 304 in all.
    logwriter::SyntheticLog synthetic(3, 300, 40);
    for (int i = 0; i < 300; ++i)
        written.push_back(synthetic.next().entry);

    module_->BDLog.close();  // the writer is another program: the viewer is not attached
    {
        // The writer's scope ends before the module reopens.
        logwriter::LogWriter writer(logwriter::logConnection(), 64);
        for (const auto& e : written)
            writer.write(e);
        // Committed before counting.
        writer.commit();
        EXPECT_EQ(writer.countEntries(), static_cast<std::int64_t>(written.size()));
    }
    module_->BDLog.open();

    const auto found = search("ID > 0");
    // Asserted rather than expected, so that found[i] below stays in range.
    ASSERT_EQ(found.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(found[i], written[i]) << "entry " << i + 1;

    // A search with an 8-bit literal finds the 8-bit entries; the triggers
    // registered the user of each ENTROU.
    const auto jose = search("USUARIO = 'JOS\xC9.ANT\xD4NIO'");
    // Asserted first, so that jose[0] exists.
    ASSERT_FALSE(jose.empty());
    EXPECT_EQ(jose[0], written[0]);
    // Exactly one USERS row for this user must exist after the writes.
    module_->sqlAux.setCommandText(
        "SELECT COUNT(*) FROM USERS WHERE USUARIO = 'JOS\xC9.ANT\xD4NIO'");
    module_->sqlAux.open();
    EXPECT_EQ(module_->sqlAux.fieldAsText(0), "1");
    module_->sqlAux.close();
}

// Builds a C-style argv for runLogWriter: the program name goes first, each pointer points into a
// string of args, which outlives the call, and a final nullptr ends the array without being
// counted in argc.
int run(std::vector<std::string> args) {
    args.insert(args.begin(), "tracora-logwriter");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return runLogWriter(static_cast<int>(args.size()), argv.data());
}

TEST_F(LogWriterTest, CommandLineTakesUtf8AndWritesWindows1252) {
    module_->BDLog.close();
    const std::string ini = exeDir_.path();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit codes as these cases use them: 0 written, 2 for a line refused before any write, 1 when
    // the server refuses.
    const Case cases[] = {
        {{"--ini", ini, "entry", "CONCEIÇÃO", "INCLUIU", "NOTAS_FISCAIS",
          "Nota nº 12 – ação\r\nfim"},
         0},
        {{"entry", "ANA", "SAIU", "-", "Saída €"}, 0},
        // Refused: no Windows-1252 for these characters, or a malformed line.
        {{"entry", "ANA", "MSG", "-", "日本"}, 2},
        {{"entry", "ANA", "MSG", "-"}, 2},
        {{"synthetic"}, 2},
        {{"synthetic", "x10"}, 2},
        {{"synthetic", "10", "--spread-days", "-1"}, 2},
        // The server refuses an action longer than its column.
        {{"entry", "ANA", "EXECUTOU1", "-", "x"}, 1},
        // The log already holds entries: nothing is written.
        {{"--ini", ini, "synthetic", "50", "--if-empty"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.args), c.exitCode) << c.args.back();
    os::setExecutableDirectoryForTesting(exeDir_.path());

    module_->BDLog.open();
    // Only the two accepted entries are present: no refused run wrote anything, and the --if-empty
    // run found these two already there.
    const std::vector<LogEntry> expected = {
        {"CONCEI\xC7\xC3O", "INCLUIU", "NOTAS_FISCAIS", "Nota n\xBA 12 \x96 a\xE7\xE3o\r\nfim"},
        {"ANA", "SAIU", std::nullopt,
         "Sa\xED"
         "da \x80"},
    };
    EXPECT_EQ(search("ID > 0"), expected);

    // No spread: the entries keep the server's stamp of today.
    module_->BDLog.close();
    // 2 entries before plus 20 new ones gives the 22 checked below, and all of them must carry
    // today's date.
    EXPECT_EQ(run({"synthetic", "20", "--seed", "5", "--long-every", "0", "--spread-days", "0"}),
              0);
    module_->BDLog.open();
    EXPECT_EQ(search("ID > 0").size(), 22u);
    module_->sqlAux.setCommandText("SELECT COUNT(*) FROM LOG WHERE DATA = CURRENT_DATE");
    module_->sqlAux.open();
    EXPECT_EQ(module_->sqlAux.fieldAsText(0), "22");
    module_->sqlAux.close();
}

// One row of the log as the server holds it after the writer dated it.
struct DatedRow {
    int daysAgo;
    // Days before the current date, so 1 means yesterday.
    int weekday;  // 0 Sunday .. 6 Saturday, as EXTRACT gives it
    // Seconds since midnight; the CAST keeps only the whole seconds.
    int second;
    std::string usuario, acao, tabela, log;

    // The defaulted comparison lets two runs be compared row by row.
    bool operator==(const DatedRow&) const = default;
};

std::vector<DatedRow> datedRows() {
    // Opens its own attachment and transaction, apart from the module; the statement's scope ends
    // before the commit.
    auto db = firebird::Attachment::attach(logwriter::logConnection());
    auto tr = firebird::Transaction::start(db);
    std::vector<DatedRow> rows;
    {
        auto st = firebird::Statement::prepare(
            db, tr,
            "SELECT CURRENT_DATE - DATA, EXTRACT(WEEKDAY FROM DATA), "
            "EXTRACT(HOUR FROM HORA) * 3600 + EXTRACT(MINUTE FROM HORA) * 60 + "
            "CAST(EXTRACT(SECOND FROM HORA) AS INTEGER), USUARIO, ACAO, TABELA, LOG "
            "FROM LOG ORDER BY ID");
        st.execute();
        while (st.fetch())
            rows.push_back({static_cast<int>(st.integerValue(0)),
                            static_cast<int>(st.integerValue(1)),
                            static_cast<int>(st.integerValue(2)), st.asText(3), st.asText(4),
                            st.asText(5), st.blobValue(6)});
    }
    tr.commit();
    return rows;
}

TEST_F(LogWriterTest, SyntheticEntriesSpreadOverTheLastNinetyDaysLikeAWorkingLog) {
    module_->BDLog.close();
    // No long texts, so only the dating is checked.
    ASSERT_EQ(run({"synthetic", "3000", "--seed", "4", "--long-every", "0"}), 0);
    const auto rows = datedRows();
    ASSERT_EQ(rows.size(), 3000u);

    std::set<int> days;
    std::set<std::pair<int, std::string>> seen;  // (day, user) with an entry before
    std::size_t office = 0, night = 0, weekend = 0, morning = 0, lunch = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        // Every entry falls from yesterday back to 90 days ago, never today.
        ASSERT_GE(r.daysAgo, 1) << i;
        ASSERT_LE(r.daysAgo, 90) << i;
        days.insert(r.daysAgo);
        // IDs in time order: a later entry is never older.
        if (i > 0) {
            const auto& p = rows[i - 1];
            // Rows are in ID order, so a later row has a smaller daysAgo, or the same day and a
            // second no earlier.
            ASSERT_TRUE(r.daysAgo < p.daysAgo || (r.daysAgo == p.daysAgo && r.second >= p.second))
                << "entry " << i + 1;
        }
        // insert reports true only for the first entry of a (day, user) pair, and that entry must
        // be a login.
        if (seen.insert({r.daysAgo, r.usuario}).second) {
            EXPECT_EQ(r.acao, "ENTROU") << "first entry of " << r.usuario << ", entry " << i + 1;
        }
        const bool weekday = r.weekday >= 1 && r.weekday <= 5;
        weekend += !weekday;
        office += weekday && r.second >= 8 * 3600 && r.second < 18 * 3600;
        night += r.second < 7 * 3600 || r.second >= 19 * 3600;
        morning += weekday && r.second >= 9 * 3600 && r.second < 12 * 3600;
        lunch += weekday && r.second >= 12 * 3600 && r.second < 14 * 3600;
    }
    // At least 60 of the 90 days hold an entry.
    EXPECT_GE(days.size(), 60u);
    // With 3000 rows, more than 2400 must fall on a weekday between 08:00 and 18:00.
    EXPECT_GT(office, rows.size() * 8 / 10);
    EXPECT_GT(night, 0u);
    EXPECT_LT(night, rows.size() / 10);
    EXPECT_GT(weekend, 0u);
    EXPECT_LT(weekend, rows.size() / 10);
    // Compares rates per hour: two lunch hours against three morning hours. With a morning count
    // of 900, the lunch count must stay under 600; the divisions are integer.
    EXPECT_LT(lunch / 2, morning / 3) << "no dip at lunch";

    // The same seed again writes the same entries on the same days and times.
    ASSERT_EQ(run({"synthetic", "3000", "--seed", "4", "--long-every", "0"}), 0);
    const auto twice = datedRows();
    // The second run appends, so its entries are rows 3000 to 5999, each equal to the first run's
    // entry at the same place.
    ASSERT_EQ(twice.size(), 6000u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(twice[3000 + i], rows[i]) << "entry " << i + 1;
}

}  // namespace
