/*
 * Rewrites a plain select of one table so that short text blobs come back inline as VARCHAR
 * columns, and checks that a prepared rewrite describes the promised columns. inlineTextQuery and
 * describesInlineTexts form one pair. splitTextQueries and describesSplitTexts form another, which
 * adds a second statement that streams long texts in pieces, tagged with the key and the record
 * version. Each builder returns nothing when parseSimpleSelect rejects the statement, a column
 * comes from another table, or a size is zero. Each check compares the prepared columns with what
 * the builder recorded.
 */
#include "InlineTexts.h"

#include "SqlText.h"

#include <algorithm>

namespace dataset {

namespace {

// A blob of subtype 1 counts as text; every other blob is left alone.
bool isTextBlob(const firebird::ColumnInfo& c) {
    return c.type == firebird::ColumnType::Blob && c.subType == 1;
}

// Only ASCII a to z change, so "log_x" becomes "LOG_X". The result is compared with each column's
// relation name.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return s;
}

// An embedded quote is doubled, so the name a"b becomes "a""b".
std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

}  // namespace

std::optional<InlineTextQuery> inlineTextQuery(std::string_view sql,
                                               const std::vector<firebird::ColumnInfo>& columns,
                                               std::size_t limit) {
    // A zero limit could never fit a text inline, and without a text blob there is nothing to
    // gain.
    if (limit == 0 || std::none_of(columns.begin(), columns.end(), isTextBlob))
        return {};
    const std::optional<SimpleSelect> select = parseSimpleSelect(sql);
    if (!select)
        return {};
    // Every column must come from that one table, so "<table>.*" gives them all.
    const std::string table = upper(select->table);
    for (const auto& c : columns) {
        if (c.relation != table)
            return {};
    }

    const std::string n = std::to_string(limit);
    InlineTextQuery query;
    query.sql = "SELECT " + select->table + ".*";
    // Inline columns are numbered after the originals. For example, five columns with text blobs
    // at 1 and 3 give inlineColumn {-1, 5, -1, 6, -1}.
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
    // Everything after the star is kept, including FROM, conditions and order, so the same rows
    // come back in the same order.
    query.sql += sql.substr(select->afterStar);
    return query;
}

bool describesInlineTexts(const InlineTextQuery& query,
                          const std::vector<firebird::ColumnInfo>& original,
                          const std::vector<firebird::ColumnInfo>& rewritten, std::size_t limit) {
    const int extra = static_cast<int>(std::count_if(
        query.inlineColumn.begin(), query.inlineColumn.end(), [](int c) { return c >= 0; }));
    if (rewritten.size() != original.size() + static_cast<std::size_t>(extra))
        return false;
    // Matching name, type, size, subtype and nullability keeps the original column indexes valid
    // for reading the rewritten rows.
    for (std::size_t i = 0; i < original.size(); ++i) {
        const auto& a = original[i];
        const auto& b = rewritten[i];
        if (a.name != b.name || a.type != b.type || a.size != b.size || a.subType != b.subType ||
            a.nullable != b.nullable) {
            return false;
        }
    }
    // A VARCHAR of a multi-byte character set would be wider than `limit` bytes.
    for (std::size_t i = original.size(); i < rewritten.size(); ++i) {
        if (rewritten[i].type != firebird::ColumnType::Varchar ||
            rewritten[i].size != static_cast<int>(limit)) {
            return false;
        }
    }
    return true;
}

