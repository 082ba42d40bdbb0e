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
    if (expected_ % kBlock == 0)
        entries_.push_back(std::make_unique<Entry[]>(kBlock));
    Entry& e = entries_.back()[expected_ % kBlock];
    if (source.recordKey.size() > e.key.size())
        throw std::invalid_argument("a record key longer than a table's");
    e.keySize = static_cast<std::uint8_t>(source.recordKey.size());
    std::copy(source.recordKey.begin(), source.recordKey.end(), e.key.begin());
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
    changed_.wait(lock, [&] { return stopped_ || !sources_.empty() || rowsEnded_; });
    if (stopped_ || sources_.empty())
        return {};
    const Entry& e = entry(nextSource_);
    std::pair<std::uint64_t, Source> next{
        nextSource_++,
        {std::string(e.key.data(), e.keySize), sources_.front().version, sources_.front().blob}};
    sources_.pop_front();
    return next;
}

void LateTexts::fill(std::uint64_t number, std::string_view bytes) {
    if (bytes.size() >= UINT32_MAX)
        throw std::length_error("text too long");
    const std::lock_guard lock(mutex_);
    Entry& e = entry(number);
    if (e.filled)
        return;
    if (!bytes.empty()) {
        char* at = bytes_.allocate(bytes.size());
        std::memcpy(at, bytes.data(), bytes.size());
        e.data = at;
    }
    e.size = static_cast<std::uint32_t>(bytes.size());
    e.filled = true;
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
    if (rowsEnded_ && filled_ == expected_ && !error_) {
        // Every source was handed out and filled: what the fetch kept of them goes.
        sources_ = {};
        complete_.store(true, std::memory_order_release);
    }
}

LateTexts::Entry& LateTexts::entry(std::uint64_t number) const {
    if (number >= expected_)
        throw std::out_of_range("no late text " + std::to_string(number));
    return entries_[number / kBlock][number % kBlock];
}

std::optional<std::string_view> LateTexts::text(std::uint64_t number) const {
    if (complete()) {
        const Entry& e = entry(number);
        return std::string_view(e.data, e.size);
    }
    const std::lock_guard lock(mutex_);
    const Entry& e = entry(number);
    if (!e.filled)
        return {};
    return std::string_view(e.data, e.size);
}

std::string LateTexts::recordKey(std::uint64_t number) const {
    const std::lock_guard lock(mutex_);
    const Entry& e = entry(number);
    return std::string(e.key.data(), e.keySize);
}

int LateTexts::Progress::percent() const noexcept {
    if (expected == 0)
        return rowsEnded ? 100 : 0;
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
    return bytes_.bytesHeld() + entries_.size() * kBlock * sizeof(Entry);
}

std::size_t LateTexts::textBytes() const {
    const std::lock_guard lock(mutex_);
    return textBytes_;
}

}  // namespace dataset
