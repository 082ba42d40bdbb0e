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

namespace {

// Texts by place share the rows' attachment: a text read ahead of the others
// waits there for the packed rows under way, then takes three round trips of
// its own. Through a link of 2 ms that came to 14-26 ms at a million entries,
// against 5-7 ms by record version, on their own attachment
// (`tracora_bench --links 2 --window-only`).
constexpr std::chrono::microseconds kPlacesBound{1000};

}  // namespace

FetchPlan chooseFetchPlan(std::optional<std::chrono::microseconds> roundTrip, std::string_view sql,
                          const std::vector<firebird::ColumnInfo>& columns, std::size_t inlineLimit,
                          const std::vector<std::string>& primaryKey) {
    FetchPlan plan;
    if (packsTextsOver(roundTrip)) {
        const bool byPlace = *roundTrip < kPlacesBound && ordersTotallyBy(sql, primaryKey) &&
                             selectsAlikeEachRun(sql);
        plan.packed = packedTextQueries(
            sql, columns, byPlace ? PackedTextKeys::Places : PackedTextKeys::RecordVersions);
    }
    plan.inlined = inlineTextQuery(sql, columns, inlineLimit);
    return plan;
}

}  // namespace dataset
