#include "FetchPlan.h"

namespace dataset {

bool packsTextsOver(std::optional<std::chrono::microseconds> roundTrip) {
    // Loopback answers in a fraction of a millisecond: a blob read there costs
    // less than the second attachment and the server's packing.
    constexpr std::chrono::microseconds kSlowLink{1000};
    return roundTrip && *roundTrip >= kSlowLink;
}

bool readsTextsAlongsideRows(std::optional<std::chrono::microseconds> roundTrip) {
    constexpr std::chrono::microseconds kLinkBound{10000};
    return roundTrip && *roundTrip >= kLinkBound;
}

FetchPlan chooseFetchPlan(std::optional<std::chrono::microseconds> roundTrip, std::string_view sql,
                          const std::vector<firebird::ColumnInfo>& columns,
                          std::size_t inlineLimit) {
    FetchPlan plan;
    if (packsTextsOver(roundTrip))
        plan.packed = packedTextQueries(sql, columns);
    plan.inlined = inlineTextQuery(sql, columns, inlineLimit);
    return plan;
}

}  // namespace dataset
