#pragma once

#include "firebird/Statement.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// Texts inline: for a plain "SELECT * FROM <table> ..." (PlainSelect.h) the
// server gives each text blob's value with its row as a VARCHAR when it is
// short, and only the longer ones are read as blobs. The inline columns
// follow the table's own columns.
struct InlineTextQuery {
    std::string sql;
    // For each column of the original statement: the column of `sql` that holds
    // its short text, or -1.
    std::vector<int> inlineColumn;
    std::size_t limit = 0;  // bytes of each inline column
};

// Empty when the statement has no text blob or is not of the plain form, or
// the limit is 0.
std::optional<InlineTextQuery> inlineTextQuery(std::string_view sql,
                                               const std::vector<firebird::ColumnInfo>& columns,
                                               std::size_t limit);

// Whether a statement prepared from the query describes what it promised: the
// original columns first, then one VARCHAR of `limit` bytes per text blob.
bool describesInlineTexts(const InlineTextQuery& query,
                          const std::vector<firebird::ColumnInfo>& original,
                          const std::vector<firebird::ColumnInfo>& rewritten);

}  // namespace dataset
