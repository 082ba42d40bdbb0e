#include "PackedTexts.h"

#include <charconv>

namespace dataset {

namespace {

constexpr std::size_t kKeyBytes = 8;
// The key, a version of up to 19 digits and a sign, a length: a header
// longer than this is not one.
constexpr std::size_t kMaxHeader = 48;

// A decimal number followed by a blank at `at`; moves `at` past the blank.
std::optional<std::int64_t> number(std::string_view s, std::size_t& at) {
    const std::size_t blank = s.find(' ', at);
    if (blank == std::string_view::npos || blank == at)
        return {};
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(s.data() + at, s.data() + blank, value);
    if (error != std::errc() || end != s.data() + blank)
        return {};
    at = blank + 1;
    return value;
}

}  // namespace

bool PackedTextReader::feed(std::string_view slot, std::vector<PackedText>& done) {
    while (!broken_ && !slot.empty()) {
        if (!inText_ && !readHeader(slot, done))
            break;
        if (!inText_)
            continue;
        const std::size_t n = std::min(missing_, slot.size());
        text_.bytes->append(slot.substr(0, n));
        slot.remove_prefix(n);
        missing_ -= n;
        if (missing_ == 0) {
            done.push_back(std::move(text_));
            text_ = {};
            inText_ = false;
        }
    }
    return !broken_;
}

// Takes what the slot holds of the header; false when it is not complete yet
// or not a header at all.
bool PackedTextReader::readHeader(std::string_view& slot, std::vector<PackedText>& done) {
    // Both blanks after the key end the header.
    std::size_t blanks = 0;
    for (std::size_t i = kKeyBytes; i < header_.size(); ++i)
        blanks += header_[i] == ' ';
    while (blanks < 2 && !slot.empty()) {
        const char c = slot.front();
        slot.remove_prefix(1);
        if (header_.size() >= kKeyBytes && c == ' ')
            ++blanks;
        header_ += c;
        if (header_.size() > kMaxHeader) {
            broken_ = true;
            return false;
        }
    }
    if (blanks < 2)
        return false;
    std::size_t at = kKeyBytes;
    const auto version = number(header_, at);
    const auto length = number(header_, at);
    if (!version || !length || *length < -1) {
        broken_ = true;
        return false;
    }
    text_.recordKey = header_.substr(0, kKeyBytes);
    text_.version = *version;
    header_.clear();
    if (*length >= 0)
        text_.bytes.emplace();
    if (*length <= 0) {
        done.push_back(std::move(text_));
        text_ = {};
        return true;
    }
    text_.bytes->reserve(static_cast<std::size_t>(*length));
    missing_ = static_cast<std::size_t>(*length);
    inText_ = true;
    return true;
}

}  // namespace dataset
