#pragma once

#include "firebird/Statement.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// The form of statement the fetch rewrites to bring its texts another way
// than as blobs: a plain "SELECT * FROM <table> ..." (parseSimpleSelect)
// whose every column is that table's, so that "<table>.*" gives them all.
struct PlainSelect {
    std::string table;  // as written
    std::string rest;   // what follows the "*": " FROM <table>" and its clauses
};

// Empty when the statement is not of that form.
std::optional<PlainSelect> plainSelect(std::string_view sql,
                                       const std::vector<firebird::ColumnInfo>& columns);

bool isTextBlob(const firebird::ColumnInfo& column);

// The name as a quoted identifier.
std::string quotedName(std::string_view name);

// Whether a rewritten statement begins with the original's columns, each
// described as before.
bool beginsWithColumns(const std::vector<firebird::ColumnInfo>& rewritten,
                       const std::vector<firebird::ColumnInfo>& original);

}  // namespace dataset
