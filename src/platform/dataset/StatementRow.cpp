/*
 * Copies one fetched row of a database statement into a row store, field by field.
 * appendCurrentRow first checks through holds that the columns still match the store's field
 * types. It then hands each field to copyPlainValue, reads only the non-null text blobs that
 * copyPlainValue declines, and finally commits the row.
 */
#include "StatementRow.h"

#include "firebird/DatabaseError.h"
#include "firebird/Statement.h"

namespace dataset {

namespace {

bool holds(FieldType field, firebird::ColumnType column) {
    using firebird::ColumnType;
    switch (field) {
        case FieldType::Float:
            return column == ColumnType::Float || column == ColumnType::Double;
        case FieldType::Date:
            return column == ColumnType::Date;
        case FieldType::Time:
            return column == ColumnType::Time;
        case FieldType::String:
            return column == ColumnType::Char || column == ColumnType::Varchar;
        case FieldType::Memo:
            return column == ColumnType::Blob;
    }
    return false;
}

}  // namespace

void appendCurrentRow(firebird::Statement& statement, RowStore& rows,
                      std::vector<std::string>& blobs) {
    const std::vector<FieldDef>& defs = rows.fields();
    const auto& columns = statement.columns();
    // The table may have been altered since the store's fields were described.
    if (columns.size() != defs.size())
        throw firebird::DatabaseError("The statement's columns are not the result's fields", 0, 0);
    // Every check runs before the first value is set, so a mismatch throws without setting any
    // field of the row being built.
    for (std::size_t f = 0; f < defs.size(); ++f) {
        if (!holds(defs[f].type, columns[f].type))
            throw firebird::DatabaseError("Column " + columns[f].name + " has another type", 0, 0);
    }
    // Each field keeps one string across rows; it is cleared and refilled for every row rather
    // than made anew.
    blobs.resize(defs.size());
    for (int f = 0; f < static_cast<int>(defs.size()); ++f) {
        if (copyPlainValue(statement, f, defs[f].type, rows))
            continue;
        blobs[f].clear();
        statement.readBlob(f, blobs[f]);
        rows.setText(f, blobs[f]);
    }
    rows.commitRow();
}

bool copyPlainValue(const firebird::Statement& statement, int f, FieldType type, RowStore& rows) {
    // Null is settled first for every type, a memo included, so false always means a non-null
    // blob.
    if (statement.isNull(f)) {
        rows.setNull(f);
        return true;
    }
    switch (type) {
        case FieldType::Float:
            rows.setFloat(f, statement.doubleValue(f));
            return true;
        case FieldType::Date:
            rows.setDate(f, statement.dateValue(f));
            return true;
        case FieldType::Time:
            rows.setTime(f, statement.timeValue(f));
            return true;
        case FieldType::String:
            rows.setText(f, statement.textValue(f));
            return true;
        case FieldType::Memo:
            return false;
    }
    return false;
}

}  // namespace dataset
