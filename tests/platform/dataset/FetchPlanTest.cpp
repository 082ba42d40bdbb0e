// The fetch plan chosen for the link and the statement.

#include "dataset/fetch/FetchPlan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each case pairs a round trip, a statement and its columns with whether a packed plan and an
// inline plan are chosen.
TEST(FetchPlan, TextsPackedOverALinkWithLatencyAndInlineElseWhereTheStatementAllows) {
    using firebird::ColumnType;
    // An ID column and one blob column; twoTexts adds a second blob.
    const std::vector<firebird::ColumnInfo> oneText = {
        {"ID", "LOG", ColumnType::Double, 0, 0, 0, false},
        {"LOG", "LOG", ColumnType::Blob, 0, 0, 1, true},
    };
    auto twoTexts = oneText;
    twoTexts.push_back({"MORE", "LOG", ColumnType::Blob, 0, 0, 1, true});
    const char* plain = "SELECT * FROM LOG ORDER BY ID";

    struct Case {
        const char* name;
        std::optional<std::chrono::microseconds> roundTrip;  // none: the local engine
        const char* sql;
        const std::vector<firebird::ColumnInfo>& columns;
        // Zero turns inlining off in every case shown.
        std::size_t inlineLimit;
        bool packed;
        bool inlined;
    };
    // In these cases packing takes a round trip above zero, a single blob column and the plain
    // ORDER BY form. Inlining takes a nonzero limit and the plain form, even on the local engine.
    // The aliased statement gets neither.
    const Case cases[] = {
        {"local engine", std::nullopt, plain, oneText, 1000, false, true},
        {"a link without latency", 0us, plain, oneText, 1000, false, true},
        {"loopback", 60us, plain, oneText, 1000, true, true},
        {"a millisecond", 1ms, plain, oneText, 1000, true, true},
        {"wide area", 20ms, plain, oneText, 1000, true, true},
        {"wide area, two texts", 20ms, plain, twoTexts, 1000, false, true},
        {"wide area, no inline limit", 20ms, plain, oneText, 0, true, false},
        {"local engine, no inline limit", std::nullopt, plain, oneText, 0, false, false},
        {"wide area, not the plain form", 20ms, "SELECT * FROM LOG L", oneText, 1000, false, false},
    };
    for (const Case& c : cases) {
        const dataset::FetchPlan plan =
            dataset::chooseFetchPlan(c.roundTrip, c.sql, c.columns, c.inlineLimit);
        EXPECT_EQ(plan.packed.has_value(), c.packed) << c.name;
        EXPECT_EQ(plan.inlined.has_value(), c.inlined) << c.name;
        if (plan.inlined) {
            // The inline limit passes through to the plan unchanged.
            EXPECT_EQ(plan.inlined->limit, c.inlineLimit) << c.name;
        }
    }
}

// Over a fast link packed texts are named by their place where the rows come
// in one order, which the primary key makes; else by record version.
TEST(FetchPlan, TextsAfterTheRowsByPlaceWhereThePrimaryKeyOrdersThem) {
    using firebird::ColumnType;
    using Keys = dataset::PackedTextKeys;
    const std::vector<firebird::ColumnInfo> columns = {
        {"ID", "LOG", ColumnType::Double, 0, 0, 0, false},
        {"LOG", "LOG", ColumnType::Blob, 0, 0, 1, true},
    };
    const std::vector<std::string> id = {"ID"};
    const struct {
        const char* name;
        std::chrono::microseconds roundTrip;
        const char* sql;
        std::vector<std::string> primaryKey;
        Keys keys;
    } cases[] = {
        {"loopback", 60us, "SELECT * FROM LOG ORDER BY ID", id, Keys::Places},
        {"a local network", 500us, "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID", id, Keys::Places},
        {"2 ms", 2ms, "SELECT * FROM LOG ORDER BY ID", id, Keys::RecordVersions},
        {"texts alongside the rows", 20ms, "SELECT * FROM LOG ORDER BY ID", id,
         Keys::RecordVersions},
        {"no order", 500us, "SELECT * FROM LOG", id, Keys::RecordVersions},
        {"no primary key", 500us, "SELECT * FROM LOG ORDER BY ID", {}, Keys::RecordVersions},
        {"rows of the moment", 500us, "SELECT * FROM LOG WHERE DATA = CURRENT_DATE ORDER BY ID", id,
         Keys::RecordVersions},
    };
    // Every case here is packed. Places is chosen only at 500us or less, with ORDER BY on the
    // given primary key and no CURRENT_DATE in the condition. At 2 ms and 20 ms record versions
    // are used.
    for (const auto& c : cases) {
        const dataset::FetchPlan plan =
            dataset::chooseFetchPlan(c.roundTrip, c.sql, columns, 1000, c.primaryKey);
        // Asserted first, so that packed can be dereferenced.
        ASSERT_TRUE(plan.packed.has_value()) << c.name;
        EXPECT_EQ(plan.packed->keys, c.keys) << c.name;
    }
}

}  // namespace
