/*
 * Recognizes the statements the fetch may rewrite and checks the rewrites. plainSelect takes a
 * simple select only when every described column belongs to its table, and keeps the text after
 * the star so a new column list can go in front of it. beginsWithColumns checks that a prepared
 * rewrite still starts with the original columns.
 */
#include "PlainSelect.h"

#include "dataset/SqlText.h"
#include "text/AsciiCase.h"

namespace dataset {

std::optional<PlainSelect> plainSelect(std::string_view sql,
                                       const std::vector<firebird::ColumnInfo>& columns) {
    const std::optional<SimpleSelect> select = parseSimpleSelect(sql);
    if (!select)
        return {};
    const std::string table = text::asciiUpper(select->table);
    for (const auto& c : columns) {
        if (c.relation != table)
            return {};
    }
    return PlainSelect{select->table, std::string(sql.substr(select->afterStar))};
}

bool isTextBlob(const firebird::ColumnInfo& column) {
    // Sub-type 1 marks a text blob.
    return column.type == firebird::ColumnType::Blob && column.subType == 1;
}

std::string quotedName(std::string_view name) {
    return sqlQuoted(name, '"');
}

bool beginsWithColumns(const std::vector<firebird::ColumnInfo>& rewritten,
                       const std::vector<firebird::ColumnInfo>& original) {
    // More columns after the originals are allowed, since a rewrite appends its own.
    if (rewritten.size() < original.size())
        return false;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const auto& a = original[i];
        const auto& b = rewritten[i];
        if (a.name != b.name || a.type != b.type || a.size != b.size || a.subType != b.subType ||
            a.nullable != b.nullable) {
            return false;
        }
    }
    return true;
}

}  // namespace dataset
