/*
 * Passes whole row stores from the fetching thread to the reader under one mutex. The wanted flag,
 * cleared by give and set again by take, lets the fetcher hand over at most one store between
 * takes.
 */
#include "RowHandover.h"

namespace dataset {

void RowHandover::describe(std::vector<FieldDef> fields, PacketParams params) {
    const std::lock_guard lock(mutex_);
    description_.emplace(Description{std::move(fields), std::move(params)});
}

void RowHandover::give(RowStore& rows) {
    RowStore fresh(rows.fields());
    // The fresh store keeps the late texts, so rows read after the handover can still be given
    // late texts.
    fresh.setLateTexts(rows.lateTexts());
    {
        const std::lock_guard lock(mutex_);
        given_.push_back(std::move(rows));
        wanted_.store(false, std::memory_order_relaxed);
    }
    rows = std::move(fresh);
}

std::optional<RowHandover::Description> RowHandover::description() const {
    const std::lock_guard lock(mutex_);
    return description_;
}

std::vector<RowStore> RowHandover::take() {
    std::vector<RowStore> out;
    const std::lock_guard lock(mutex_);
    out.swap(given_);
    wanted_.store(true, std::memory_order_relaxed);
    return out;
}

}  // namespace dataset
