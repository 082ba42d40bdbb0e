#include "FetchPlan.h"

#include "dataset/SqlText.h"

namespace dataset {

bool packsTextsOver(std::optional<std::chrono::microseconds> roundTrip) {
    // Loopback too: its rows then come without their texts, at the speed of
    // the bare loop, and the texts after them. Only a link that costs nothing
    // per round trip (the one given as 0) keeps the short texts inline.
    return roundTrip && roundTrip->count() > 0;
}

bool readsTextsAlongsideRows(std::optional<std::chrono::microseconds> roundTrip) {
    constexpr std::chrono::microseconds kLinkBound{10000};
    return roundTrip && *roundTrip >= kLinkBound;
}

FetchPlan chooseFetchPlan(std::optional<std::chrono::microseconds> roundTrip, std::string_view sql,
                          const std::vector<firebird::ColumnInfo>& columns, std::size_t inlineLimit,
                          const std::vector<std::string>& primaryKey) {
    FetchPlan plan;
    if (packsTextsOver(roundTrip)) {
        const bool byPlace = !readsTextsAlongsideRows(roundTrip) &&
                             ordersTotallyBy(sql, primaryKey) && selectsAlikeEachRun(sql);
        plan.packed = packedTextQueries(
            sql, columns, byPlace ? PackedTextKeys::Places : PackedTextKeys::RecordVersions);
    }
    plan.inlined = inlineTextQuery(sql, columns, inlineLimit);
    return plan;
}

}  // namespace dataset
