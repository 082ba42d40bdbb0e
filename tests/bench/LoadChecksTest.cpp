/*
 * Unit tests for the checks that judge a bench run. They cover reading a writer's mark from the
 * end of an entry's text, matching committed writes against logged entries, IDs against commit
 * order, the summing up of a search's IDs, and a search against the entries committed before it.
 * Each test walks a table of cases, named so that a failure says which. It compares the exact list
 * of problem strings a check returns, in order.
 */
#include "LoadChecks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using load::FoundById;
using load::Logged;
using load::RowSummary;
using load::Written;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

// Feeds the IDs in turn to a RowSummer. IDs up to staticMax, 100 by default, count as from before
// the run, and those above form ranges.
RowSummary summary(const std::vector<double>& ids, double staticMax = 100) {
    load::RowSummer summer(staticMax);
    for (const double id : ids)
        summer.add(id);
    return summer.summary();
}

TEST(LoadChecks, TheWritersMarkIsReadFromTheEndOfTheText) {
    using Mark = std::optional<std::pair<std::string, long>>;
    struct Case {
        std::string text;
        Mark mark;
    };
    const std::pair<std::string, long> l17{"L1", 17};
    // The mark counts only at the very end, and the last of several wins. A mark followed by more
    // text, or text that only looks like one, gives nothing. A non-ASCII byte before the mark does
    // not hide it.
    for (const Case& c : {
             Case{"Entrada no m\xF3"
                  "dulo" +
                      load::markOf("L1", 17),
                  l17},
             Case{load::markOf("A2", 0), Mark({"A2", 0})},
             Case{"texto" + load::markOf("A1", 3) + load::markOf("L1", 17), l17},
             Case{"texto sem marca", std::nullopt},
             Case{"texto\r\nCarga L1", std::nullopt},
             Case{load::markOf("L1", 17) + "\r\ndepois", std::nullopt},
         }) {
        EXPECT_EQ(load::markIn(c.text), c.mark) << c.text;
    }
}

TEST(LoadChecks, EachCommittedEntryIsInTheLogOnceAndNoOtherArrived) {
    // Each write: writer, entry number, start and commit time; L1's commit time of 25 is read back
    // below.
    const std::vector<Written> written = {{"A1", 0, 10, 20}, {"A1", 1, 30, 40}, {"L1", 0, 15, 25}};
    struct Case {
        const char* what;
        std::vector<Logged> logged;
        Strings problems;
        std::size_t found;
    };
    for (const Case& c : {
             // The "found" count counts log IDs that matched a write. In the duplicate case both
             // IDs count, 4. In the stranger case, ID 4 without a mark and ID 5 with an entry
             // number A1 never reported are left out, 3.
             Case{"each once", {{1, "A1", 0}, {2, "L1", 0}, {3, "A1", 1}}, {}, 3},
             Case{"one twice",
                  {{1, "A1", 0}, {2, "L1", 0}, {3, "A1", 1}, {4, "A1", 1}},
                  {"entry A1 1 twice"},
                  4},
             Case{"one missing", {{1, "A1", 0}, {3, "A1", 1}}, {"entry L1 0 not in the log"}, 2},
             Case{"strangers: no mark, and a number no writer reported",
                  {{1, "A1", 0}, {2, "L1", 0}, {3, "A1", 1}, {4, "", -1}, {5, "A1", 9}},
                  {"2 entries in the log that no writer committed"},
                  3},
             Case{"nothing arrived",
                  {},
                  {"entry A1 0 not in the log", "entry A1 1 not in the log",
                   "entry L1 0 not in the log"},
                  0},
         }) {
        FoundById found;
        EXPECT_EQ(load::checkEachEntryOnce(written, c.logged, found), c.problems) << c.what;
        EXPECT_EQ(found.size(), c.found) << c.what;
    }
    FoundById found;
    // Found is keyed by log ID and carries the write it matched.
    load::checkEachEntryOnce(written, {{7, "L1", 0}}, found);
    ASSERT_EQ(found.count(7), 1u);
    EXPECT_EQ(found.at(7).committed, 25) << "the entry is found with its commit time";
}

TEST(LoadChecks, IdsRiseWithEachWritersCommitsAndAboveEveryEarlierCommit) {
    // Writer A: entries 0 and 1; writer B: entries 0 and 1; {start, committed} in ns.
    auto entries = [](double a0, double a1, double b0, double b1) {
        // A0 runs 0 to 10, A1 20 to 30, B0 5 to 25 and B1 31 to 40. IDs are given as A0, A1, B0,
        // B1.
        return FoundById{{a0, {"A", 0, 0, 10}},
                         {a1, {"A", 1, 20, 30}},
                         {b0, {"B", 0, 5, 25}},
                         {b1, {"B", 1, 31, 40}}};
    };
    struct Case {
        const char* what;
        FoundById found;
        Strings problems;
    };
    for (const Case& c : {
             // B0's write overlaps both of A's, so either order is fine.
             Case{"in order", entries(1, 3, 2, 4), {}},
             // B0 began before A0's commit returned and ended after A1 began:
             // it may come anywhere among A's.
             Case{"overlapping writes in either order", entries(2, 3, 1, 4), {}},
             Case{"overlapping writes in either order", entries(1, 2, 3, 4), {}},
             Case{"a writer's own entries out of order",
                  entries(3, 1, 2, 4),
                  {"writer A: IDs not in the order of its commits",
                   "1 entries got a lower ID than one committed before they were written"}},
             Case{"below an entry committed before it was written",
                  entries(1, 4, 2, 3),
                  {"1 entries got a lower ID than one committed before they were written"}},
             Case{"nothing written", {}, {}},
         }) {
        // In (1, 4, 2, 3), B1 began at 31, after A1's commit at 30, yet got 3 below A1's 4. In (3,
        // 1, 2, 4), A1 began at 20, after A0's commit at 10, and got 1 below 3; that one also
        // breaks writer A's own order.
        EXPECT_EQ(load::checkIdOrder(c.found), c.problems) << c.what;
    }
    // A commit returning at the very moment another insert begins does not bind it.
    EXPECT_THAT(load::checkIdOrder({{2, {"A", 0, 0, 10}}, {1, {"B", 0, 10, 20}}}), IsEmpty());
}

