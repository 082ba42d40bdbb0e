/*
 * Holds texts that arrive after their rows, each under the number expect() handed out in row
 * order. The fetching thread calls expect() for each row and then rowsEnded() once. A filler takes
 * sources from nextSource() and stores their bytes with fill(), while any thread reads text() or
 * waits on the progress. All state sits under one mutex, and changed_ is woken on each change.
 * Once the rows have ended and every number is filled without error, updateComplete() drops the
 * queue and the keys and sets complete_, after which text() reads without the lock.
 */
#include "LateTexts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dataset {

std::uint64_t LateTexts::expect(Source source) {
    const std::lock_guard lock(mutex_);
    if (rowsEnded_)
        throw std::logic_error("the rows have ended");
    if (source.recordKey.size() > Key{}.bytes.size())
        throw std::invalid_argument("a record key longer than a table's");
    // A new block starts at each multiple of kBlock, so number 4096 opens the second block. Its
    // sizes start as kUnfilled so that an empty text (size 0) can be told from one that has not
    // come.
    if (expected_ % kBlock == 0) {
        blocks_.emplace_back();
        std::fill_n(blocks_.back().size.get(), kBlock, kUnfilled);
    }
    Key& key = blocks_.back().keys[expected_ % kBlock];
    key.size = static_cast<std::uint8_t>(source.recordKey.size());
    std::copy(source.recordKey.begin(), source.recordKey.end(), key.bytes.begin());
    // The queue keeps only the version and the blob, while the key stays in the block under the
    // same number, where nextSource() reads it back through nextSource_.
    sources_.push_back({source.version, source.blob});
    changed_.notify_all();
    return expected_++;
}

void LateTexts::rowsEnded() {
    const std::lock_guard lock(mutex_);
    rowsEnded_ = true;
    updateComplete();
    changed_.notify_all();
}

std::optional<std::pair<std::uint64_t, LateTexts::Source>> LateTexts::nextSource() {
    std::unique_lock lock(mutex_);
    // Wakes on a stop, a queued source or the end of the rows; once the rows have ended and the
    // queue is empty it returns empty, so the filler can finish.
    changed_.wait(lock, [&] { return stopped_ || !sources_.empty() || rowsEnded_; });
    if (stopped_ || sources_.empty())
        return {};
    const Key& key = blockOf(nextSource_).keys[nextSource_ % kBlock];
    std::pair<std::uint64_t, Source> next{
        nextSource_++,
        {std::string(key.bytes.data(), key.size), sources_.front().version,
         sources_.front().blob}};
    sources_.pop_front();
    return next;
}

void LateTexts::fill(std::uint64_t number, std::string_view bytes) {
    // UINT32_MAX is the kUnfilled marker, so a text of that length could not be told from a
    // missing one.
    if (bytes.size() >= UINT32_MAX)
        throw std::length_error("text too long");
    const std::lock_guard lock(mutex_);
    Block& block = blockOf(number);
    const std::size_t i = number % kBlock;
    // A number already filled, for example by a read ahead, keeps its first text.
    if (block.size[i] != kUnfilled)
        return;
    // An empty text takes no arena bytes: its size of 0 alone marks it as filled.
    if (!bytes.empty()) {
        char* to = bytes_.allocate(bytes.size());
        std::memcpy(to, bytes.data(), bytes.size());
        block.data[i] = to;
    }
    block.size[i] = static_cast<std::uint32_t>(bytes.size());
    ++filled_;
    textBytes_ += bytes.size();
    updateComplete();
    changed_.notify_all();
}

void LateTexts::fail(std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    if (!error_)
        error_ = std::move(error);
    changed_.notify_all();
}

void LateTexts::stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

void LateTexts::updateComplete() {
    // The caller holds mutex_. An error keeps complete_ false, so text() keeps locking and the
    // keys stay.
    if (rowsEnded_ && filled_ == expected_ && !error_) {
        // Every source was handed out and filled: what the fetch kept of them goes.
        sources_ = {};
        for (Block& b : blocks_)
            b.keys.reset();
        complete_.store(true, std::memory_order_release);
    }
}

const LateTexts::Block& LateTexts::blockOf(std::uint64_t number) const {
    // Only numbers that expect() handed out have a block; with 5000 expected, number 4999 is block
    // 1, place 903.
    if (number >= expected_)
        throw std::out_of_range("no late text " + std::to_string(number));
    return blocks_[number / kBlock];
}

std::optional<std::string_view> LateTexts::text(std::uint64_t number) const {
    // Once complete_ is set nothing changes any more, so the lock is skipped.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!complete())
        lock.lock();
    const Block& block = blockOf(number);
    const std::size_t i = number % kBlock;
    if (block.size[i] == kUnfilled)
        return {};
    return std::string_view(block.data[i], block.size[i]);
}

std::string LateTexts::recordKey(std::uint64_t number) const {
    const std::lock_guard lock(mutex_);
    const Block& block = blockOf(number);
    // Once every text is in, the keys are gone: none is needed.
    if (block.keys == nullptr)
        return {};
    const Key& key = block.keys[number % kBlock];
    return std::string(key.bytes.data(), key.size);
}

int LateTexts::Progress::percent() const noexcept {
    if (expected == 0)
        return rowsEnded ? 100 : 0;
    // For example, 3 of 8 filled gives 300 / 8 = 37.
    return static_cast<int>(filled * 100 / expected);
}

LateTexts::Progress LateTexts::progress() const {
    const std::lock_guard lock(mutex_);
    return {filled_, expected_, rowsEnded_, error_};
}

LateTexts::Progress LateTexts::wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return error_ || stopped_ || complete(); });
    return {filled_, expected_, rowsEnded_, error_};
}

std::size_t LateTexts::bytesHeld() const {
    const std::lock_guard lock(mutex_);
    // Each number costs a pointer and a size, plus its key until completion drops the keys; every
    // block counts in full, including a partly used last one.
    const std::size_t perNumber = sizeof(const char*) + sizeof(std::uint32_t) +
                                  (complete() ? 0 : sizeof(Key));
    return bytes_.bytesHeld() + blocks_.size() * kBlock * perNumber;
}

std::size_t LateTexts::textBytes() const {
    const std::lock_guard lock(mutex_);
    return textBytes_;
}

}  // namespace dataset
