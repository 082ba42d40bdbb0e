#pragma once

#include <cstdint>
#include <vector>

namespace dataset {

class ResultSet;

// The set's rows ordered by one field: dates and times by value, numbers
// numerically, texts by their bytes; a null sorts below every value. Rows with
// equal values keep their order in the set, also when descending.
std::vector<std::uint32_t> sortedRows(const ResultSet& set, int field, bool descending);

}  // namespace dataset
