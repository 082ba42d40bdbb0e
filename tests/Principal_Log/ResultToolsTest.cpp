/*
 * Tests the tools that display a log result. LikeMatch marks the byte ranges a SQL LIKE filter
 * matched in a text. Timeline counts a result set's entries per day, or per hour when they share
 * one day, and can take appended rows. TimelineStrip draws those periods as bars reachable through
 * accessibility and the mouse. A last test checks that widgets::ResultSetModel reports rows
 * appended to its set as inserted at the end of the grid, sorted or not.
 */
#include "Principal_Log/LikeMatch.h"
#include "Principal_Log/Timeline.h"
#include "Principal_Log/TimelineStrip.h"
#include "dataset/ResultSet.h"
#include "widgets/ResultSetModel.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ranges = std::vector<LikeMatch::Range>;

TEST(LikeMatch, MarksWhatTheServersLikeMatched) {
    struct Case {
        const char* filter;
        std::string text;
        Ranges marked;
    };
    // Offsets count bytes, ranges are half-open and are merged when they overlap or touch, and
    // case must match as stored. As an example, "_" takes one byte, so "a\n_" fails at "a\r\nb",
    // where CR stands in place of LF, and marks "a\nb" at 5–8. With "a%c" each start takes its
    // shortest match, giving 0–3 and 4–7 in "a1c2a3c".
    const std::vector<Case> cases = {
        {"", "abc", {}},
        {"%", "abc", {}},
        {"%%", "", {}},
        {"cli", "o cliente e o CLIENTE", {{2, 5}}},  // case as stored
        {"abc", "abc", {{0, 3}}},                    // the whole text
        {"ab", "ab ab", {{0, 2}, {3, 5}}},           // at the start and the end
        {"aa", "aaa", {{0, 3}}},                     // overlapping: joined
        {"ab", "abab", {{0, 4}}},                    // touching: joined
        {"a_c", "abc a-c ac", {{0, 3}, {4, 7}}},
        {"_", "xy", {{0, 2}}},
        {"a\n_", "a\r\nb a\nb", {{5, 8}}},     // "_" is one byte, CR and LF two
        {"a%c", "a1c2a3c", {{0, 3}, {4, 7}}},  // the shortest from each start
        {"ab%ab", "ababab", {{0, 6}}},
        {"a%b%c", "a b c a c", {{0, 5}}},
        {"%x%", "axbx", {{1, 2}, {3, 4}}},  // "%" at the ends changes nothing
        {"50%", "pago 50% ou 50", {{5, 7}, {12, 14}}},
        {"a%z", "abc", {}},
        {"\xE7\xE3o", "A\xC7\xC3O a\xE7\xE3o", {{6, 9}}},  // 8-bit bytes, case exact
        {"_\xE9", "\xE9\xE9\xE9", {{0, 3}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LikeMatch(c.filter).find(c.text), c.marked)
            << '"' << c.filter << "\" in \"" << c.text << '"';
    }
}

TEST(LikeMatch, APartOfALongTextCostsBoundedWork) {
    // The text is 10 MiB of 'a' with "abc" at offset 5,000,000, and each call looks at a window
    // around it rather than at the whole text.
    std::string text(10 * 1024 * 1024, 'a');
    text.replace(5'000'000, 3, "abc");
    const LikeMatch m("abc");
    // The match 5,000,000–5,000,003 ends within the limit 5,002,000 and is found. With the limit
    // at 5,000,002 the same match is dropped, though it starts inside the window. "a%_b" could
    // reach the 'b' at 5,000,001, but a budget of 1000 ends the search first.
    EXPECT_EQ(m.find(text, 4'999'000, 5'001'000, 5'002'000), (Ranges{{5'000'000, 5'000'003}}));
    // A stretch that ends past the limit is not found.
    EXPECT_EQ(m.find(text, 4'999'000, 5'000'001, 5'000'002), Ranges{});
    // A budget spent stops the search with what was found by then.
    EXPECT_TRUE(LikeMatch("a%_b").find(text, 0, text.size(), text.size(), 1000).empty());
}

// Builds a set of only ID, DATA and HORA, enough for a timeline. IDs count from 1 in the given
// order, and every time is half past the given hour.
dataset::ResultSet& logSet(dataset::ResultSet& set,
                           const std::vector<std::pair<firebird::CivilDate, int>>& entries) {
    dataset::RowStore rows({{"ID", dataset::FieldType::Float, 0, true},
                            {"DATA", dataset::FieldType::Date, 0, false},
                            {"HORA", dataset::FieldType::Time, 0, false}});
    double id = 1;
    for (const auto& [date, hour] : entries)
        dataset::appendRow(rows, {id++, date, dataset::TimeValue{hour, 30, 0, 0}});
    set.open(std::move(rows));
    return set;
}

// Adds each period's first set row to its label, so the tests also check which row a period leads
// to.
QStringList labels(const Timeline& t) {
    QStringList l;
    for (const auto& p : t.periods)
        l << t.label(p) + QStringLiteral(" @%1").arg(p.firstRow);
    return l;
}

TEST(Timeline, DaysWithGapsOrHoursOfTheOneDay) {
    dataset::ResultSet set;
    EXPECT_TRUE(makeTimeline(set).empty());  // closed
    logSet(set, {});
    EXPECT_TRUE(makeTimeline(set).empty());  // no entries

    // Rows 0–3 fall on 31/03, 02/04, 31/03 and 02/04, giving two periods led by rows 0 and 1. The
    // keys span two days while only two dates have entries, so the empty 1 April lies between
    // them.
    logSet(set, {{{2014, 3, 31}, 8}, {{2014, 4, 2}, 9}, {{2014, 3, 31}, 7}, {{2014, 4, 2}, 9}});
    Timeline t = makeTimeline(set);
    EXPECT_FALSE(t.byHour);
    EXPECT_EQ(t.lastKey - t.firstKey, 2) << "the 1st of April is a gap";
    EXPECT_EQ(labels(t),
              (QStringList{"31/03/2014: 2 registro(s) @0", "02/04/2014: 2 registro(s) @1"}));
    EXPECT_EQ(t.largest, 2u);

    // All entries share one day, so the periods are hours in time order; 23:00 holds rows 0 and 2
    // and is led by row 0 though listed last.
    logSet(set, {{{2014, 3, 31}, 23}, {{2014, 3, 31}, 0}, {{2014, 3, 31}, 23}, {{2014, 3, 31}, 5}});
    t = makeTimeline(set);
    EXPECT_TRUE(t.byHour);
    EXPECT_EQ(labels(t), (QStringList{"31/03/2014 00:00: 1 registro(s) @1",
                                      "31/03/2014 05:00: 1 registro(s) @3",
                                      "31/03/2014 23:00: 2 registro(s) @0"}));
}

// Rows appended to a result are counted into its timeline as if it were made
// again: new days before, between and after, an hourly timeline that stays
// within its day and one that a new day turns into days.
TEST(Timeline, ExtendedByAppendedRowsAsIfMadeAgain) {
    using Entries = std::vector<std::pair<firebird::CivilDate, int>>;
    struct Case {
        const char* name;
        Entries first, appended;
    };
    const Case cases[] = {
        {"days: the same, a later, an earlier and one between",
         {{{2014, 3, 10}, 8}, {{2014, 3, 12}, 9}},
         {{{2014, 3, 12}, 1}, {{2014, 3, 20}, 2}, {{2014, 3, 1}, 3}, {{2014, 3, 11}, 4}}},
        {"hours within the day", {{{2014, 3, 10}, 8}}, {{{2014, 3, 10}, 8}, {{2014, 3, 10}, 3}}},
        {"hours, then another day", {{{2014, 3, 10}, 8}}, {{{2014, 3, 10}, 9}, {{2014, 3, 9}, 1}}},
        {"from nothing", {}, {{{2014, 3, 10}, 8}, {{2014, 3, 11}, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries all = c.first;
        all.insert(all.end(), c.appended.begin(), c.appended.end());
        dataset::ResultSet set;
        // Made from the first rows only. Each step then builds a fresh set of the rows so far, and
        // extendTimeline counts the rows from index from on.
        Timeline t = makeTimeline(logSet(set, c.first));
        // Appended one at a time and all at once.
        for (const std::size_t step : {std::size_t{1}, c.appended.size()}) {
            // Copies the timeline so both step sizes start from the same state.
            Timeline grown = t;
            for (std::size_t from = c.first.size(); from < all.size(); from += step) {
                dataset::ResultSet now;
                logSet(now, Entries(all.begin(),
                                    all.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(all.size(), from + step))));
                extendTimeline(grown, now, from);
            }
            dataset::ResultSet whole;
            EXPECT_EQ(labels(grown), labels(makeTimeline(logSet(whole, all))));
            // Compares the whole state, not only the labels checked above.
            EXPECT_TRUE(grown == makeTimeline(whole));
        }
    }
}

TEST(TimelineStrip, BarsAreAccessibleAndPressable) {
    dataset::ResultSet set;
    logSet(set, {{{2014, 3, 1}, 8}, {{2014, 3, 3}, 8}, {{2014, 3, 3}, 9}, {{2014, 3, 4}, 1}});
    QWidget window;
    TimelineStrip strip(&window);
    strip.setGeometry(0, 0, 400, 40);
    window.show();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Linha do tempo");
    EXPECT_EQ(a->childCount(), 0) << "empty before a result";

    // Three bars, not four: 2 March has no entries and so has no accessible child.
    strip.setTimeline(makeTimeline(set));
    ASSERT_EQ(a->childCount(), 3);
    std::vector<std::size_t> activated;
    QObject::connect(&strip, &TimelineStrip::periodActivated,
                     [&](const Timeline::Period& p) { activated.push_back(p.firstRow); });
    QStringList names;
    for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface* bar = a->child(i);
        names << bar->text(QAccessible::Name);
        EXPECT_EQ(a->indexOfChild(bar), i);
        ASSERT_NE(bar->actionInterface(), nullptr);
        EXPECT_EQ(bar->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
        // Pressing each bar emits periodActivated with its first row: 0 for 1 March, 1 for 3 March
        // (rows 1 and 2), and 3 for 4 March.
        bar->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(names, (QStringList{"01/03/2014: 1 registro(s)", "03/03/2014: 2 registro(s)",
                                  "04/03/2014: 1 registro(s)"}));
    EXPECT_EQ(activated, (std::vector<std::size_t>{0, 1, 3}));

    // Four days over 400 px: the second day is a gap, the tallest bar fills the strip.
    EXPECT_EQ(strip.periodAt({150, 35}), -1);
    // Each of the four days gets 100 px, so x = 150 falls on 2 March. The two-entry bar is 36 px
    // high and a one-entry bar half that, 18 px.
    EXPECT_EQ(strip.barRect(1).height(), 36);
    EXPECT_EQ(strip.barRect(0).height(), 18);
    activated.clear();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.barRect(1).center());
    // The click on the gap emits nothing, so only row 1 is recorded.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, {150, 35});
    EXPECT_EQ(activated, std::vector<std::size_t>{1});

    // An empty timeline removes every accessible child.
    strip.setTimeline({});
    EXPECT_EQ(a->childCount(), 0);
}

TEST(ResultSetModel, AppendedRowsAreInsertedAtTheEndOfTheGridSortedOrNot) {
    using dataset::FieldType;
    dataset::ResultSet set;
    auto rows = [](std::initializer_list<const char*> users) {
        // Every row has ID 0; only USUARIO is shown in the model.
        dataset::RowStore r(
            {{"ID", FieldType::Float, 0, true}, {"USUARIO", FieldType::String, 30}});
        for (const char* u : users)
            dataset::appendRow(r, {0.0, std::string_view(u)});
        return r;
    };
    widgets::ResultSetModel model(set, {QStringLiteral("USUARIO")});
    // Fails at once if the model's signals and row counts ever disagree.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(
        &model, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    auto shown = [&] {
        QString s;
        for (int r = 0; r < model.rowCount(); ++r)
            s += model.index(r, 0).data().toString();
        return s;
    };
    set.open(rows({"C", "A"}));
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "in the set's order");
        set.open(rows({"C", "A"}));
        // -1 turns sorting off, so rows show in the set's order.
        model.sort(sorted ? 0 : -1);
        inserted.clear();
        set.append(rows({"B", "D"}));
        // The appended rows are reported as view rows 2 and 3, at the end even when sorted, so the
        // sorted grid shows ACBD until it is sorted again.
        EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{2, 3}}));
        EXPECT_EQ(shown(), sorted ? "ACBD" : "CABD");
        // At the end of the grid, view rows and set rows coincide for appended rows in both modes.
        EXPECT_EQ(model.setRow(2), 2u);
        EXPECT_EQ(model.viewRow(3), 3);
    }
    // A new sort takes the appended rows in.
    model.sort(0);
    EXPECT_EQ(shown(), "ABCD");
}

}  // namespace
