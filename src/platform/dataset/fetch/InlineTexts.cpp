/*
 * Rewrites a plain select so that each text blob's short value also arrives in an extra VARCHAR
 * column, NULL when longer than the limit. inlineTextQuery builds that statement and maps each
 * original column to its extra column. describesInlineTexts then checks the prepared statement's
 * description against that map before the query is used.
 */
#include "InlineTexts.h"

#include "PlainSelect.h"

#include <algorithm>

namespace dataset {

std::optional<InlineTextQuery> inlineTextQuery(std::string_view sql,
                                               const std::vector<firebird::ColumnInfo>& columns,
                                               std::size_t limit) {
    // A limit of 0 turns inlining off, and without a text blob there is nothing to add.
    if (limit == 0 || std::none_of(columns.begin(), columns.end(), isTextBlob))
        return {};
    const std::optional<PlainSelect> select = plainSelect(sql, columns);
    if (!select)
        return {};

    const std::string n = std::to_string(limit);
    InlineTextQuery query;
    query.limit = limit;
    query.sql = "SELECT " + select->table + ".*";
    // Extra columns are numbered after the table's own, which "table.*" yields first: columns A, B
    // (text), C (text) give inlineColumn {-1, 3, 4}.
    int next = static_cast<int>(columns.size());
    for (const auto& c : columns) {
        if (!isTextBlob(c)) {
            query.inlineColumn.push_back(-1);
            continue;
        }
        const std::string col = select->table + "." + quotedName(c.name);
        // IIF evaluates the cast only for a text that fits: a longer one would
        // fail the whole statement with a truncation error.
        query.sql += ", IIF(OCTET_LENGTH(" + col + ") <= " + n + ", CAST(" + col + " AS VARCHAR(" +
                     n + ")), NULL)";
        query.inlineColumn.push_back(next++);
    }
    query.sql += select->rest;
    return query;
}

bool describesInlineTexts(const InlineTextQuery& query,
                          const std::vector<firebird::ColumnInfo>& original,
                          const std::vector<firebird::ColumnInfo>& rewritten) {
    // One extra column is expected per mapped text blob.
    const int extra = static_cast<int>(std::count_if(
        query.inlineColumn.begin(), query.inlineColumn.end(), [](int c) { return c >= 0; }));
    if (rewritten.size() != original.size() + static_cast<std::size_t>(extra) ||
        !beginsWithColumns(rewritten, original)) {
        return false;
    }
    // A VARCHAR of a multi-byte character set would be wider than `limit` bytes.
    for (std::size_t i = original.size(); i < rewritten.size(); ++i) {
        // Each extra column must be a VARCHAR exactly `limit` wide, or inline values could not be
        // read as promised.
        if (rewritten[i].type != firebird::ColumnType::Varchar ||
            rewritten[i].size != static_cast<int>(query.limit)) {
            return false;
        }
    }
    return true;
}

}  // namespace dataset
