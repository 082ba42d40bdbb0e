/*
 * Finds, in the database's system tables, the columns that identify a table's rows. One query
 * lists every segment of the table's active unique indexes, with the table name passed as a quoted
 * literal. The fetch loop then keeps the segments of the first index only.
 */
#include "TableKeys.h"

#include "SqlText.h"

#include "firebird/Statement.h"

namespace dataset {

namespace {

// Names read from the system tables come back blank-padded to their column width.
std::string trimmedRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

TableKeys readTableKeys(firebird::Attachment& attachment, firebird::Transaction& transaction,
                        std::string_view table) {
    // Active unique indexes of the table, the primary key's first, each with
    // its columns in key order.
    const std::string sql =
        "SELECT I.RDB$INDEX_NAME, S.RDB$FIELD_NAME, "
        "IIF(RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY', 1, 0) AS IS_PRIMARY "
        "FROM RDB$INDICES I "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "WHERE I.RDB$RELATION_NAME = " +
        sqlQuoted(table, '\'') +
        " AND I.RDB$UNIQUE_FLAG = 1 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
        "ORDER BY 3 DESC, I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION";
    firebird::Statement st = firebird::Statement::prepare(attachment, transaction, sql);
    st.execute();
    TableKeys keys;
    std::string chosen;
    while (st.fetch()) {
        const std::string index = trimmedRight(st.textValue(0));
        // Rows come primary key first, then by index name. With a primary key, both lists get its
        // columns. Otherwise only uniqueKey is filled, from the unique index whose name sorts
        // first. With no unique index, both lists stay empty.
        if (chosen.empty())
            chosen = index;
        if (index != chosen)
            continue;
        const std::string column = trimmedRight(st.textValue(1));
        if (st.integerValue(2) == 1)
            keys.primaryKey.push_back(column);
        keys.uniqueKey.push_back(column);
    }
    return keys;
}

}  // namespace dataset