std::optional<SplitTextQueries> splitTextQueries(std::string_view sql,
                                                 const std::vector<firebird::ColumnInfo>& columns,
                                                 std::string_view key, std::size_t limit,
                                                 std::size_t piece) {
    // Exactly one text blob is allowed, because the long-text statement carries a single piece
    // column.
    if (limit == 0 || piece == 0 || key.empty() ||
        std::count_if(columns.begin(), columns.end(), isTextBlob) != 1) {
        return {};
    }
    const std::optional<SimpleSelect> select = parseSimpleSelect(sql);
    if (!select)
        return {};
    const std::string table = upper(select->table);
    SplitTextQueries q;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].relation != table)
            return {};
        if (isTextBlob(columns[i]))
            q.textColumn = static_cast<int>(i);
        if (columns[i].name == key)
            q.keyColumn = static_cast<int>(i);
    }
    // The key is matched by its exact name; without it, long texts could not be joined back to
    // their rows.
    if (q.keyColumn < 0)
        return {};

    const std::string n = std::to_string(limit);
    const std::string p = std::to_string(piece);
    const std::string& t = select->table;
    const std::string text = t + "." + quotedName(columns[q.textColumn].name);
    const std::string rest(sql.substr(select->afterStar));
    // A piece is cut from the text's start each time, so the work grows with
    // the square of its size: the longest texts are read as blobs instead.
    const std::string max = std::to_string(SplitTextQueries::kMaxBesideText);
    // For example, with limit 100 and the 256 KB maximum: a 100-byte text is inline with a null
    // version. A 101-byte to 256 KB text has a null inline value and a version. A longer or null
    // text has both null and is read as a blob.
    q.rows = "SELECT " + t + ".*, IIF(OCTET_LENGTH(" + text + ") <= " + n + ", CAST(" + text +
             " AS VARCHAR(" + n + ")), NULL), IIF(OCTET_LENGTH(" + text + ") BETWEEN " + n +
             " + 1 AND " + max + ", " + t + ".RDB$RECORD_VERSION, NULL)" + rest;
    // The version column sits right after the inline text.
    q.inlineColumn = static_cast<int>(columns.size());
    q.versionColumn = q.inlineColumn + 1;
    // The statement's own conditions and order pick the rows; a text comes
    // in pieces short enough to travel inline.
    const std::string keyType = "TYPE OF COLUMN " + t + "." + quotedName(key);
    // Each long text in range yields pieces starting at 1, 1 + p, and so on. With L = 250 and p =
    // 100, pieces start at 1, 101 and 201. The range test matches the versioned rows of the first
    // statement.
    q.longTexts = "EXECUTE BLOCK RETURNS (K " + keyType + ", V BIGINT, P VARCHAR(" + p +
                  ") CHARACTER SET OCTETS) AS DECLARE B TYPE OF COLUMN " + t + "." +
                  quotedName(columns[q.textColumn].name) +
                  "; DECLARE L INTEGER; DECLARE I INTEGER; BEGIN FOR SELECT " + t + "." +
                  quotedName(key) + ", " + t + ".RDB$RECORD_VERSION, " + text + rest +
                  " INTO :K, :V, :B DO BEGIN L = OCTET_LENGTH(B); IF (L > " + n +
                  " AND L <= " + max +
                  ") THEN BEGIN I = 1; WHILE (I <= L) DO BEGIN P = SUBSTRING(B FROM I FOR " + p +
                  "); SUSPEND; I = I + " + p + "; END END END END";
    return q;
}

bool describesSplitTexts(const SplitTextQueries& queries,
                         const std::vector<firebird::ColumnInfo>& original,
                         const std::vector<firebird::ColumnInfo>& rows,
                         const std::vector<firebird::ColumnInfo>& longTexts, std::size_t limit,
                         std::size_t piece) {
    // The rows must add exactly two columns, and the long-text statement must return exactly
    // three: key, version and piece.
    if (rows.size() != original.size() + 2 || longTexts.size() != 3)
        return false;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const auto& a = original[i];
        const auto& b = rows[i];
        if (a.name != b.name || a.type != b.type || a.size != b.size || a.subType != b.subType ||
            a.nullable != b.nullable) {
            return false;
        }
    }
    // K is declared as the key's column type, so its described type, size and scale must equal the
    // key's own.
    const auto& key = original[static_cast<std::size_t>(queries.keyColumn)];
    return rows[original.size()].type == firebird::ColumnType::Varchar &&
           rows[original.size()].size == static_cast<int>(limit) &&
           rows[original.size() + 1].type == firebird::ColumnType::BigInt &&
           longTexts[0].type == key.type && longTexts[0].size == key.size &&
           longTexts[0].scale == key.scale && longTexts[1].type == firebird::ColumnType::BigInt &&
           longTexts[2].type == firebird::ColumnType::Varchar &&
           longTexts[2].size == static_cast<int>(piece);
}

}  // namespace dataset
