/*
 * Checks dataset::sortedRows, which returns the row positions of a result set ordered by one
 * field, ascending or descending. One shared six-row set is built on first use. It has ties and
 * nulls in every column, so each expected list fixes both where nulls go and that equal values
 * stay in order. A second test covers a set with no rows.
 */
#include "dataset/ResultSet.h"
#include "dataset/SortOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using dataset::TimeValue;
using firebird::CivilDate;

// Rows with ties in every field, and nulls, so that order among equals shows.
dataset::ResultSet& sample() {
    // Function-local static: it is filled on the first call and handed back on every later call,
    // since active() is true once open has run.
    static dataset::ResultSet set;
    if (set.active())
        return set;
    dataset::RowStore rows({{"ID", dataset::FieldType::Float, 0, true},
                            {"DATA", dataset::FieldType::Date, 0, false},
                            {"HORA", dataset::FieldType::Time, 0, false},
                            {"USUARIO", dataset::FieldType::String, 30, false}});
    dataset::appendRow(rows, {1.0, CivilDate{2014, 3, 2}, TimeValue{10, 0, 0, 0}, "bia"});
    dataset::appendRow(rows, {2.0, CivilDate{2014, 3, 1}, TimeValue{9, 0, 0, 0}, "ANA"});
    dataset::appendRow(rows, {-3.5, CivilDate{2014, 3, 2}, nullptr, "\xE7"});
    dataset::appendRow(rows, {4.0, nullptr, TimeValue{10, 0, 0, 0}, "ANA"});
    dataset::appendRow(rows, {5.0, CivilDate{1900, 1, 1}, TimeValue{0, 0, 0, 0}, nullptr});
    dataset::appendRow(rows, {6.0, CivilDate{2014, 3, 1}, TimeValue{23, 59, 59, 0}, "bia"});
    set.open(std::move(rows));
    return set;
}

// Worked case: DATA ascending puts the null row 3 first, then 1900 (row 4), then rows 1 and 5 tied
// on 2014-03-01, then rows 0 and 2 tied on 2014-03-02. Descending gives 0, 2, 1, 5, 4, 3, so tied
// rows keep 0 before 2 rather than a plain reversal.
TEST(SortOrder, ByEachKindOfFieldStableInBothDirections) {
    struct Case {
        const char* field;
        bool descending;
        std::vector<std::uint32_t> rows;
    };
    // Nulls sort below every value; equal values keep the set's order either way.
    // Texts compare as unsigned bytes: upper case, then lower, then 0xE7.
    for (const Case& c : {
             Case{"ID", false, {2, 0, 1, 3, 4, 5}},
             Case{"ID", true, {5, 4, 3, 1, 0, 2}},
             Case{"DATA", false, {3, 4, 1, 5, 0, 2}},
             Case{"DATA", true, {0, 2, 1, 5, 4, 3}},
             Case{"HORA", false, {2, 4, 1, 0, 3, 5}},
             Case{"HORA", true, {5, 0, 3, 1, 4, 2}},
             Case{"USUARIO", false, {4, 1, 3, 0, 5, 2}},
             Case{"USUARIO", true, {2, 0, 5, 1, 3, 4}},
         }) {
        const auto& set = sample();
        EXPECT_EQ(dataset::sortedRows(set, set.fieldIndex(c.field), c.descending), c.rows)
            << c.field << (c.descending ? " descending" : "");
    }
}

TEST(SortOrder, AnEmptySetHasNoRows) {
    dataset::ResultSet set;
    set.open(dataset::RowStore({{"DATA", dataset::FieldType::Date, 0, false}}));
    EXPECT_TRUE(dataset::sortedRows(set, 0, false).empty());
}

}  // namespace
