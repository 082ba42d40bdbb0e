/*
 * Tests makeSummary and extendSummary, which count a log result set into bars by user, action,
 * table, weekday and hour. For a whole period they also find gaps in the ID numbering and entries
 * whose date and time run back from the entry before them in ID order. Helpers build a RowStore of
 * log rows from compact Entry values and open it in a ResultSet, which makeSummary then reads.
 * Extension tests append rows to the same set and require the grown summary to equal one made from
 * all rows at once, also when a large result is counted in two halves.
 */
#include "Principal_Log/ResultSummary.h"
#include "dataset/ResultSet.h"
#include "dataset/Values.h"

#include "LogFields.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using firebird::CivilDate;

// One entry of the log; nullptr for a null text, no date or time for a null.
struct Entry {
    double id;
    std::optional<CivilDate> date;
    std::optional<dataset::TimeValue> time;
    const char* user;
    const char* action;
    const char* table;
};

// Values are passed by position, so they must follow the column order of testsupport::logFields().
// A null pointer, date or time becomes a null value, and every entry gets the same log text.
dataset::RowStore rowsOf(const std::vector<Entry>& entries) {
    const auto text = [](const char* t) -> dataset::Value {
        return t == nullptr ? dataset::Value(nullptr) : dataset::Value(std::string_view(t));
    };
    dataset::RowStore rows(testsupport::logFields());
    for (const Entry& e : entries) {
        dataset::appendRow(
            rows, {e.id, e.date ? dataset::Value(*e.date) : dataset::Value(nullptr),
                   e.time ? dataset::Value(*e.time) : dataset::Value(nullptr), text(e.user),
                   text(e.action), text(e.table), std::string_view("texto")});
    }
    return rows;
}

// Reopens the set on the new rows, replacing what it held, and returns it so the call can be
// passed straight to makeSummary.
dataset::ResultSet& logSet(dataset::ResultSet& set, const std::vector<Entry>& entries) {
    set.open(rowsOf(entries));
    return set;
}

// Fixes user, action and table, so a test varies only what it sets afterwards.
Entry when(double id, std::optional<CivilDate> date, std::optional<dataset::TimeValue> time) {
    return {id, date, time, "ANA", "MSG", "CLIENTES"};
}

// An entry of 1 March 2014 at a given time.
Entry at(double id, int hour, int minute = 0) {
    return when(id, CivilDate{2014, 3, 1}, dataset::TimeValue{hour, minute, 0, 0});
}

QStringList labels(const std::vector<SummaryBar>& bars) {
    QStringList l;
    for (const SummaryBar& b : bars)
        l << b.label();
    return l;
}

QStringList filterValues(const std::vector<SummaryBar>& bars) {
    QStringList l;
    for (const SummaryBar& b : bars)
        l << b.filterValue;
    return l;
}