TEST(LoadChecks, ASearchIsSummedUpAsItsOperatorReadsIt) {
    struct Case {
        const char* what;
        std::vector<double> ids;
        bool ordered;
        std::size_t lowCount;
        std::vector<std::pair<long long, long long>> ranges;
    };
    for (const Case& c : {
             // With staticMax 100, 5, 7 and 100 are low, 3 of them. 101..103, 105 and 107..108
             // form the ranges, and the duplicate 5 counts once. In the step back, 102 after 103
             // breaks the order and appears in no range.
             Case{"nothing", {}, true, 0, {}},
             Case{"before the run and ranges after",
                  {5, 7, 100, 101, 102, 103, 105, 107, 108},
                  true,
                  3,
                  {{101, 103}, {105, 105}, {107, 108}}},
             Case{"a duplicate", {5, 5}, false, 1, {}},
             Case{"a step back", {101, 103, 102}, false, 0, {{101, 101}, {103, 103}}},
         }) {
        const RowSummary s = summary(c.ids);
        EXPECT_EQ(s.ordered, c.ordered) << c.what;
        EXPECT_EQ(s.lowCount, c.lowCount) << c.what;
        EXPECT_EQ(s.ranges, c.ranges) << c.what;
    }
    // The low hash depends only on the IDs up to staticMax. Adding 200 leaves it the same, and
    // changing either low ID changes it.
    EXPECT_EQ(summary({5, 7}).lowHash, summary({5, 7, 200}).lowHash);
    EXPECT_NE(summary({5, 7}).lowHash, summary({5, 8}).lowHash);
    EXPECT_NE(summary({5, 7}).lowHash, summary({6, 7}).lowHash);
}

TEST(LoadChecks, ASearchHoldsEveryMatchingEntryCommittedBeforeItAndNothingElse) {
    // Entries 101..105 arrived during the run, committed at 10..50; the
    // search began at 35, after the commits of 101..103.
    const FoundById found = {{101, {"L1", 0, 5, 10}},
                             {102, {"L1", 1, 15, 20}},
                             {103, {"L1", 2, 25, 30}},
                             {104, {"L1", 3, 35, 40}},
                             {105, {"L1", 4, 45, 50}}};
    // 101..103 were committed at 10, 20 and 30, before the search began at 35. 104 and 105 may
    // appear or not.
    const load::Ns started = 35;
    // The matching set: 1, 2 and 3 from before the run, plus every entry of the run.
    const RowSummary all = summary({1, 2, 3, 101, 102, 103, 104, 105});
    struct Case {
        const char* what;
        std::vector<double> seen;
        RowSummary matching;
        Strings problems;
    };
    for (const Case& c : {
             Case{"all of them", {1, 2, 3, 101, 102, 103, 104, 105}, all, {}},
             Case{"those committed before it", {1, 2, 3, 101, 102, 103}, all, {}},
             Case{"one committed before it missing",
                  {1, 2, 3, 101, 103},
                  all,
                  {"1 entries committed before the search missing"}},
             Case{"a row that does not exist",
                  {1, 2, 3, 101, 102, 103, 106},
                  all,
                  {"1 rows that do not match or do not exist"}},
             Case{"a row that does not match",
                  {1, 2, 3, 101, 102, 103},
                  summary({1, 2, 3, 101, 103}),
                  {"1 rows that do not match or do not exist"}},
             Case{"one from before the run missing",
                  {1, 2, 101, 102, 103},
                  all,
                  {"entries of before the run missing or extra (2 of 3)"}},
             Case{"another from before the run instead",
                  {1, 2, 4, 101, 102, 103},
                  all,
                  {"entries of before the run missing or extra (3 of 3)"}},
             Case{"out of order, whatever else",
                  {1, 2, 3, 102, 101},
                  all,
                  {"rows not in ascending ID or duplicated"}},
         }) {
        // The seen IDs are summed up the same way as the matching ones. A missing 102 or an extra
        // 106 is reported, and so is a row not in the matching set. Low IDs differing from 1, 2, 3
        // are reported with the seen count of 3, even when only their hash differs. Rows out of
        // order are reported alone.
        EXPECT_EQ(load::checkSearch(summary(c.seen), started, c.matching, found), c.problems)
            << c.what;
    }
}

}  // namespace
