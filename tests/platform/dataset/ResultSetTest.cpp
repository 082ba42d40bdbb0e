/*
 * Tests dataset::ResultSet without a server, on row stores built in memory: opening, closing and
 * reopening, moving the shared current row, telling every subscribed listener of each change, and
 * appending rows to an open set. Recorder subscribes to a set and keeps each event with the recNo
 * the set reports at that moment, so a test can check both the order of the events and the row
 * each listener saw.
 */
#include "dataset/ResultSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dataset::ResultSetEvent;

// Three rows of ID and LOG; the third LOG is null, which the first test reads as an empty text.
dataset::RowStore threeRows() {
    dataset::RowStore rows(
        {{"ID", dataset::FieldType::Float, 0, true}, {"LOG", dataset::FieldType::Memo, 0, false}});
    dataset::appendRow(rows, {1.0, "um"});
    dataset::appendRow(rows, {2.0, "dois"});
    dataset::appendRow(rows, {3.0, nullptr});
    return rows;
}

struct Recorder {
    explicit Recorder(dataset::ResultSet& set) : set(set) {
        // The lambda captures only this, so it reaches the set through the member and not through
        // the constructor parameter of the same name.
        set.subscribe([this](ResultSetEvent e) {
            events.push_back(e);
            rows.push_back(this->set.recNo());
        });
    }
    dataset::ResultSet& set;
    std::vector<ResultSetEvent> events;
    std::vector<std::size_t> rows;  // recNo as each listener saw it
};

TEST(ResultSet, CurrentRowIsSharedAndEveryMoveIsTold) {
    dataset::ResultSet set;
    Recorder a(set), b(set);
    EXPECT_FALSE(set.active());
    EXPECT_TRUE(set.eof());
    EXPECT_EQ(set.recNo(), 0u);

    // After open the current row is the first: recNo counts from 1, and 0 means no row.
    set.open(threeRows(), dataset::PacketParams{{1}, {1}, {1}, 0});
    EXPECT_TRUE(set.active());
    EXPECT_EQ(set.recordCount(), 3u);
    EXPECT_EQ(set.recNo(), 1u);
    EXPECT_FALSE(set.eof());

    set.next();
    set.next();
    EXPECT_EQ(set.text(set.currentRow(), 1), "");
    EXPECT_TRUE(set.isNull(set.currentRow(), 1));
    set.next();  // past the last row: at the end, still on it, nothing moved
    EXPECT_TRUE(set.eof());
    EXPECT_EQ(set.recNo(), 3u);
    set.first();
    EXPECT_FALSE(set.eof());
    // moveTo takes a 0-based index, so moveTo(1) makes recNo 2 and moveTo(3) lies past the three
    // rows.
    set.moveTo(1);
    set.moveTo(1);  // no move, no message
    EXPECT_EQ(set.text(set.currentRow(), 1), "dois");
    EXPECT_THROW(set.moveTo(3), std::out_of_range);
    EXPECT_EQ(set.recNo(), 2u);
    set.close();

    const std::vector<ResultSetEvent> expected = {
        ResultSetEvent::Opened,     ResultSetEvent::RowChanged, ResultSetEvent::RowChanged,
        ResultSetEvent::RowChanged, ResultSetEvent::RowChanged, ResultSetEvent::Closed};
    EXPECT_EQ(a.events, expected);
    EXPECT_EQ(b.events, expected);
    // The recNo each listener saw: 1 on open, 2 and 3 from the two moves by next, 1 from first, 2
    // from moveTo(1), and 0 once closed.
    EXPECT_EQ(a.rows, (std::vector<std::size_t>{1, 2, 3, 1, 2, 0}));
}

