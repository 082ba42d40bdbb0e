/*
 * Formats one result value as display text: dates as day/month/year, times as
 * hours:minutes:seconds, floats with %.15g, and texts as they are. The returned view points into
 * the caller's string, or into the set for texts, and is valid until that storage changes.
 */
#include "ValueText.h"

#include "ResultSet.h"

#include <cstdio>

namespace dataset {

namespace {

std::string_view assign(std::string& out, const char* buffer, int n) {
    // snprintf gives a negative count on failure, which yields empty text.
    out.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Digits written by hand: a grid, a copy or a file of a million entries
// formats two million values, and snprintf costs more than the rest of each.
char* twoDigits(char* at, int n) {
    *at++ = static_cast<char>('0' + n / 10);
    *at++ = static_cast<char>('0' + n % 10);
    return at;
}

bool within(int n, int most) {
    return n >= 0 && n <= most;
}

}  // namespace

std::string_view dateText(int year, int month, int day, std::string& out) {
    // The fast path needs each part within two digits and the year within four. A negative or
    // larger value goes to snprintf, which formats it with the same pattern.
    if (within(year, 9999) && within(month, 99) && within(day, 99)) {
        out.resize(10);
        char* at = twoDigits(out.data(), day);
        *at++ = '/';
        at = twoDigits(at, month);
        *at++ = '/';
        // The year is written as two halves, so a year below 1000 gets leading zeros, as %04d
        // would give.
        at = twoDigits(at, year / 100);
        twoDigits(at, year % 100);
        return out;
    }
    char buffer[48];
    return assign(out, buffer,
                  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", day, month, year));
}

std::string_view timeText(int hour, int minute, int second, std::string& out) {
    if (within(hour, 99) && within(minute, 99) && within(second, 99)) {
        out.resize(8);
        char* at = twoDigits(out.data(), hour);
        *at++ = ':';
        at = twoDigits(at, minute);
        *at++ = ':';
        twoDigits(at, second);
        return out;
    }
    char buffer[48];
    return assign(out, buffer,
                  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour, minute, second));
}

std::string_view valueText(const ResultSet& set, std::size_t row, int field, std::string& scratch) {
    if (field < 0 || set.isNull(row, field))
        return {};
    switch (set.fields()[static_cast<std::size_t>(field)].type) {
        case FieldType::Date: {
            const auto d = set.date(row, field);
            return dateText(d.year, d.month, d.day, scratch);
        }
        case FieldType::Time: {
            const auto t = set.time(row, field);
            return timeText(t.hour, t.minute, t.second, scratch);
        }
        case FieldType::Float: {
            // %.15g gives 15 significant digits, so 0.1 prints as 0.1 rather than with the binary
            // tail a 17-digit format shows.
            char buffer[32];
            return assign(
                scratch, buffer,
                std::snprintf(buffer, sizeof buffer, "%.15g", set.floatValue(row, field)));
        }
        case FieldType::String:
        case FieldType::Memo:
            // Texts are viewed in the set itself, and scratch is left untouched.
            return set.text(row, field);
    }
    return {};
}

}  // namespace dataset
