/*
 * Keeps one open RowStore with a cursor (current_ and eof_) that every view shares, and reports
 * each open, close, non-empty append and cursor move to the subscribed listeners through notify.
 * open, close of an open set and a non-empty append throw while a BackgroundRead lives, and the
 * check comes before anything changes, so a refused call leaves the set as it was. Values are read
 * through rows(), which throws when the set is closed; text() can also fetch a late text on demand
 * through the loader.
 */
#include "ResultSet.h"

#include "text/AsciiCase.h"

#include <malloc.h>

#include <stdexcept>
#include <string>

namespace dataset {

void ResultSet::checkNotBeingRead() const {
    if (beingRead())
        throw std::logic_error("the result set is being read in the background");
}

// The check comes before close() so that a throw leaves the old rows open; an empty store opens at
// its end (eof true) yet still sends Opened.
void ResultSet::open(RowStore rows, PacketParams params, TextLoader loader) {
    checkNotBeingRead();
    close();
    rows_.emplace(std::move(rows));
    params_ = std::move(params);
    textLoader_ = std::move(loader);
    current_ = 0;
    eof_ = rows_->size() == 0;
    notify(ResultSetEvent::Opened);
}

void ResultSet::close() {
    if (!rows_)
        return;
    checkNotBeingRead();
    textLoader_ = nullptr;
    rows_.reset();
    // The rows' blocks went back to the C library, which keeps them unless
    // told otherwise: a day of searches would hold the sum of its peaks.
    ::malloc_trim(0);
    params_ = {};
    current_ = 0;
    eof_ = true;
    notify(ResultSetEvent::Closed);
}

void ResultSet::append(const RowStore& more) {
    if (!rows_)
        throw std::logic_error("the result set is closed");
    // This returns before the background check, so an empty store is accepted even while the set
    // is being read.
    if (more.size() == 0)
        return;
    checkNotBeingRead();
    // Recorded before the append: appending 3 rows to a set of 5 gives 5, the index of the first
    // new row.
    firstAppended_ = rows_->size();
    rows_->append(more);
    // An empty set gets its first row current, as an opened one does.
    if (firstAppended_ == 0)
        eof_ = false;
    notify(ResultSetEvent::RowsAppended);
}

const std::vector<FieldDef>& ResultSet::fields() const noexcept {
    // A static, so the returned reference stays valid while the set is closed.
    static const std::vector<FieldDef> none;
    return rows_ ? rows_->fields() : none;
}

int ResultSet::fieldIndex(std::string_view name) const noexcept {
    const auto& defs = fields();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (text::equalsIgnoringAsciiCase(defs[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

void ResultSet::first() {
    if (recordCount() == 0)
        return;
    eof_ = false;
    // eof is cleared even when the cursor is already on row 0, but no RowChanged is sent.
    if (current_ == 0)
        return;
    current_ = 0;
    notify(ResultSetEvent::RowChanged);
}

void ResultSet::next() {
    if (eof_)
        return;
    // On the last of 4 rows (current 3), 3 + 1 >= 4, so next only sets eof and notifies nobody.
    if (current_ + 1 >= recordCount()) {
        eof_ = true;  // stays on the last row, as a dataset does
        return;
    }
    ++current_;
    notify(ResultSetEvent::RowChanged);
}

void ResultSet::moveTo(std::size_t row) {
    if (row >= recordCount())
        throw std::out_of_range("no row " + std::to_string(row));
    eof_ = false;
    if (row == current_)
        return;
    current_ = row;
    notify(ResultSetEvent::RowChanged);
}

ResultSet::ListenerId ResultSet::subscribe(Listener listener) {
    // Ids start at 1 and only grow, so an id is never handed out twice.
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
}

void ResultSet::unsubscribe(ListenerId id) noexcept {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void ResultSet::notify(ResultSetEvent event) {
    // A copy, so a listener may unsubscribe while being told.
    const auto listeners = listeners_;
    // A listener removed during this loop still gets this event; one added during it hears only
    // later events.
    for (const auto& entry : listeners)
        entry.second(event);
}

const RowStore& ResultSet::rows() const {
    if (!rows_)
        throw std::logic_error("the result set is closed");
    return *rows_;
}

double ResultSet::floatValue(std::size_t row, int field) const {
    return rows().floatValue(row, field);
}

ISC_DATE ResultSet::rawDate(std::size_t row, int field) const {
    return rows().dateValue(row, field);
}

firebird::CivilDate ResultSet::date(std::size_t row, int field) const {
    return firebird::civilFromIscDate(rawDate(row, field));
}

ISC_TIME ResultSet::rawTime(std::size_t row, int field) const {
    return rows().timeValue(row, field);
}

TimeValue ResultSet::time(std::size_t row, int field) const {
    return timeValueFromIscTime(rawTime(row, field));
}

std::string_view ResultSet::text(std::size_t row, int field) const {
    const RowStore& stored = rows();
    if (auto arrived = stored.arrivedText(row, field))
        return *arrived;
    if (textLoader_) {
        // The loader is expected to deliver the text under this number; the lookup is then tried
        // once more, and the text reads as empty if it still has not come.
        textLoader_(*stored.lateNumber(row, field));
        if (auto arrived = stored.arrivedText(row, field))
            return *arrived;
    }
    return {};
}

}  // namespace dataset