TEST(ResultSummary, TheTenLargestInNameOrderOfTiesThenTheRest) {
    // Twelve users: two with five entries, ten with one.
    std::vector<Entry> entries;
    double id = 1;
    for (const char* user :
         {"U12", "U07", "U11", "U03", "U01", "U02", "U04", "U05", "U06", "U08", "U09", "U10"}) {
        // U07 and U03 get five entries each and the other ten users one each, twenty entries in
        // all.
        const int times = std::string(user) == "U07" || std::string(user) == "U03" ? 5 : 1;
        for (int i = 0; i < times; ++i) {
            Entry e = at(id++, 8);
            e.user = user;
            entries.push_back(e);
        }
    }
    // Tables: null, blank and 8-bit; actions: the 8-bit bytes of "AÇÃO".
    entries[0].table = nullptr;
    entries[1].table = nullptr;
    entries[2].table = "";
    entries[3].table = "PRE\xC7OS";
    entries[4].action = "A\xC7\xC3O";
    dataset::ResultSet set;
    // Bars rank by count, with ties in name order. U03 and U07 come first with 5 each, then eight
    // of the one-entry users in name order. U11 and U12 fall past the tenth bar and add up to
    // "Outros": 2 of 20 = 10,0%.
    const ResultSummary s = makeSummary(logSet(set, entries), false);
    EXPECT_EQ(s.entries, 20u);
    EXPECT_EQ(
        labels(s.users),
        (QStringList{
            "U03: 5 registro(s) (25,0%)", "U07: 5 registro(s) (25,0%)", "U01: 1 registro(s) (5,0%)",
            "U02: 1 registro(s) (5,0%)", "U04: 1 registro(s) (5,0%)", "U05: 1 registro(s) (5,0%)",
            "U06: 1 registro(s) (5,0%)", "U08: 1 registro(s) (5,0%)", "U09: 1 registro(s) (5,0%)",
            "U10: 1 registro(s) (5,0%)", "Outros: 2 registro(s) (10,0%)"}));
    // Items 9 and 10 are the last named user and "Outros", whose empty filter value means no
    // filter.
    EXPECT_EQ(filterValues(s.users).mid(9), (QStringList{"U10", ""})) << "Outros filters nothing";
    // The action's 8-bit bytes come back as the same text in both the label and the filter value.
    EXPECT_EQ(labels(s.actions), (QStringList{QStringLiteral("MSG: 19 registro(s) (95,0%)"),
                                              QStringLiteral("AÇÃO: 1 registro(s) (5,0%)")}));
    EXPECT_EQ(filterValues(s.actions), (QStringList{"MSG", QStringLiteral("AÇÃO")}));
    // Null tables share one "(sem tabela)" bar, kept apart from the blank name, which shows as an
    // empty label. Among the one-entry bars the empty name sorts first.
    EXPECT_EQ(labels(s.tables), (QStringList{QStringLiteral("CLIENTES: 16 registro(s) (80,0%)"),
                                             QStringLiteral("(sem tabela): 2 registro(s) (10,0%)"),
                                             QStringLiteral(": 1 registro(s) (5,0%)"),
                                             QStringLiteral("PREÇOS: 1 registro(s) (5,0%)")}));
    EXPECT_EQ(filterValues(s.tables), (QStringList{"CLIENTES", "", "", QStringLiteral("PREÇOS")}))
        << "neither a null nor a blank table can be filtered by";

    // An unopened set gives a default summary in which only the wholePeriod flag passed in is set.
    dataset::ResultSet closed;
    ResultSummary empty;
    empty.wholePeriod = true;
    EXPECT_TRUE(makeSummary(closed, true) == empty);
}

// Counts use '.' between thousands, and percentages have one decimal after a comma: 0.1234 shows
// as 12,3%.
TEST(ResultSummary, LabelsCountWithBrazilianGroupingAndDecimalComma) {
    struct Case {
        const char* name;
        std::uint64_t count;
        double share;
        QString label;
    };
    // A name holding %1 and %2 stays as written, so names are never taken as format placeholders.
    const Case cases[] = {
        {"ADMIN", 1234, 0.1234, "ADMIN: 1.234 registro(s) (12,3%)"},
        {"X", 1234567, 1, "X: 1.234.567 registro(s) (100,0%)"},
        {"%1 %2", 0, 0, "%1 %2: 0 registro(s) (0,0%)"},
    };
    for (const Case& c : cases) {
        SummaryBar b;
        b.name = c.name;
        b.count = c.count;
        b.share = c.share;
        EXPECT_EQ(b.label(), c.label);
    }
}

