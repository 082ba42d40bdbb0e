#pragma once

#include "RowStore.h"

#include <string>
#include <vector>

namespace firebird {
class Statement;
}

namespace dataset {

// Copies the current row of an open statement into a store whose fields are
// its columns, in order, and commits it; text blobs are read whole. `blobs`
// is scratch space reused from row to row. A statement whose columns differ
// from the store's fields in number or kind throws a DatabaseError.
void appendCurrentRow(firebird::Statement& statement, RowStore& rows,
                      std::vector<std::string>& blobs);

// Sets field `f` of the store's row being built from the same column of the
// statement's current row when that is null or a plain value: a number, a
// date, a time or a short text. False for a text blob, which the caller
// brings its own way.
bool copyPlainValue(const firebird::Statement& statement, int f, FieldType type, RowStore& rows);

}  // namespace dataset
