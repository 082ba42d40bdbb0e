/*
 * Covers named parameters from the SQL rewrite through to the server. toPositionalParams turns
 * :name placeholders into question marks and lists their names. ParamStatement prepares such SQL
 * inside a caller's transaction and fills places by name or by index. BulkWriter runs one
 * statement and commits every N rows. Results are read back by committedRows on a connection of
 * its own, so only committed rows are seen and a SQL NULL is kept apart from an empty text.
 */
#include "firebird/BulkWriter.h"
#include "firebird/DatabaseError.h"
#include "firebird/NamedParams.h"
#include "firebird/ParamStatement.h"
#include "firebird/SqlConnection.h"
#include "firebird/SqlDataSet.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(NamedParams, PlaceholdersOutsideQuotesAndCommentsBecomeQuestionMarks) {
    struct Case {
        const char* sql;
        const char* positional;
        std::vector<std::string> names;
    };
    // Single-quoted text, double-quoted names and comments pass through unchanged. A doubled quote
    // stays inside its string, and a name may hold letters, digits, '_' and '$'. A bare '?' is
    // listed with an empty name.
    const Case cases[] = {
        {"INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) \r\nVALUES (:USUARIO, :ACAO, :TABELA, :LOG)",
         "INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) \r\nVALUES (?, ?, ?, ?)",
         {"USUARIO", "ACAO", "TABELA", "LOG"}},
        {"SELECT ':NAO', \"A:B\", 'it''s :X' FROM T WHERE A=:a_1$ AND B = ?",
         "SELECT ':NAO', \"A:B\", 'it''s :X' FROM T WHERE A=? AND B = ?",
         {"a_1$", ""}},
        {"UPDATE T SET A = :A -- :B\n, C = /* :C */ :A",
         "UPDATE T SET A = ? -- :B\n, C = /* :C */ ?",
         {"A", "A"}},
        // A colon that starts no name stays; an unclosed quote runs to the end.
        {"SELECT 1 :: 2, : X, :9 FROM T WHERE A = ':",
         "SELECT 1 :: 2, : X, :9 FROM T WHERE A = ':",
         {}},
    };
    for (const Case& c : cases) {
        const auto out = firebird::toPositionalParams(c.sql);
        EXPECT_EQ(out.sql, c.positional) << c.sql;
        EXPECT_EQ(out.names, c.names) << c.sql;
    }
}

class ParamStatementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_SERVER();
        db_.emplace();
        db_->createLogTable();
        testsupport::addAdminLogin(connection_.params(), db_->dsn());
        connection_.open();
    }

    struct Row {
        std::optional<std::string> usuario, acao, tabela, log;
        bool operator==(const Row&) const = default;
    };
    // Every row, read by a connection of its own, so only committed rows count.
    std::vector<Row> committedRows() {
        firebird::SqlConnection reader;
        // Copying the parameters gives the reader the same login and database but an attachment of
        // its own.
        reader.params() = connection_.params();
        reader.open();
        firebird::SqlDataSet q(reader, "SELECT USUARIO, ACAO, TABELA, LOG FROM LOG ORDER BY ID");
        q.open();
        std::vector<Row> rows;
        // Maps a SQL NULL to nullopt so that it is not confused with an empty text.
        auto value = [&](int column) -> std::optional<std::string> {
            if (q.statement().isNull(column))
                return std::nullopt;
            return q.fieldAsText(column);
        };
        for (; !q.eof(); q.next())
            rows.push_back({value(0), value(1), value(2), value(3)});
        q.close();
        return rows;
    }

    static constexpr const char* kInsert =
        "INSERT INTO LOG (ID, USUARIO, ACAO, TABELA, LOG) VALUES (:ID, :USUARIO, :ACAO, :TABELA, "
        ":LOG)";

    std::optional<testsupport::TestDatabase> db_;
    firebird::SqlConnection connection_;
};

