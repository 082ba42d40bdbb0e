#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dataset {
class ResultSet;
}

// One bar of a section of the summary: a value of a field, or a group of
// values, and how many of the result's entries it has.
struct SummaryBar {
    QString name;  // the value as the grid shows it, or a label of its own
    std::uint64_t count = 0;
    double share = 0;  // count / the entries of its section: a section's add up to 1
    // What the result can be filtered by; empty for a group, a null or a blank.
    QString filterValue;

    // "ADMIN: 1.234 registro(s) (12,3%)"
    QString label() const;

    bool operator==(const SummaryBar&) const = default;
};

// Consecutive IDs of the result, in ID order, with numbers missing between them.
struct IdGap {
    std::int64_t before = 0, after = 0;
    std::size_t beforeRow = 0, afterRow = 0;

    std::int64_t missing() const noexcept { return after - before - 1; }
    // "Entre 1233 e 1236: 2 número(s)"
    QString label() const;

    bool operator==(const IdGap&) const = default;
};

// A date and time as one number of the server's ticks since its day 0, to
// compare them; kNoMoment when either is null.
constexpr std::int64_t kNoMoment = std::numeric_limits<std::int64_t>::min();

// An entry whose date and time come before those of the entry just below it
// in ID order: the log writes them growing together.
struct TimeReversal {
    std::int64_t id = 0, previousId = 0;
    std::size_t row = 0, previousRow = 0;
    std::int64_t moment = 0, previousMoment = 0;

    // "1240: 01/03/2014 08:00:00, antes de 1239 (01/03/2014 09:00:00)"
    QString label() const;

    bool operator==(const TimeReversal&) const = default;
};

// The result of a search counted by user, action, table, weekday and hour;
// and, for a result that is every entry of a period, where its numbering
// skips and where its times run backwards.
struct ResultSummary {
    std::size_t entries = 0;  // the rows counted
    // The ten largest, ties in the order of their bytes, then "Outros".
    std::vector<SummaryBar> users, actions, tables;
    std::vector<SummaryBar> weekdays;  // domingo to sábado, then entries without a date
    std::vector<SummaryBar> hours;     // 00 to 23, then entries without a time

    bool wholePeriod = false;
    std::vector<IdGap> gaps;  // in ID order
    std::uint64_t missingIds = 0;
    std::vector<TimeReversal> reversals;  // in ID order

    // "1.234 registro(s) na pesquisa"
    QString entriesTitle() const;
    // "Lacunas na numeração: 2 (5 números)"
    QString gapsTitle() const;
    // "Registros com data e hora fora de ordem: 3"
    QString reversalsTitle() const;

    // Every row looks up three short texts, so they are hashed eight bytes at
    // a time rather than by the library's general-purpose hash.
    struct BytesHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            std::uint64_t h = s.size() * 0x9E3779B97F4A7C15u;
            std::size_t i = 0;
            for (; i + 8 <= s.size(); i += 8)
                h = (h ^ word(s.data() + i, 8)) * 0xFF51AFD7ED558CCDu;
            h = (h ^ word(s.data() + i, s.size() - i)) * 0xC4CEB9FE1A85EC53u;
            return static_cast<std::size_t>(h ^ (h >> 32));
        }
        static std::uint64_t word(const char* p, std::size_t n) noexcept {
            std::uint64_t w = 0;
            if (n > 0)
                std::memcpy(&w, p, n);
            return w;
        }
    };
    using TextCounts = std::unordered_map<std::string, std::uint64_t, BytesHash, std::equal_to<>>;
    struct Numbered {  // an entry in the order of the numbering
        std::int64_t id;
        std::int64_t moment;
        std::size_t row;
        bool operator==(const Numbered&) const = default;
    };
    // What was counted, kept so that appended rows are only added to it.
    struct Tally {
        std::array<TextCounts, 3> texts;  // USUARIO, ACAO, TABELA
        std::array<std::uint64_t, 3> nulls{};
        std::array<std::uint64_t, 8> weekdays{};  // the last: no date
        std::array<std::uint64_t, 25> hours{};    // the last: no time
        bool numbered = false;                    // `last` holds an entry
        Numbered last{};                          // the highest ID so far
        bool operator==(const Tally&) const = default;
    } tally;

    bool operator==(const ResultSummary&) const = default;
};

// More new rows than this are counted in two halves at once.
constexpr std::size_t kSummarySplitRows = 100000;

// The summary of every row of `set`; empty for a closed set.
ResultSummary makeSummary(const dataset::ResultSet& set, bool wholePeriod);

// The summary of `set` when `s` was made from its first rows and the others
// were appended since: counts only those, as if it were made again.
void extendSummary(ResultSummary& s, const dataset::ResultSet& set);
