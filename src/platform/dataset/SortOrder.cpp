#include "SortOrder.h"

#include "ResultSet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace dataset {

namespace {

// A value's rank among the field's values, 0 for null: texts are ranked once
// through their distinct values, so the sort itself compares integers only.
std::vector<std::uint32_t> textRanks(const ResultSet& set, int field) {
    const std::size_t n = set.recordCount();
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> rank(n);
    for (std::size_t row = 0; row < n; ++row) {
        if (set.isNull(row, field)) {
            rank[row] = 0;
            continue;
        }
        const auto [it, added] =
            ids.try_emplace(set.text(row, field), static_cast<std::uint32_t>(distinct.size()));
        if (added)
            distinct.push_back(it->first);
        rank[row] = it->second;
    }
    // string_view compares as unsigned bytes.
    std::vector<std::uint32_t> byValue(distinct.size());
    for (std::uint32_t i = 0; i < byValue.size(); ++i)
        byValue[i] = i;
    std::sort(byValue.begin(), byValue.end(),
              [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<std::uint32_t> position(distinct.size());
    for (std::uint32_t i = 0; i < byValue.size(); ++i)
        position[byValue[i]] = i + 1;
    for (std::size_t row = 0; row < n; ++row) {
        if (!set.isNull(row, field))
            rank[row] = position[rank[row]];
    }
    return rank;
}

// Doubles mapped to integers of the same order.
std::uint64_t orderedBits(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

}  // namespace

std::vector<std::uint32_t> sortedRows(const ResultSet& set, int field, bool descending) {
    const std::size_t n = set.recordCount();
    if (n > 0xFFFFFFFFu)
        throw std::length_error("too many rows to sort");
    std::vector<std::uint32_t> order(n);
    if (n == 0)
        return order;

    const FieldType type = set.fields().at(static_cast<std::size_t>(field)).type;
    if (type == FieldType::Float) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(n);
        for (std::size_t row = 0; row < n; ++row) {
            const std::uint64_t key =
                set.isNull(row, field) ? 0 : orderedBits(set.floatValue(row, field));
            keyed[row] = {descending ? ~key : key, static_cast<std::uint32_t>(row)};
        }
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < n; ++i)
            order[i] = keyed[i].second;
        return order;
    }

    // Every other key fits 32 bits: key and row packed in one integer, whose
    // plain sort is stable because the row breaks every tie.
    std::vector<std::uint32_t> ranks;
    if (type == FieldType::String || type == FieldType::Memo)
        ranks = textRanks(set, field);
    std::vector<std::uint64_t> packed(n);
    for (std::size_t row = 0; row < n; ++row) {
        std::uint32_t key = 0;
        if (!ranks.empty()) {
            key = ranks[row];
        } else if (!set.isNull(row, field)) {
            // Dates are signed day numbers; times count from midnight. Both stay
            // far from the ends of the range, so 0 is left for null.
            key = type == FieldType::Date
                      ? static_cast<std::uint32_t>(set.rawDate(row, field)) ^ 0x80000000u
                      : static_cast<std::uint32_t>(set.rawTime(row, field)) + 1;
        }
        if (descending)
            key = ~key;
        packed[row] = (std::uint64_t{key} << 32) | row;
    }
    std::sort(packed.begin(), packed.end());
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>(packed[i]);
    return order;
}

}  // namespace dataset