TEST_F(ParamStatementTest, StringsAndTextBlobsArriveAsTheirBytes) {
    std::string everyByte;
    // Holds every byte value except zero, to check that none is changed on the way.
    for (int b = 1; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // Around the segment size, so a text of several segments is joined exactly.
    std::string segments;
    // Stops once the text is longer than two segments, so it spans at least three.
    for (int i = 0; segments.size() < 2 * firebird::ParamStatement::kSegmentSize + 1; ++i)
        segments += std::to_string(i) + "\xE7\xE3\r\n";
    // The rows cover an empty name, an empty log, a null column, a log of exactly one segment, one
    // at the inline text limit, and a row of all nulls.
    const std::vector<Row> rows = {
        {"JOS\xC9", "INCLUIU", "CLIENTES", "a\xE7\xE3o\r\nsegunda linha"},
        {"ANA", "SAIU", std::nullopt, ""},
        {"", "MSG", "T", everyByte},
        {"B", "ERRO", "T", std::string(firebird::ParamStatement::kSegmentSize, 'x')},
        {"C", "SQL", "T", segments},
        {"D", "MSG", "T", std::string(firebird::ParamStatement::kInlineTextLimit, '\xE9')},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };

    firebird::Transaction tr = firebird::Transaction::start(connection_.attachment());
    auto st = firebird::ParamStatement::prepare(connection_.attachment(), tr, kInsert);
    EXPECT_THAT(st.paramNames(), ElementsAre("ID", "USUARIO", "ACAO", "TABELA", "LOG"));
    // Names match without regard to case, and indexes count places from zero, so ID is 0 and
    // TABELA is 3.
    EXPECT_EQ(st.paramIndex("tabela"), 3);
    // An unknown name gives -1 rather than throwing.
    EXPECT_EQ(st.paramIndex("NADA"), -1);
    int id = 0;
    // Once as blobs of their own, once as texts the server makes blobs of.
    for (const bool asBlob : {true, false})
        for (const Row& r : rows) {
            // The server turns the text into the column's number.
            st.setString("ID", std::to_string(++id));
            const std::pair<const char*, const std::optional<std::string>*> texts[] = {
                {"USUARIO", &r.usuario}, {"ACAO", &r.acao}, {"TABELA", &r.tabela}};
            for (auto [name, value] : texts) {
                if (*value)
                    st.setString(name, **value);
                else
                    st.setNull(name);
            }
            if (r.log && asBlob)
                st.setTextBlob("log", *r.log);
            else if (r.log)
                st.setText("log", *r.log);
            else
                st.setNull("LOG");
            st.execute();
        }
    st = firebird::ParamStatement();
    tr.commit();
    std::vector<Row> twice = rows;
    twice.insert(twice.end(), rows.begin(), rows.end());
    // IDs run from 1 to 14 across both passes and rows are read in ID order, so the expected list
    // is the rows twice.
    EXPECT_EQ(committedRows(), twice);
}

TEST_F(ParamStatementTest, ValuesStayBetweenRunsAndOneNameFillsEveryPlace) {
    firebird::Transaction tr = firebird::Transaction::start(connection_.attachment());
    auto st = firebird::ParamStatement::prepare(
        connection_.attachment(), tr,
        "INSERT INTO LOG (ID, USUARIO, ACAO, TABELA) VALUES (?, :N, 'X', :N)");
    // The '?' has no name, and the two :N places are listed separately.
    EXPECT_THAT(st.paramNames(), ElementsAre("", "N", "N"));
    st.setStringAt(0, "1");
    // One call fills both :N places, with the name matched without regard to case.
    st.setString("n", "ANA");
    st.execute();
    // Only place 0 changes; the :N values stay from the previous run, so both rows hold the same
    // text.
    st.setStringAt(0, "2");
    st.execute();
    st = firebird::ParamStatement();
    tr.commit();
    const Row ana{"ANA", "X", "ANA", std::nullopt};
    EXPECT_EQ(committedRows(), (std::vector<Row>{ana, ana}));
}

TEST_F(ParamStatementTest, MistakesAndTheServersRefusalsThrow) {
    firebird::Transaction tr = firebird::Transaction::start(connection_.attachment());
    auto st = firebird::ParamStatement::prepare(connection_.attachment(), tr, kInsert);
    EXPECT_THROW(st.setString("NADA", "x"), firebird::DatabaseError);
    // Index 5 is past the five places, which are numbered 0 to 4.
    EXPECT_THROW(st.setNullAt(5), firebird::DatabaseError);
    st.setString("ID", "1");
    st.setString("USUARIO", "ANA");
    st.setString("ACAO", "INCLUIU");
    st.setNull("TABELA");
    try {
        // A place that was never set is not taken as NULL: running without LOG fails, and the
        // message names the column.
        st.execute();
        FAIL() << "ran without a value for LOG";
    } catch (const firebird::DatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("LOG"));
    }
    st.setTextBlob("LOG", "texto");
    st.setString("ACAO", "EXECUTOU1");  // one letter more than the column holds
    try {
        st.execute();
        FAIL() << "a 9-letter action was accepted";
    } catch (const firebird::DatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("string right truncation"));
    }
    // A failed run leaves the transaction usable.
    st.setString("ACAO", "EXECUTOU");
    // Only this run's row reaches the table; the two refused runs left nothing behind.
    st.execute();
    st = firebird::ParamStatement();
    tr.commit();
    EXPECT_EQ(committedRows(), (std::vector<Row>{{"ANA", "EXECUTOU", std::nullopt, "texto"}}));

    firebird::Transaction other = firebird::Transaction::start(connection_.attachment());
    // A SELECT with a named parameter is refused when it is prepared.
    EXPECT_THROW(firebird::ParamStatement::prepare(connection_.attachment(), other,
                                                   "SELECT * FROM LOG WHERE ID = :ID"),
                 firebird::DatabaseError);
}

TEST_F(ParamStatementTest, BulkWriterCommitsEveryNRowsAndRollsBackTheRest) {
    {
        // The writer commits after every 3 executed rows.
        firebird::BulkWriter writer(connection_.attachment(), kInsert, 3);
        auto& st = writer.statement();
        st.setString("USUARIO", "ANA");
        st.setString("ACAO", "INCLUIU");
        st.setString("TABELA", "CLIENTES");
        for (int id = 1; id <= 7; ++id) {
            st.setString("ID", std::to_string(id));
            st.setTextBlob("LOG", "entrada " + std::to_string(id));
            writer.execute();
            // The committed count after each row is the last multiple of 3: 0 after rows 1 and 2,
            // 3 after row 3, and 6 after row 7.
            EXPECT_EQ(committedRows().size(), static_cast<std::size_t>(id / 3 * 3)) << id;
        }
        // The seventh row has been executed but not yet committed.
        EXPECT_EQ(writer.committed(), 6u);
        writer.commit();
        EXPECT_EQ(committedRows().size(), 7u);
        // After a commit the next rows go into a new transaction.
        st.setString("ID", "8");
        writer.execute();
        st.setString("ID", "9");
        writer.execute();
        // executed() counts every run, committed or not, giving 9.
        EXPECT_EQ(writer.executed(), 9u);
    }
    const auto rows = committedRows();
    // Leaving the scope discarded rows 8 and 9, which ran after the last commit.
    ASSERT_EQ(rows.size(), 7u) << "rows not committed survived the writer";
    EXPECT_EQ(rows.back().log, "entrada 7");
}

}  // namespace
