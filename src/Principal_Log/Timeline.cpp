/*
 * Counts a result's rows per day, or per hour when every dated row is on one day, from the DATA
 * and HORA fields. makeTimeline reads each row once into arrays of day numbers and hours. It then
 * counts into one slot per day from the earliest to the latest, or into 24 hour slots, keeping the
 * first row of each slot and dropping the empty ones. extendTimeline adds appended rows through a
 * binary search in the sorted periods, and builds the timeline anew when it has nothing yet or
 * when a second day breaks an hourly one.
 */
#include "Timeline.h"

#include "dataset/ResultSet.h"
#include "dataset/ValueText.h"
#include "firebird/IscDate.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

// The first-row value of a slot that no row has reached yet.
constexpr std::uint32_t kNoRow = UINT32_MAX;
// ISC_TIME counts ticks of 1/ISC_TIME_SECONDS_PRECISION of a second since midnight, so dividing by
// this gives the hour.
constexpr ISC_TIME kTicksPerHour = 3600 * ISC_TIME_SECONDS_PRECISION;

}  // namespace

QString Timeline::dayText(int day) {
    std::string text;
    const auto d = firebird::civilFromIscDate(day);
    return QString::fromLatin1(dataset::dateText(d.year, d.month, d.day, text));
}

QString Timeline::label(const Period& p) const {
    // An hourly period's key is its hour, so the date comes from `day`; a daily period's key is
    // the date itself.
    QString s = dayText(byHour ? day : p.key);
    if (byHour)
        s += QStringLiteral(" %1:00").arg(p.key, 2, 10, QLatin1Char('0'));
    return s + QStringLiteral(": %1 registro(s)").arg(p.count);
}

Timeline makeTimeline(const dataset::ResultSet& set) {
    Timeline t;
    const int date = set.fieldIndex("DATA");
    const int time = set.fieldIndex("HORA");
    const std::size_t n = set.recordCount();
    if (!set.active() || n == 0 || date < 0)
        return t;

    // Date and hour are read in one pass, while the row is at hand, into plain
    // arrays; the counting then runs over them.
    constexpr int kNull = INT_MIN;
    constexpr std::uint8_t kNoHour = 255;
    const auto nullable = [&](int field) {
        // Fields marked as required are not checked for null, which saves a call per row.
        return !set.fields()[static_cast<std::size_t>(field)].required;
    };
    const bool dateNullable = nullable(date);
    const bool timeNullable = time >= 0 && nullable(time);
    std::vector<int> days(n);
    std::vector<std::uint8_t> hours(time >= 0 ? n : 0);
    int low = INT_MAX, high = INT_MIN;
    for (std::size_t row = 0; row < n; ++row) {
        if (dateNullable && set.isNull(row, date)) {
            days[row] = kNull;
            continue;
        }
        const int d = set.rawDate(row, date);
        days[row] = d;
        low = std::min(low, d);
        high = std::max(high, d);
        if (time >= 0) {
            // Hours past 23 are clamped into the last slot; a null time gets kNoHour and is left
            // out of an hourly count.
            hours[row] = timeNullable && set.isNull(row, time)
                             ? kNoHour
                             : static_cast<std::uint8_t>(
                                   std::min<ISC_TIME>(23, set.rawTime(row, time) / kTicksPerHour));
        }
    }
    // Every date was null: low was never lowered, so there is nothing to count.
    if (low > high)
        return t;

    // Counted in a slot per period from the first to the last, then the empty
    // slots left out: the span is the result's own dates, not the calendar's.
    t.byHour = low == high && time >= 0;
    t.day = low;
    const int base = t.byHour ? 0 : low;
    const std::size_t span = t.byHour ? 24 : static_cast<std::size_t>(high - low) + 1;
    std::vector<std::uint32_t> counts(span, 0);
    std::vector<std::uint32_t> first(span, kNoRow);
    for (std::size_t row = 0; row < n; ++row) {
        if (days[row] == kNull || (t.byHour && hours[row] == kNoHour))
            continue;
        const std::size_t slot = t.byHour ? hours[row] : static_cast<std::size_t>(days[row] - low);
        // The first row to reach a slot is its earliest, since the rows are visited in order.
        if (counts[slot]++ == 0)
            first[slot] = static_cast<std::uint32_t>(row);
    }
    for (std::size_t slot = 0; slot < span; ++slot) {
        if (counts[slot] == 0)
            continue;
        t.periods.push_back({base + static_cast<int>(slot), counts[slot], first[slot]});
        t.largest = std::max(t.largest, counts[slot]);
    }
    if (!t.periods.empty()) {
        t.firstKey = t.periods.front().key;
        t.lastKey = t.periods.back().key;
    }
    return t;
}

void extendTimeline(Timeline& t, const dataset::ResultSet& set, std::size_t from) {
    const int date = set.fieldIndex("DATA");
    const int time = set.fieldIndex("HORA");
    const std::size_t n = set.recordCount();
    // Nothing counted yet: the first rows decide between days and hours.
    if (t.empty() || from == 0 || from > n || date < 0) {
        t = makeTimeline(set);
        return;
    }
    for (std::size_t row = from; row < n; ++row) {
        // Nulls are skipped. Here every field is checked for null, the required ones too.
        if (set.isNull(row, date))
            continue;
        const int d = set.rawDate(row, date);
        int key = d;
        if (t.byHour) {
            // Another day turns the hours into days.
            if (d != t.day) {
                t = makeTimeline(set);
                return;
            }
            if (set.isNull(row, time))
                continue;
            key = static_cast<int>(std::min<ISC_TIME>(23, set.rawTime(row, time) / kTicksPerHour));
        }
        auto at = std::lower_bound(t.periods.begin(), t.periods.end(), key,
                                   [](const Timeline::Period& p, int k) { return p.key < k; });
        // A day or hour not yet present is inserted at its sorted place with this row as its
        // first, which keeps the periods ascending.
        if (at == t.periods.end() || at->key != key)
            at = t.periods.insert(at, {key, 0, row});
        t.largest = std::max(t.largest, ++at->count);
    }
    t.firstKey = t.periods.front().key;
    t.lastKey = t.periods.back().key;
    if (!t.byHour)
        t.day = t.firstKey;  // as made: the earliest day
}