// Every entry is in one bar of each section, "Outros" and the nulls
// included, so that the shares add up to the whole.
TEST(ResultSummary, SharesAddUpToTheWhole) {
    struct Case {
        std::vector<int> perUser;
        QStringList shown;  // the users' percentages
    };
    const Case cases[] = {
        {{1, 1, 1}, {"33,3%", "33,3%", "33,3%"}},
        {{2, 1}, {"66,7%", "33,3%"}},
        {{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 1, 1, 1},
         {"9,6%", "9,6%", "9,6%", "9,6%", "9,6%", "9,6%", "9,6%", "9,6%", "9,6%", "9,6%", "4,1%"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        // All names exist before any entry points at one, so the c_str pointers stay valid while
        // entries are built and read.
        for (std::size_t u = 0; u < c.perUser.size(); ++u)
            names.push_back("U" + std::to_string(100 + u));
        std::vector<Entry> entries;
        double id = 1;
        for (std::size_t u = 0; u < c.perUser.size(); ++u) {
            for (int i = 0; i < c.perUser[u]; ++i) {
                const int n = static_cast<int>(id);
                // Dates run over seven days and hours over 24, and every third table is null, so
                // each section has several bars, the null ones included.
                Entry e =
                    when(id++, CivilDate{2014, 3, 1 + n % 7}, dataset::TimeValue{n % 24, 0, 0, 0});
                e.user = names[u].c_str();
                e.table = n % 3 == 0 ? nullptr : "T";
                entries.push_back(e);
            }
        }
        dataset::ResultSet set;
        const ResultSummary s = makeSummary(logSet(set, entries), false);
        QStringList shown;
        for (const SummaryBar& b : s.users)
            shown << b.label().section(u'(', -1).chopped(1);
        EXPECT_EQ(shown, c.shown);
        // Whatever the rounded labels show, the stored shares of each section must add up to 1 and
        // its counts to the number of entries.
        for (const auto* bars : {&s.users, &s.actions, &s.tables, &s.weekdays, &s.hours}) {
            std::uint64_t count = 0;
            double share = 0;
            for (const SummaryBar& b : *bars) {
                count += b.count;
                share += b.share;
            }
            EXPECT_EQ(count, s.entries);
            EXPECT_NEAR(share, 1.0, 1e-12);
        }
    }
}

// 2 January 1800 comes before the server's day 0.
TEST(ResultSummary, WeekdaysAndHoursOfTheDay) {
    dataset::ResultSet set;
    // 1, 2 and 3 March 2014 fall on Saturday, Sunday and Monday, and 2 January 1800 on a Thursday.
    // The entry with neither date nor time fills the "(sem data)" and "(sem hora)" bars.
    const ResultSummary s = makeSummary(
        logSet(set, {when(1, CivilDate{2014, 3, 1}, dataset::TimeValue{8, 15, 0, 0}),
                     when(2, CivilDate{2014, 3, 2}, dataset::TimeValue{23, 59, 59, 9999}),
                     when(3, CivilDate{2014, 3, 3}, dataset::TimeValue{0, 0, 0, 0}),
                     when(4, CivilDate{1800, 1, 2}, dataset::TimeValue{12, 0, 0, 0}),
                     when(5, std::nullopt, std::nullopt)}),
        false);
    EXPECT_EQ(
        labels(s.weekdays),
        (QStringList{"domingo: 1 registro(s) (20,0%)", "segunda-feira: 1 registro(s) (20,0%)",
                     QStringLiteral("terça-feira: 0 registro(s) (0,0%)"),
                     "quarta-feira: 0 registro(s) (0,0%)", "quinta-feira: 1 registro(s) (20,0%)",
                     "sexta-feira: 0 registro(s) (0,0%)",
                     QStringLiteral("sábado: 1 registro(s) (20,0%)"),
                     "(sem data): 1 registro(s) (20,0%)"}));
    // There is one bar for each hour 00 to 23, then "(sem hora)", so bar i is hour i, which the
    // check on bar 5 relies on; 23:59:59 still falls in bar 23.
    ASSERT_EQ(s.hours.size(), 25u);
    QStringList counted;
    for (const SummaryBar& b : s.hours) {
        if (b.count > 0)
            counted << b.label();
    }
    EXPECT_EQ(counted, (QStringList{"00: 1 registro(s) (20,0%)", "08: 1 registro(s) (20,0%)",
                                    "12: 1 registro(s) (20,0%)", "23: 1 registro(s) (20,0%)",
                                    "(sem hora): 1 registro(s) (20,0%)"}));
    EXPECT_EQ(s.hours[5].label(), "05: 0 registro(s) (0,0%)");
}

// Flattens each gap into its two IDs and the set rows they sit at, so whole lists of gaps can be
// compared.
std::vector<std::int64_t> gapIds(const ResultSummary& s) {
    std::vector<std::int64_t> ids;
    for (const IdGap& g : s.gaps)
        ids.insert(ids.end(), {g.before, g.after, static_cast<std::int64_t>(g.beforeRow),
                               static_cast<std::int64_t>(g.afterRow)});
    return ids;
}

// The set in another order than its IDs, with gaps at the lowest and the
// highest of them: each gap names the IDs and rows on either side.
TEST(ResultSummary, GapsInTheNumberingInIdOrder) {
    dataset::ResultSet set;
    // Rows 0 to 6 hold IDs 6, 10, 3, 4, 1, 5, 12. In ID order the gaps are 1–3 (rows 4 and 2),
    // 6–10 (rows 0 and 1) and 10–12 (rows 1 and 6), missing 1 + 3 + 1 = 5 numbers.
    logSet(set, {at(6, 8), at(10, 9), at(3, 10), at(4, 11), at(1, 12), at(5, 13), at(12, 14)});
    const ResultSummary s = makeSummary(set, true);
    EXPECT_EQ(gapIds(s), (std::vector<std::int64_t>{1, 3, 4, 2,   //
                                                    6, 10, 0, 1,  //
                                                    10, 12, 1, 6}));
    EXPECT_EQ(s.missingIds, 5u);
    EXPECT_EQ(s.gapsTitle(), QStringLiteral("Lacunas na numeração: 3 (5 números)"));
    EXPECT_EQ(s.gaps[1].label(), QStringLiteral("Entre 6 e 10: 3 número(s)"));

    // Without a whole period nothing is looked for.
    EXPECT_TRUE(makeSummary(set, false).gaps.empty());
    // Without gaps.
    logSet(set, {at(2, 8), at(1, 8), at(3, 8)});
    // IDs 2, 1, 3 are consecutive once sorted, so the set's order alone makes no gap.
    EXPECT_TRUE(makeSummary(set, true).gaps.empty());
}

TEST(ResultSummary, EntriesWhoseDateAndTimeRunBackwards) {
    // The entry keeps its date but loses its time, and a missing time alone is enough to leave it
    // out of the comparison.
    Entry undated = at(5, 0);
    undated.time.reset();
    Entry dayBefore = at(7, 23);
    dayBefore.date = CivilDate{2014, 2, 28};
    dataset::ResultSet set;
    // In the set's order 4 comes before 2, but in ID order 3 is the one after 2.
    logSet(set,
           {at(1, 8), at(4, 10), at(2, 9), at(3, 8, 30), undated, at(6, 7), dayBefore, at(8, 7)});
    // Each entry is compared only with the one just before it in ID order. 3 at 08:30 follows 2 at
    // 09:00, and 7 on 28 February follows 6 on 1 March. 6 at 07:00 is not flagged against 4 at
    // 10:00.
    const ResultSummary s = makeSummary(set, true);
    std::vector<std::pair<std::int64_t, std::int64_t>> found;
    for (const TimeReversal& r : s.reversals)
        found.emplace_back(r.id, r.previousId);
    // 6 follows an entry without a time: nothing to compare it with.
    EXPECT_EQ(found, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 2}, {7, 6}}));
    // row and previousRow are positions in the set, not IDs: ID 3 sits at row 3 and ID 2 at row 2.
    EXPECT_EQ(s.reversals[0].row, 3u);
    EXPECT_EQ(s.reversals[0].previousRow, 2u);
    EXPECT_EQ(s.reversals[0].label(), "3: 01/03/2014 08:30:00, antes de 2 (01/03/2014 09:00:00)");
    EXPECT_EQ(s.reversalsTitle(), "Registros com data e hora fora de ordem: 2");
    // Like gaps, reversals are looked for only in a whole period.
    EXPECT_TRUE(makeSummary(set, false).reversals.empty());
}

