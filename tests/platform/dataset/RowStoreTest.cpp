#include "dataset/LateTexts.h"
#include "dataset/ResultSet.h"
#include "dataset/RowStore.h"
#include "dataset/Values.h"

#include "LogFields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::logFields;

TEST(RowStore, KeepsEveryValueOfEveryRowAndNullsReadAsEmpty) {
    dataset::RowStore rows(logFields());
    const std::string big(300'000, '\xE7');  // past the arena's chunk: a block of its own
    dataset::appendRow(
        rows, {1.5, firebird::CivilDate{2014, 3, 4}, dataset::TimeValue{8, 5, 7, 250}, "ANA",
               "INCLUIU", "CLIENTE", std::string_view(big)});
    dataset::appendRow(rows, {2.0, nullptr, nullptr, "", nullptr, nullptr, ""});
    for (int i = 0; i < 5000; ++i) {
        const std::string text = "linha " + std::to_string(i);
        dataset::appendRow(rows, {3.0 + i, nullptr, nullptr, "U", "SQL", nullptr, text});
    }
    ASSERT_EQ(rows.size(), 5002u);

    EXPECT_EQ(rows.floatValue(0, 0), 1.5);
    EXPECT_EQ(rows.dateValue(0, 1), firebird::iscDateFromCivil({2014, 3, 4}));
    const auto t = dataset::timeValueFromIscTime(rows.timeValue(0, 2));
    EXPECT_EQ(std::tie(t.hour, t.minute, t.second, t.millisecond), std::make_tuple(8, 5, 7, 250));
    EXPECT_EQ(rows.text(0, 3), "ANA");
    EXPECT_EQ(rows.text(0, 5), "CLIENTE");
    EXPECT_EQ(rows.text(0, 6), big);

    // Empty texts are values, not nulls; a null after a value reads as zero.
    EXPECT_FALSE(rows.isNull(1, 3));
    EXPECT_EQ(rows.text(1, 3), "");
    EXPECT_FALSE(rows.isNull(1, 6));
    EXPECT_TRUE(rows.isNull(1, 1));
    EXPECT_EQ(rows.dateValue(1, 1), 0);
    EXPECT_TRUE(rows.isNull(1, 4));
    EXPECT_EQ(rows.text(1, 4), "");

    EXPECT_EQ(rows.floatValue(5001, 0), 5002.0);
    EXPECT_EQ(rows.text(5001, 6), "linha 4999");
    EXPECT_EQ(rows.text(5001, 4), "SQL");
}

TEST(RowStore, RefusesWrongTypesAndPositionsAndLeavesThePendingRowClean) {
    dataset::RowStore rows(logFields());
    EXPECT_THROW(dataset::appendRow(rows, {1.0, nullptr, nullptr, 5.0, nullptr, nullptr, nullptr}),
                 std::invalid_argument);
    EXPECT_THROW(dataset::appendRow(rows, {1.0}), std::invalid_argument);
    dataset::appendRow(rows, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.isNull(0, 0));  // the refused row's 1.0 did not leak into this one
    EXPECT_THROW((void)rows.text(0, 0), std::invalid_argument);
    EXPECT_THROW((void)rows.text(1, 3), std::out_of_range);
    EXPECT_THROW((void)rows.isNull(0, 7), std::out_of_range);
}

TEST(RowStore, HoldsLittleMoreThanTheValuesThemselvesAtAnySize) {
    const std::string text(200, 'x');
    const std::size_t valueBytes = 8 + 4 + 4 + 7 + 7 + 8 + 200;
    for (const int count : {1000, 10000, 20000, 150000}) {
        dataset::RowStore rows(logFields());
        for (int i = 0; i < count; ++i) {
            dataset::appendRow(
                rows, {double(i), firebird::CivilDate{2014, 3, 4}, dataset::TimeValue{8, 0, 0, 0},
                       "USUARIO", "INCLUIU", "CLIENTES", std::string_view(text)});
        }
        EXPECT_EQ(rows.rowBytes(), count * valueBytes);
        EXPECT_GE(rows.bytesHeld(), rows.rowBytes());
        EXPECT_LE(rows.bytesHeld(), rows.rowBytes() * 3 / 2)
            << count << " rows: " << double(rows.bytesHeld()) / double(rows.rowBytes()) << "x";
    }
}

// A text that comes after its row: the row holds its number, reads as empty
// until it comes, and keeps it through the copies of a handover; the other
// texts of the row, before and after it, are untouched.
TEST(RowStore, ATextThatComesLaterIsReadOnceItHasComeAndSurvivesCopies) {
    auto late = std::make_shared<dataset::LateTexts>();
    dataset::RowStore fetched(logFields());
    fetched.setLateTexts(late);
    for (int i = 0; i < 3; ++i) {
        const std::string user = "U" + std::to_string(i);
        const std::string table = "T" + std::to_string(i);
        fetched.setFloat(0, i);
        fetched.setText(3, user);
        fetched.setLateText(6, late->expect({"key" + std::to_string(i), i, {}}));
        fetched.setText(5, table);
        fetched.commitRow();
    }
    // A number past four thousand million is held whole, in a longer record.
    fetched.setFloat(0, 3);
    fetched.setLateText(6, 5'000'000'000);
    fetched.commitRow();
    fetched.setFloat(0, 4);
    fetched.setNull(6);  // no text to come
    fetched.commitRow();
    late->rowsEnded();

    dataset::ResultSet set;
    set.open(dataset::RowStore(logFields()));
    set.append(fetched);  // as the rows handed over are
    EXPECT_EQ(set.rows().lateNumber(1, 6), 1u);
    EXPECT_FALSE(set.rows().arrivedText(1, 6).has_value());
    EXPECT_EQ(set.text(1, 6), "");
    EXPECT_EQ(set.text(1, 5), "T1");
    EXPECT_EQ(set.text(2, 3), "U2");
    EXPECT_EQ(set.rows().lateNumber(3, 6), 5'000'000'000u);
    EXPECT_TRUE(set.isNull(4, 6));
    EXPECT_FALSE(set.rows().lateNumber(4, 6).has_value());
    EXPECT_EQ(set.floatValue(4, 0), 4);
    EXPECT_EQ(late->recordKey(1), "key1");

    // One asked for comes ahead of the others, once.
    std::vector<std::uint64_t> asked;
    set.setTextLoader([&](std::uint64_t n) {
        asked.push_back(n);
        late->fill(n, "ahead");
    });
    EXPECT_EQ(set.text(2, 6), "ahead");
    EXPECT_EQ(set.text(2, 6), "ahead");
    EXPECT_EQ(asked, std::vector<std::uint64_t>{2});
    EXPECT_FALSE(late->progress().complete());

    // The stream's own fill of it does not replace it.
    for (std::uint64_t n = 0; n < 3; ++n)
        late->fill(n, std::string(n * 1000, 'a'));
    EXPECT_TRUE(late->complete());
    EXPECT_EQ(late->recordKey(1), "") << "the keys go once every text is in";
    EXPECT_EQ(set.text(0, 6), "");
    EXPECT_EQ(set.text(1, 6), std::string(1000, 'a'));
    EXPECT_EQ(set.text(2, 6), "ahead");
    EXPECT_EQ(set.text(2, 5), "T2");
    // The texts that came count among the values.
    EXPECT_EQ(set.rowBytes(), fetched.rowBytes());
    EXPECT_GE(set.rowBytes(), 1000u + 5u);
}

}  // namespace
