#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dataset {
class ResultSet;
}

// How many entries of a result fall in each day, or in each hour when the
// whole result lies in one day. Only periods with entries are listed; those
// between them without entries are the gaps.
struct Timeline {
    struct Period {
        int key;               // the day's number (the server's date) or the hour
        std::uint32_t count;   // entries in the period
        std::size_t firstRow;  // the earliest of them in the result's order

        bool operator==(const Period&) const = default;
    };

    bool byHour = false;
    int day = 0;  // the one day of an hourly timeline
    int firstKey = 0, lastKey = 0;
    std::vector<Period> periods;  // ascending by key
    std::uint32_t largest = 0;

    bool empty() const noexcept { return periods.empty(); }
    // "dd/MM/yyyy: N registro(s)" or "dd/MM/yyyy HH:00: N registro(s)".
    QString label(const Period& p) const;
    // "dd/MM/yyyy" of the server's date `day`.
    static QString dayText(int day);

    bool operator==(const Timeline&) const = default;
};

// From the result's DATA and HORA; empty for a closed or empty set.
Timeline makeTimeline(const dataset::ResultSet& set);

// The timeline of `set` when `t` was made from its rows before `from` and the
// others were appended since: counts only those, so a growing result (a
// search's rows as they come, following) costs what it adds, not its size.
void extendTimeline(Timeline& t, const dataset::ResultSet& set, std::size_t from);
