#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// Just enough reading of a SELECT statement for the provider: the table of a
// plain "SELECT * FROM <table> ..." and the column names of a trailing
// ORDER BY. Literals, quoted names, comments and parentheses are skipped over,
// so nothing inside them is taken for a keyword.

struct SimpleSelect {
    std::string table;      // as written; an unquoted name
    std::size_t afterStar;  // offset just past the "*"
};

// The statement is "SELECT * FROM <table>" followed by nothing or by a WHERE,
// ORDER BY, PLAN or ROWS clause (no alias, no join, no second table).
std::optional<SimpleSelect> parseSimpleSelect(std::string_view sql);

// The names of a trailing "ORDER BY a, b" made of plain column names (each
// maybe followed by ASC); empty when there is none or it holds anything else.
std::vector<std::string> trailingOrderBy(std::string_view sql);

// Whether the statement, run twice in one transaction, selects the same rows:
// it calls no function but those that give the same value for the same
// arguments, and names no value of the moment (the time, a generator's next
// value, the date words 'NOW', 'TODAY', 'TOMORROW' and 'YESTERDAY').
bool selectsAlikeEachRun(std::string_view sql);

// The text between two `quote` characters, each one in it doubled: a literal
// with '\'', a quoted name with '"'.
std::string sqlQuoted(std::string_view text, char quote);

}  // namespace dataset
