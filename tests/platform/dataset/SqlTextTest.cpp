/*
 * Tests the text-level SQL helpers. They recognise a bare SELECT * of one table, read a trailing
 * ORDER BY of plain column names, judge whether a statement yields the same rows on every run, and
 * build the query that adds a bounded VARCHAR cast for each text blob. Each case table pairs a
 * statement with the only answer accepted, and the failure message prints the statement.
 */
#include "dataset/SqlText.h"
#include "dataset/fetch/InlineTexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Only SELECT * FROM one bare table name, optionally followed by WHERE, ORDER BY or ROWS, is
// accepted. Column lists, FIRST, joins, several tables, a quoted name, or the pattern appearing
// only inside a comment all give no result. The table name keeps the case it had in the text.
TEST(SqlText, FindsThePlainSelectOfOneTable) {
    struct Case {
        const char* sql;
        std::optional<std::string> table;
    };
    const Case cases[] = {
        {"SELECT * FROM LOG ", "LOG"},
        {"SELECT * FROM LOG WHERE (ACAO = 'X') ORDER BY ID", "LOG"},
        {"select *\n from log order by id", "log"},
        {"SELECT * FROM LOG ROWS 10", "LOG"},
        {"SELECT * FROM LOG L WHERE L.ID = 1", std::nullopt},  // an alias hides the table name
        {"SELECT * FROM LOG, ACAO", std::nullopt},
        {"SELECT * FROM LOG JOIN ACAO ON 1 = 1", std::nullopt},
        {"SELECT ID FROM LOG", std::nullopt},
        {"SELECT FIRST 5 * FROM LOG", std::nullopt},
        {"SELECT * FROM \"LOG\"", std::nullopt},
        {"/* SELECT * FROM LOG */ SELECT ID FROM LOG", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto select = dataset::parseSimpleSelect(c.sql);
        ASSERT_EQ(select.has_value(), c.table.has_value()) << c.sql;
        if (select) {
            EXPECT_EQ(select->table, *c.table) << c.sql;
            // afterStar is the offset just past the star: in 'SELECT * FROM LOG ' it is 8, so the
            // first 8 characters end in '*'.
            EXPECT_EQ(std::string(c.sql).substr(0, select->afterStar).back(), '*') << c.sql;
        }
    }
}

TEST(SqlText, ReadsOnlyATrailingOrderByOfPlainNames) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* sql;
        Names names;
    };
    // Names come back upper-cased and ASC is accepted. DESC, a position number, ROWS after the
    // list, a dangling comma, an ORDER BY only inside a string literal or subquery, or no ORDER BY
    // at all each give an empty list.
    const Case cases[] = {
        {"SELECT * FROM LOG ORDER BY ID", {"ID"}},
        {"SELECT * FROM LOG WHERE (LOG LIKE '%ORDER BY X%') ORDER BY data, Hora asc",
         {"DATA", "HORA"}},
        {"SELECT * FROM LOG WHERE (LOG LIKE '% ORDER BY X')", {}},
        {"SELECT * FROM (SELECT * FROM LOG ORDER BY ID)", {}},
        {"SELECT * FROM LOG ORDER BY ID DESC", {}},
        {"SELECT * FROM LOG ORDER BY 1", {}},
        {"SELECT * FROM LOG ORDER BY ID ROWS 5", {}},
        {"SELECT * FROM LOG ORDER BY ID,", {}},
        {"SELECT * FROM LOG", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dataset::trailingOrderBy(c.sql), c.names) << c.sql;
}

// Texts read by a second run of the statement in the rows' transaction come
// as the rows did only when nothing in it changes from one run to the next.
TEST(SqlText, AStatementSelectsAlikeEachRunUnlessItNamesAValueOfTheMoment) {
    // Keywords inside string literals do not count. CURRENT_DATE, CURRENT_TIMESTAMP, the literals
    // 'Today' and ' yesterday ' in any case and spacing, generators, RAND and any unknown function
    // each make the statement differ between runs.
    const struct {
        const char* sql;
        bool alike;
    } cases[] = {
        {"SELECT * FROM LOG WHERE (DATA >= '01/02/2014') AND (USUARIO = 'ANA') ORDER BY ID", true},
        {"SELECT * FROM LOG WHERE (LOG LIKE '%current_date()%') AND (ACAO = 'nowhere')", true},
        {"SELECT * FROM LOG WHERE UPPER(USUARIO) = 'ANA' AND ID IN (SELECT ID FROM LOG)", true},
        {"SELECT * FROM LOG WHERE DATA >= CURRENT_DATE", false},
        {"SELECT * FROM LOG WHERE DATA >= current_timestamp - 1", false},
        {"SELECT * FROM LOG WHERE DATA = 'Today'", false},
        {"SELECT * FROM LOG WHERE DATA > ' yesterday '", false},
        {"SELECT * FROM LOG WHERE ID < GEN_ID(G_LOG, 0)", false},
        {"SELECT * FROM LOG WHERE ID < NEXT VALUE FOR G_LOG", false},
        {"SELECT * FROM LOG WHERE ID < RAND() * 10", false},
        {"SELECT * FROM LOG WHERE MY_FUNCTION(ID) = 1", false},  // unknown: may change
    };
    for (const auto& c : cases)
        EXPECT_EQ(dataset::selectsAlikeEachRun(c.sql), c.alike) << c.sql;
}

TEST(SqlText, InlineTextQueryAddsOneBoundedCastPerTextBlob) {
    using firebird::ColumnType;
    std::vector<firebird::ColumnInfo> columns = {
        {"ID", "LOG", ColumnType::Double, 0, 0, 0, false},
        {"LOG", "LOG", ColumnType::Blob, 0, 0, 1, true},
    };
    const auto query =
        dataset::inlineTextQuery("SELECT * FROM LOG WHERE ID > 1 ORDER BY ID", columns, 1000);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->sql,
              "SELECT LOG.*, IIF(OCTET_LENGTH(LOG.\"LOG\") <= 1000, CAST(LOG.\"LOG\" AS "
              "VARCHAR(1000)), NULL) FROM LOG WHERE ID > 1 ORDER BY ID");
    // inlineColumn has one entry per source column: -1 for ID, and 2 for the LOG blob, whose cast
    // is the third column of the new select.
    EXPECT_EQ(query->inlineColumn, (std::vector<int>{-1, 2}));

    // No query is built when the limit is 0, when the table is aliased, when the blob's relation
    // is not the selected table, or when no column is a text blob.
    EXPECT_FALSE(dataset::inlineTextQuery("SELECT * FROM LOG", columns, 0));
    EXPECT_FALSE(dataset::inlineTextQuery("SELECT * FROM LOG L", columns, 1000));
    columns[1].relation = "OTHER";  // a view or a procedure would name another relation
    EXPECT_FALSE(dataset::inlineTextQuery("SELECT * FROM LOG", columns, 1000));
    columns[1] = {"BIN", "LOG", ColumnType::Blob, 0, 0, 0, true};  // binary blobs stay blobs
    EXPECT_FALSE(dataset::inlineTextQuery("SELECT * FROM LOG", columns, 1000));
}

}  // namespace
