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

}  // namespace dataset