// Rows appended to a result are added to its summary as if it were made
// again: in ID order after the others (a search's rows, following), and
// before them, which puts every row in ID order again.
TEST(ResultSummary, ExtendedByAppendedRowsAsIfMadeAgain) {
    // Builds an entry on 1 March 2014 at the given hour, with the given user and table.
    const auto entry = [](double id, int hour, const char* user, const char* table) {
        Entry e = at(id, hour);
        e.user = user;
        e.table = table;
        return e;
    };
    struct Case {
        const char* name;
        std::vector<Entry> first, appended;
    };
    // The cases cover gaps and backward times among appended rows, IDs lower than those already
    // counted, a repeated ID, a set that starts empty, and users passing the ten-bar limit so that
    // "Outros" changes.
    const Case cases[] = {
        {"in ID order, with a gap and a time backwards",
         {entry(1, 8, "ANA", "A"), entry(2, 9, "BIA", nullptr)},
         {entry(3, 10, "ANA", "B"), entry(6, 7, "CAU", "A"), entry(7, 8, "DUD", nullptr),
          entry(9, 8, "EVA", "C")}},
        {"lower IDs than those before",
         {entry(5, 8, "ANA", "A"), entry(8, 9, "BIA", "A")},
         {entry(9, 10, "ANA", "B"), entry(2, 7, "CAU", "A"), entry(6, 11, "ANA", "A")}},
        {"the same ID again", {entry(5, 8, "ANA", "A")}, {entry(5, 7, "ANA", "A")}},
        {"from nothing", {}, {entry(1, 8, "ANA", "A"), entry(4, 7, "BIA", "B")}},
        {"more than ten values",
         {entry(1, 8, "U1", "A"), entry(2, 8, "U2", "A"), entry(3, 8, "U3", "A"),
          entry(4, 8, "U4", "A"), entry(5, 8, "U5", "A"), entry(6, 8, "U6", "A")},
         {entry(7, 8, "U7", "A"), entry(8, 8, "U8", "A"), entry(9, 8, "U9", "A"),
          entry(10, 8, "UA", "A"), entry(11, 8, "UB", "A"), entry(12, 8, "UC", "A"),
          entry(13, 8, "U1", "A")}},
    };
    for (const Case& c : cases) {
        std::vector<Entry> all = c.first;
        all.insert(all.end(), c.appended.begin(), c.appended.end());
        for (const bool whole : {false, true}) {
            // Appended one at a time and all at once.
            for (const std::size_t step : {std::size_t{1}, c.appended.size()}) {
                SCOPED_TRACE(std::string(c.name) + (whole ? ", whole period" : "") + ", by " +
                             std::to_string(step));
                dataset::ResultSet set;
                ResultSummary grown = makeSummary(logSet(set, c.first), whole);
                for (std::size_t from = 0; from < c.appended.size(); from += step) {
                    const auto end = std::min(c.appended.size(), from + step);
                    // Appending to the same set keeps the earlier rows, so extendSummary sees a
                    // set that has already grown.
                    set.append(rowsOf({c.appended.begin() + static_cast<std::ptrdiff_t>(from),
                                       c.appended.begin() + static_cast<std::ptrdiff_t>(end)}));
                    extendSummary(grown, set);
                }
                dataset::ResultSet made;
                const ResultSummary again = makeSummary(logSet(made, all), whole);
                EXPECT_EQ(labels(grown.users), labels(again.users));
                EXPECT_EQ(gapIds(grown), gapIds(again));
                EXPECT_EQ(grown.reversals.size(), again.reversals.size());
                // The label, gap and reversal checks only narrow down a failure; operator==
                // compares the whole summary.
                EXPECT_TRUE(grown == again);
            }
        }
    }
}

