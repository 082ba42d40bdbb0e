#pragma once

#include "firebird/Statement.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// Reading a blob costs network round trips for every row, so for a plain
// "SELECT * FROM <table> ..." the provider asks the server instead for each
// text blob's value inline as a VARCHAR when it is short, and reads only the
// longer ones as blobs. The inline columns follow the table's own columns.
struct InlineTextQuery {
    std::string sql;
    // For each column of the original statement: the column of `sql` that holds
    // its short text, or -1.
    std::vector<int> inlineColumn;
};

// Empty when the statement has no text blob or is not of the plain form.
std::optional<InlineTextQuery> inlineTextQuery(std::string_view sql,
                                               const std::vector<firebird::ColumnInfo>& columns,
                                               std::size_t limit);

// Whether a statement prepared from the query describes what it promised: the
// original columns first, then one VARCHAR of `limit` bytes per text blob.
bool describesInlineTexts(const InlineTextQuery& query,
                          const std::vector<firebird::ColumnInfo>& original,
                          const std::vector<firebird::ColumnInfo>& rewritten, std::size_t limit);

// Over a link with latency the rows and their long texts come apart: the
// rows, with short texts inline and, for a long text, the version of its
// record; and beside them, on another attachment, every long text of the same
// statement cut into inline pieces, so no text costs round trips of its own.
// For a plain "SELECT * FROM <table> ..." with one text blob and a key of one
// column.
struct SplitTextQueries {
    // Longer texts than this are read as blobs all the same.
    static constexpr std::size_t kMaxBesideText = 256 * 1024;

    std::string rows;        // the table's columns, then the inline text, then the version
    std::string longTexts;   // rows of (key, version, piece), pieces of a text in order
    int textColumn = -1;     // the text blob among the original columns
    int keyColumn = -1;      // the key among the original columns
    int inlineColumn = -1;   // in `rows`: the short text, null for a long or null one
    int versionColumn = -1;  // in `rows`: the record version of a long text, else null
};

std::optional<SplitTextQueries> splitTextQueries(std::string_view sql,
                                                 const std::vector<firebird::ColumnInfo>& columns,
                                                 std::string_view key, std::size_t limit,
                                                 std::size_t piece);

// Whether the prepared statements describe what the queries promised.
bool describesSplitTexts(const SplitTextQueries& queries,
                         const std::vector<firebird::ColumnInfo>& original,
                         const std::vector<firebird::ColumnInfo>& rows,
                         const std::vector<firebird::ColumnInfo>& longTexts, std::size_t limit,
                         std::size_t piece);

}  // namespace dataset
