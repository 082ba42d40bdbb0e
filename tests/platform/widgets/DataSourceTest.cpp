/*
 * Checks when DataSource emits rowShown: only once its bound memo already shows the row, so each
 * emission records the row and the memo's text together.
 */
#include "dataset/ResultSet.h"
#include "dataset/Values.h"
#include "widgets/DataSource.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Builds rows with a constant ID and the given texts in LOG, the field the memo is bound to.
dataset::RowStore texts(std::initializer_list<const char*> values) {
    dataset::RowStore rows(
        {{"ID", dataset::FieldType::Float, 0, true}, {"LOG", dataset::FieldType::Memo}});
    for (const char* v : values)
        dataset::appendRow(rows, {0.0, std::string_view(v)});
    return rows;
}

TEST(DataSource, SaysWhichRowItsViewsShowOnceTheyShowIt) {
    dataset::ResultSet set;
    widgets::DataSource source;
    QPlainTextEdit memo;
    source.bindField(&memo, QStringLiteral("LOG"));
    struct Shown {
        std::optional<std::size_t> row;
        QString memo;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    QObject::connect(&source, &widgets::DataSource::rowShown, [&](std::optional<std::size_t> row) {
        shown.push_back({row, memo.toPlainText()});
    });

    source.setDataSet(&set);
    set.open(texts({"a", "b", "c"}));
    set.moveTo(2);
    // Rows added after the first leave the shown one alone: nothing to say.
    set.append(texts({"d"}));
    set.close();
    source.setDataSet(nullptr);
    // Binding the closed set, opening at row 0, moving to 2, closing and unbinding each emit once;
    // the append emits nothing.
    const std::vector<Shown> expected = {
        {std::nullopt, ""}, {0, "a"}, {2, "c"}, {std::nullopt, ""}, {std::nullopt, ""}};
    EXPECT_EQ(shown, expected);
}

}  // namespace
