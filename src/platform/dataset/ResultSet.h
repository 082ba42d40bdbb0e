#pragma once

#include "FieldDef.h"
#include "PacketParams.h"
#include "RowStore.h"
#include "Values.h"

#include "firebird/IscDate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace dataset {

// RowsAppended: rows were added at the end, from firstAppended() on; the
// current row stays where it was, or is the first when the set was empty.
enum class ResultSetEvent { Opened, Closed, RowChanged, RowsAppended };

// A read-only result held whole in memory, with one current row that every
// view of it shares. Views subscribe to be told when the set opens or closes
// and when the current row moves.
class ResultSet {
  public:
    using Listener = std::function<void(ResultSetEvent)>;
    using ListenerId = std::size_t;

    ResultSet() = default;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Takes over filled rows; the current row becomes the first. `loader`
    // brings the texts that come after the rows (setTextLoader).
    using TextLoader = std::function<void(std::uint64_t number)>;
    void open(RowStore rows, PacketParams params = {}, TextLoader loader = {});
    void close();
    bool active() const noexcept { return rows_.has_value(); }
    // Adds rows with the same fields after the last one; an empty store adds
    // nothing and tells nobody.
    void append(const RowStore& more);
    // The first row added by the last append.
    std::size_t firstAppended() const noexcept { return firstAppended_; }

    // Fields and packet attributes of the open set; empty when closed.
    const std::vector<FieldDef>& fields() const noexcept;
    // The position of a field, matching names without regard to case; -1 when absent.
    int fieldIndex(std::string_view name) const noexcept;
    const PacketParams& params() const noexcept { return params_; }
    std::size_t recordCount() const noexcept { return rows_ ? rows_->size() : 0; }

    // The current row. An empty or closed set is at its end.
    void first();
    void next();
    bool eof() const noexcept { return eof_; }
    void moveTo(std::size_t row);
    std::size_t currentRow() const noexcept { return current_; }
    // 1-based number of the current row; 0 when there is none.
    std::size_t recNo() const noexcept { return recordCount() == 0 ? 0 : current_ + 1; }

    ListenerId subscribe(Listener listener);
    void unsubscribe(ListenerId id) noexcept;

    // Values by row and field; a null value reads as 0 or empty text.
    bool isNull(std::size_t row, int field) const { return rows().isNull(row, field); }
    double floatValue(std::size_t row, int field) const;
    ISC_DATE rawDate(std::size_t row, int field) const;
    firebird::CivilDate date(std::size_t row, int field) const;
    ISC_TIME rawTime(std::size_t row, int field) const;
    TimeValue time(std::size_t row, int field) const;
    // The server's bytes, unconverted; valid while the set stays open. A text
    // that has not come yet (RowStore::setLateText) is brought by the loader,
    // ahead of the others, or reads as empty when there is none.
    std::string_view text(std::size_t row, int field) const;
    // Set by whoever brings the texts that come after the rows; closing forgets it.
    void setTextLoader(TextLoader loader) { textLoader_ = std::move(loader); }

    std::size_t bytesHeld() const { return rows_ ? rows_->bytesHeld() : 0; }
    std::size_t rowBytes() const { return rows_ ? rows_->rowBytes() : 0; }

    // The open set's rows; throws when it is closed.
    const RowStore& rows() const;

    // While one lives, another thread reads the set (a long sort, a summary):
    // opening, closing and appending throw, and whoever would change the set
    // on a timer waits for beingRead() to turn false. The current row may move.
    class BackgroundRead {
      public:
        explicit BackgroundRead(ResultSet& set) : set_(&set) { ++set_->backgroundReads_; }
        ~BackgroundRead() { --set_->backgroundReads_; }
        BackgroundRead(const BackgroundRead&) = delete;
        BackgroundRead& operator=(const BackgroundRead&) = delete;

      private:
        ResultSet* set_;
    };
    bool beingRead() const noexcept { return backgroundReads_ > 0; }

  private:
    void notify(ResultSetEvent event);
    void checkNotBeingRead() const;

    std::optional<RowStore> rows_;
    PacketParams params_;
    std::size_t current_ = 0;
    std::size_t firstAppended_ = 0;
    bool eof_ = true;
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    TextLoader textLoader_;
    ListenerId nextId_ = 1;
    int backgroundReads_ = 0;
};

}  // namespace dataset
