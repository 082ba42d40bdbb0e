/*
 * Turns a prepared statement's column descriptions into the result set's field definitions and
 * packet attributes. packetParams maps the names in the trailing ordering, and those of the
 * primary and unique keys, to 1-based column positions. It asks keysOf for the keys only when
 * every column comes from the same table, and reads the locale code from the connection's
 * parameters.
 */
#include "ResultDescription.h"

#include "SqlText.h"

#include "firebird/DatabaseError.h"
#include "firebird/ParamList.h"

#include <charconv>
#include <string>

namespace dataset {

namespace {

using firebird::ColumnInfo;
using firebird::ColumnType;

std::vector<int> positions(const std::vector<std::string>& names,
                           const std::vector<ColumnInfo>& columns) {
    std::vector<int> out;
    for (const std::string& name : names) {
        // Positions are 1-based so that 0 can mean not found; a name that matches column index 2
        // gives 3.
        int found = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].name != name)
                continue;
            // A name seen twice (a self-join) cannot tell which column is meant.
            if (found != 0)
                return {};
            found = static_cast<int>(i) + 1;
        }
        // A key or an ordering the set cannot show in full is no key at all.
        if (found == 0)
            return {};
        out.push_back(found);
    }
    return out;
}

// The relation every column comes from; empty for none or several.
std::string singleRelation(const std::vector<ColumnInfo>& columns) {
    std::string relation;
    for (const ColumnInfo& c : columns) {
        // A column with no relation, or one from a second table, makes the answer empty.
        if (c.relation.empty() || (!relation.empty() && c.relation != relation))
            return {};
        relation = c.relation;
    }
    return relation;
}

long localeCode(const firebird::ParamList& params) {
    const std::string text = params.value("LocaleCode");
    long value = 0;
    // Parsed as hexadecimal; a value that is missing or not wholly hex gives 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::vector<FieldDef> fieldDefs(const std::vector<ColumnInfo>& columns) {
    std::vector<FieldDef> defs;
    for (const ColumnInfo& c : columns) {
        // Each field starts as a string of size 0 and is required when its column is not nullable;
        // only Char and Varchar set a size.
        FieldDef d{c.name, FieldType::String, 0, !c.nullable};
        switch (c.type) {
            case ColumnType::Float:
            case ColumnType::Double:
                d.type = FieldType::Float;
                break;
            case ColumnType::Date:
                d.type = FieldType::Date;
                break;
            case ColumnType::Time:
                d.type = FieldType::Time;
                break;
            case ColumnType::Char:
            case ColumnType::Varchar:
                d.type = FieldType::String;
                d.size = c.size;
                break;
            case ColumnType::Blob:
                // Only blobs of subtype 1 become memos; other blobs fall through to the throw, as
                // any unlisted type does.
                if (c.subType == 1) {
                    d.type = FieldType::Memo;
                    break;
                }
                [[fallthrough]];
            default:
                throw firebird::DatabaseError(
                    "Column " + c.name + " has a type the result set cannot hold", 0, 0);
        }
        defs.push_back(std::move(d));
    }
    return defs;
}

PacketParams packetParams(const std::function<TableKeys(std::string_view table)>& keysOf,
                          std::string_view sql, const std::vector<ColumnInfo>& columns,
                          const firebird::ParamList& connectionParams) {
    PacketParams params;
    params.defaultOrder = positions(trailingOrderBy(sql), columns);
    if (const std::string table = singleRelation(columns); !table.empty()) {
        // The only call of keysOf, made at most once for each call of packetParams.
        const TableKeys keys = keysOf(table);
        params.primaryKey = positions(keys.primaryKey, columns);
        params.uniqueKey = positions(keys.uniqueKey, columns);
    }
    params.lcid = localeCode(connectionParams);
    return params;
}

}  // namespace dataset