TEST(ResultSet, ClosedOrEmptySetHasNoRowAndNoFields) {
    dataset::ResultSet set;
    Recorder seen(set);
    set.close();  // closing a closed set says nothing
    EXPECT_TRUE(seen.events.empty());
    // Reading a value of a closed set throws logic_error.
    EXPECT_THROW((void)set.text(0, 0), std::logic_error);
    EXPECT_TRUE(set.fields().empty());

    set.open(threeRows(), dataset::PacketParams{{1}, {}, {}, 0});
    // Field names match regardless of case, and an unknown name gives -1.
    EXPECT_EQ(set.fieldIndex("log"), 1);
    EXPECT_EQ(set.fieldIndex("NONE"), -1);
    EXPECT_EQ(set.params().defaultOrder, std::vector<int>{1});

    // Opening again replaces the rows: the views hear it closed, then opened.
    set.open(dataset::RowStore({{"ID", dataset::FieldType::Float, 0, true}}));
    EXPECT_EQ(set.recordCount(), 0u);
    EXPECT_TRUE(set.eof());
    EXPECT_TRUE(set.params().defaultOrder.empty());
    // On an empty set, first and next leave recNo at 0 and send no RowChanged.
    set.first();
    set.next();
    EXPECT_EQ(set.recNo(), 0u);
    EXPECT_EQ(seen.events,
              (std::vector<ResultSetEvent>{ResultSetEvent::Opened, ResultSetEvent::Closed,
                                           ResultSetEvent::Opened}));
}

TEST(ResultSet, ListenerMayUnsubscribeWhileBeingTold) {
    dataset::ResultSet set;
    int calls = 0;
    dataset::ResultSet::ListenerId id = 0;
    id = set.subscribe([&](ResultSetEvent) {
        ++calls;
        set.unsubscribe(id);
    });
    // The listener removes itself during the Opened event, so the RowChanged sent by next reaches
    // no one.
    set.open(threeRows());
    set.next();
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST(ResultSet, AppendedRowsFollowTheLastAndTheCurrentRowStays) {
    dataset::ResultSet set;
    Recorder seen(set);
    set.open(threeRows());
    set.moveTo(1);
    seen.events.clear();

    dataset::RowStore more(threeRows().fields());
    set.append(more);  // nothing to add: nobody is told
    EXPECT_TRUE(seen.events.empty());
    // Across an index block of the store, with texts of every length.
    for (int i = 0; i < 5000; ++i) {
        const std::string text(static_cast<std::size_t>(i % 50), 'x');
        if (i % 3 == 0)
            dataset::appendRow(more, {4.0 + i, nullptr});
        else
            dataset::appendRow(more, {4.0 + i, std::string_view(text)});
    }
    set.append(more);
    EXPECT_EQ(seen.events, std::vector{ResultSetEvent::RowsAppended});
    // firstAppended is the index of the first new row, since the three rows held before take
    // indexes 0 to 2.
    EXPECT_EQ(set.firstAppended(), 3u);
    EXPECT_EQ(set.recordCount(), 5003u);
    EXPECT_EQ(set.recNo(), 2u) << "the current row stays";
    EXPECT_EQ(set.text(1, 1), "dois");
    // Row 5002 comes from i = 4999, so its ID is 4.0 + 4999 and its text holds 4999 % 50 = 49 x's.
    // Row 3 comes from i = 0, whose LOG is null because 0 % 3 == 0.
    EXPECT_EQ(set.floatValue(5002, 0), 5003.0);
    EXPECT_EQ(set.text(5002, 1), std::string(4999 % 50, 'x'));
    EXPECT_TRUE(set.isNull(3, 1));
    EXPECT_EQ(set.rowBytes(), threeRows().rowBytes() + more.rowBytes());

    dataset::RowStore other({{"ID", dataset::FieldType::Float, 0, true}});
    dataset::appendRow(other, {1.0});
    // A store whose fields differ from the set's is refused with invalid_argument and adds no row.
    EXPECT_THROW(set.append(other), std::invalid_argument);
    EXPECT_EQ(set.recordCount(), 5003u);
    set.close();
    EXPECT_THROW(set.append(more), std::logic_error);
}

}  // namespace
