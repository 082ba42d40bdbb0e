#pragma once

#include "dataset/PacketParams.h"
#include "dataset/RowStore.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace dataset {

// Rows passed from the thread that fetches them to the thread that shows
// them while the fetch goes on. The fetching thread fills a store of its own
// and gives it away whole when asked; the reader takes the stores given so
// far and appends them to its result set. No store is ever read by one
// thread while the other writes it.
class RowHandover {
  public:
    // The fetching thread's side.
    void describe(std::vector<FieldDef> fields, PacketParams params);
    bool wanted() const noexcept { return wanted_.load(std::memory_order_relaxed); }
    // Moves the rows away and leaves `rows` empty, with the same fields.
    void give(RowStore& rows);

    // The reader's side.
    struct Description {
        std::vector<FieldDef> fields;
        PacketParams params;
    };
    std::optional<Description> description() const;
    // The stores given since the last take, in order; asks for the next rows.
    std::vector<RowStore> take();

  private:
    mutable std::mutex mutex_;
    std::optional<Description> description_;
    std::vector<RowStore> given_;
    std::atomic<bool> wanted_{true};
};

}  // namespace dataset
