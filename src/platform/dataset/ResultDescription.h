#pragma once

#include "FieldDef.h"
#include "PacketParams.h"
#include "TableKeys.h"

#include "firebird/Statement.h"

#include <functional>
#include <string_view>
#include <vector>

namespace firebird {
class ParamList;
}  // namespace firebird

namespace dataset {

// The field definitions of a statement's description; throws a DatabaseError
// for a column the result set cannot hold.
std::vector<FieldDef> fieldDefs(const std::vector<firebird::ColumnInfo>& columns);

// The packet attributes of a statement: its trailing ordering, the keys of
// the one table its columns come from (read by `keysOf`), and the
// connection's locale code.
PacketParams packetParams(const std::function<TableKeys(std::string_view table)>& keysOf,
                          std::string_view sql, const std::vector<firebird::ColumnInfo>& columns,
                          const firebird::ParamList& connectionParams);

}  // namespace dataset