// A result too large for one thread is counted in two halves and merged:
// the same as counting it in steps that each thread counts alone, with a gap
// and a time backwards where the halves meet.
TEST(ResultSummary, CountedInTwoHalvesAsInSteps) {
    // Each step of half the split size is counted by one thread, while the full result, 1.5 times
    // the split size, is split in two.
    const std::size_t step = kSummarySplitRows / 2;
    const std::size_t total = 3 * step;
    const char* users[] = {"ANA", "BIA", "CAU", "DEA", "EVA", "FIA",
                           "GUI", "HEL", "IVO", "JOE", "KAI", "LIA"};
    const char* tables[] = {"A", "B", nullptr};
    std::vector<Entry> all;
    all.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        const int n = static_cast<int>(i);
        // From the middle on, IDs skip three numbers. Row total/2 − 1 has ID total/2 and the next
        // row has ID total/2 + 4, so a whole-period summary finds one gap of 3 numbers.
        Entry e = when(static_cast<double>(i + 1 + (i >= total / 2 ? 3 : 0)),
                       CivilDate{2014, 1 + n / 20000, 1 + n / 1000 % 28},
                       dataset::TimeValue{n / 60 % 24, n % 60, 0, 0});
        // Spreads the entries across the twelve users rather than in runs of one user.
        e.user = users[(i * 7 + i / 13) % std::size(users)];
        e.table = tables[i % 3];
        all.push_back(e);
    }
    // Midnight on the first row of the second half makes its time run back from the row before it,
    // where the halves meet.
    all[total / 2].time = dataset::TimeValue{0, 0, 0, 0};
    for (const bool whole : {false, true}) {
        dataset::ResultSet halves;
        const ResultSummary made = makeSummary(logSet(halves, all), whole);
        dataset::ResultSet steps;
        logSet(steps, {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(step)});
        ResultSummary grown = makeSummary(steps, whole);
        for (std::size_t from = step; from < total; from += step) {
            steps.append(rowsOf({all.begin() + static_cast<std::ptrdiff_t>(from),
                                 all.begin() + static_cast<std::ptrdiff_t>(from + step)}));
            extendSummary(grown, steps);
        }
        EXPECT_EQ(made.entries, total);
        EXPECT_EQ(labels(made.users), labels(grown.users));
        EXPECT_EQ(gapIds(made), gapIds(grown));
        // A whole period finds exactly the one gap; without a whole period no gaps or reversals
        // are looked for.
        EXPECT_EQ(made.gaps.size(), whole ? 1u : 0u);
        EXPECT_EQ(made.reversals.empty(), !whole);
        EXPECT_TRUE(made == grown);
    }
}

}  // namespace
