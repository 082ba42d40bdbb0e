#pragma once

#include <ibase.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ByteArena.h"

namespace dataset {

// Texts that come after their rows. A fetched row holds a number in place of
// its text (RowStore::setLateText) and the text's source waits here, in the
// rows' order, until a filler brings its bytes: the grid needs no text, so
// the rows are complete long before their texts, and the current row's text
// may be read ahead of the others. One thread adds the sources, any thread
// fills and reads.
class LateTexts {
  public:
    struct Source {
        std::string recordKey;
        std::int64_t version = 0;
        ISC_QUAD blob{};
    };

    // The fetching thread's side: a number for the row's text, in order.
    std::uint64_t expect(Source source);
    void rowsEnded();

    // The filler's side. The next source not yet handed out, waiting for the
    // rows to bring one; empty once they have ended and every one was handed
    // out, or after stop().
    std::optional<std::pair<std::uint64_t, Source>> nextSource();
    // The first fill of a number wins, so a text read ahead is not replaced.
    void fill(std::uint64_t number, std::string_view bytes);
    // The texts will not all come: `error` says why.
    void fail(std::exception_ptr error);
    void stop();

    // Any thread. Empty while the text has not come.
    std::optional<std::string_view> text(std::uint64_t number) const;
    std::string recordKey(std::uint64_t number) const;

    struct Progress {
        std::size_t filled = 0;
        std::size_t expected = 0;
        bool rowsEnded = false;
        std::exception_ptr error;
        bool complete() const noexcept { return rowsEnded && filled == expected && !error; }
        int percent() const noexcept;
    };
    Progress progress() const;
    bool complete() const noexcept { return complete_.load(std::memory_order_acquire); }
    // Waits until every text is in or one failed, at most `timeout`.
    Progress wait(std::chrono::milliseconds timeout) const;
    std::size_t bytesHeld() const;
    // The sum of the lengths of the texts that have come.
    std::size_t textBytes() const;

  private:
    // The record's key, to read its text ahead of the others.
    struct Key {
        std::uint8_t size = 0;
        std::array<char, 8> bytes{};  // RDB$DB_KEY of a table
    };
    // The texts of kBlock numbers, held as arrays: with millions of rows,
    // every byte a row's entry takes counts. The keys go once every text is in.
    struct Block {
        std::unique_ptr<const char*[]> data = std::make_unique<const char*[]>(kBlock);
        std::unique_ptr<std::uint32_t[]> size = std::make_unique<std::uint32_t[]>(kBlock);
        std::unique_ptr<Key[]> keys = std::make_unique<Key[]>(kBlock);
    };
    static constexpr std::uint32_t kUnfilled = UINT32_MAX;
    // A source not yet handed out, held small: with texts that start after
    // the rows, every row's waits here until the rows are in. Its key is
    // its block's.
    struct Pending {
        std::int64_t version;
        ISC_QUAD blob;
    };
    static constexpr std::size_t kBlock = 4096;

    // The block of a number given out; its place there is number % kBlock.
    const Block& blockOf(std::uint64_t number) const;
    Block& blockOf(std::uint64_t number) {
        return const_cast<Block&>(std::as_const(*this).blockOf(number));
    }
    void updateComplete();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Block> blocks_;
    std::size_t expected_ = 0;
    std::size_t filled_ = 0;
    std::size_t textBytes_ = 0;
    std::deque<Pending> sources_;  // those not yet handed out
    std::uint64_t nextSource_ = 0;
    bool rowsEnded_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
    ByteArena bytes_;
    // Once set nothing changes, so readers need no lock.
    std::atomic<bool> complete_{false};
};

}  // namespace dataset
