/*
 * Packs each committed row into one arena record and indexes the records in fixed blocks of
 * pointers, so a record never moves as rows are added. The constructor computes the layout once:
 * one null bit per field, each fixed value at a fixed offset, and for each text field an index
 * into the text tables. Setters fill the pending row (pending_, texts_, lateNumbers_); commitRow
 * sizes and writes the record, then discardRow resets the pending row to all null. Readers find a
 * text by summing the stored sizes of the texts before it, and resolve late texts through the
 * shared LateTexts.
 */
#include "RowStore.h"

#include "LateTexts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dataset {

namespace {

// Texts give 0: their bytes follow the lengths, outside the fixed part.
constexpr std::size_t fixedSize(FieldType type) {
    switch (type) {
        case FieldType::Float:
            return sizeof(double);
        case FieldType::Date:
            return sizeof(ISC_DATE);
        case FieldType::Time:
            return sizeof(ISC_TIME);
        default:
            return 0;
    }
}

// memcpy is used because offsets follow the null bytes and are unaligned, as with a double at
// offset 1.
template <typename T>
T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

RowStore::RowStore(std::vector<FieldDef> fields) : fields_(std::move(fields)) {
    // One bit per field, rounded up: 10 fields take 2 bytes.
    nullBytes_ = (fields_.size() + 7) / 8;
    std::size_t at = nullBytes_;
    // For Float, String, Date: the null byte is at 0, the double at 1 to 8 and the date at 9 to
    // 12, so fixedEnd_ is 13 and the string is text 0.
    for (const FieldDef& f : fields_) {
        const bool text = f.type == FieldType::String || f.type == FieldType::Memo;
        if (text) {
            slots_.push_back({static_cast<std::uint32_t>(textCount_++), true});
        } else {
            slots_.push_back({static_cast<std::uint32_t>(at), false});
            at += fixedSize(f.type);
        }
    }
    fixedEnd_ = at;
    pending_.assign(fixedEnd_, 0);
    // Every null bit is set, so each field stays null until a setter clears its bit.
    std::memset(pending_.data(), 0xFF, nullBytes_);
    texts_.assign(textCount_, {});
    lateNumbers_.assign(textCount_, kNotLate);
}

const RowStore::Slot& RowStore::slot(int field, FieldType expected) const {
    if (field < 0 || static_cast<std::size_t>(field) >= fields_.size())
        badField(field);
    const FieldType actual = fields_[field].type;
    // A String setter or reader also accepts a Memo field; every other type must match exactly.
    const bool ok =
        actual == expected || (expected == FieldType::String && actual == FieldType::Memo);
    if (!ok)
        throw std::invalid_argument("field " + fields_[field].name + " has another type");
    return slots_[field];
}

void RowStore::markSet(int field) noexcept {
    // Bit f % 8 of byte f / 8, where a set bit means null, so setting a value clears it; field 10
    // is bit 2 of byte 1.
    pending_[field / 8] = static_cast<char>(pending_[field / 8] & ~(1 << (field % 8)));
}

// Besides setting the null bit, this clears the value, so a text or late number set earlier for
// this row does not reach the record.
void RowStore::setNull(int field) noexcept {
    pending_[field / 8] = static_cast<char>(pending_[field / 8] | (1 << (field % 8)));
    if (slots_[field].text) {
        texts_[slots_[field].offset] = {};
        lateNumbers_[slots_[field].offset] = kNotLate;
    } else {
        std::memset(pending_.data() + slots_[field].offset, 0, fixedSize(fields_[field].type));
    }
}

void RowStore::setFloat(int field, double value) {
    std::memcpy(pending_.data() + slot(field, FieldType::Float).offset, &value, sizeof value);
    markSet(field);
}

void RowStore::setDate(int field, ISC_DATE value) {
    std::memcpy(pending_.data() + slot(field, FieldType::Date).offset, &value, sizeof value);
    markSet(field);
}

void RowStore::setTime(int field, ISC_TIME value) {
    std::memcpy(pending_.data() + slot(field, FieldType::Time).offset, &value, sizeof value);
    markSet(field);
}

void RowStore::setText(int field, std::string_view value) {
    // kLate and kLateWide are length markers, so a real text must stay below them.
    if (value.size() >= kLate)
        throw std::length_error("text too long");
    const std::size_t which = slot(field, FieldType::String).offset;
    texts_[which] = value;
    lateNumbers_[which] = kNotLate;
    markSet(field);
}

void RowStore::setLateText(int field, std::uint64_t number) {
    if (!late_)
        throw std::logic_error("no late texts to come");
    const std::size_t which = slot(field, FieldType::String).offset;
    // The row keeps only the number in place of the text bytes.
    texts_[which] = {};
    lateNumbers_[which] = number;
    markSet(field);
}

void RowStore::commitRow() {
    // In the Float, String "abc", Date example: 13 fixed bytes, plus 4 for the one length, plus 3
    // text bytes gives 20.
    std::size_t size = fixedEnd_ + textCount_ * sizeof(std::uint32_t);
    std::size_t valueBytes = 0;
    for (int f = 0; f < static_cast<int>(fields_.size()); ++f) {
        const bool null = (pending_[f / 8] >> (f % 8)) & 1;
        if (null)
            continue;
        // A late text counts 0 here, since its texts_ entry is empty; rowBytes adds those bytes
        // from LateTexts.
        valueBytes += slots_[f].text ? texts_[slots_[f].offset].size() : fixedSize(fields_[f].type);
    }
    // A number below kLate fits in four bytes and is marked kLate; a larger one takes eight and is
    // marked kLateWide.
    const auto lateLength = [](std::uint64_t number) {
        return number < kLate ? kLate : kLateWide;
    };
    for (std::size_t i = 0; i < textCount_; ++i) {
        size += lateNumbers_[i] != kNotLate ? storedSize(lateLength(lateNumbers_[i]))
                                            : texts_[i].size();
    }

    char* out = arena_.allocate(size);
    std::memcpy(out, pending_.data(), fixedEnd_);
    char* lengths = out + fixedEnd_;
    char* bytes = lengths + textCount_ * sizeof(std::uint32_t);
    for (std::size_t i = 0; i < textCount_; ++i) {
        const std::string_view t = texts_[i];
        const bool late = lateNumbers_[i] != kNotLate;
        const std::uint32_t length =
            late ? lateLength(lateNumbers_[i]) : static_cast<std::uint32_t>(t.size());
        std::memcpy(lengths, &length, sizeof length);
        lengths += sizeof length;
        // For a late text, the number takes the place of the text bytes.
        if (length == kLate) {
            const auto number = static_cast<std::uint32_t>(lateNumbers_[i]);
            std::memcpy(bytes, &number, sizeof number);
            bytes += sizeof number;
            continue;
        }
        if (length == kLateWide) {
            std::memcpy(bytes, &lateNumbers_[i], sizeof(std::uint64_t));
            bytes += sizeof(std::uint64_t);
            continue;
        }
        if (!t.empty())
            std::memcpy(bytes, t.data(), t.size());
        bytes += t.size();
    }
    addRecord(out);
    rowBytes_ += valueBytes;

    discardRow();
}

void RowStore::addRecord(const char* record) {
    // A new block of 4096 pointers starts every 4096 records (record 4096 opens block 1 at slot
    // 0); blocks never grow, so earlier entries stay put.
    if (count_ % kIndexBlock == 0)
        index_.push_back(std::make_unique_for_overwrite<const char*[]>(kIndexBlock));
    index_.back()[count_ % kIndexBlock] = record;
    ++count_;
}

std::size_t RowStore::recordSize(const char* record) const noexcept {
    std::size_t size = fixedEnd_ + textCount_ * sizeof(std::uint32_t);
    // A record's size is not stored, so it is rebuilt from its text lengths.
    for (std::size_t i = 0; i < textCount_; ++i)
        size += storedSize(load<std::uint32_t>(record + fixedEnd_ + i * sizeof(std::uint32_t)));
    return size;
}

void RowStore::append(const RowStore& more) {
    // Both ranges are given, so a different field count also fails; only names and types are
    // compared.
    const bool same = std::equal(
        fields_.begin(), fields_.end(), more.fields_.begin(), more.fields_.end(),
        [](const FieldDef& a, const FieldDef& b) { return a.name == b.name && a.type == b.type; });
    if (!same)
        throw std::invalid_argument("rows with other fields");
    // Late numbers point into one LateTexts, so two stores may combine only when they share it or
    // one of them has none.
    if (more.late_ && late_ && more.late_ != late_)
        throw std::invalid_argument("rows whose texts come from another fetch");
    if (more.late_)
        late_ = more.late_;
    // Records hold no addresses, so their bytes are copied as they are.
    for (std::size_t row = 0; row < more.size(); ++row) {
        const char* from = more.record(row);
        const std::size_t size = recordSize(from);
        char* out = arena_.allocate(size);
        std::memcpy(out, from, size);
        addRecord(out);
    }
    // Only the rows' own bytes are added; late-text bytes are counted through late_.
    rowBytes_ += more.rowBytes_;
}

void RowStore::discardRow() noexcept {
    // A null value reads as zero, not as the previous row's value.
    std::memset(pending_.data(), 0xFF, nullBytes_);
    std::memset(pending_.data() + nullBytes_, 0, fixedEnd_ - nullBytes_);
    for (std::string_view& t : texts_)
        t = {};
    for (std::uint64_t& n : lateNumbers_)
        n = kNotLate;
}

void RowStore::badRow(std::size_t row) {
    throw std::out_of_range("no row " + std::to_string(row));
}

void RowStore::badField(int field) {
    throw std::out_of_range("no field " + std::to_string(field));
}

double RowStore::floatValue(std::size_t row, int field) const {
    return load<double>(record(row) + slot(field, FieldType::Float).offset);
}

ISC_DATE RowStore::dateValue(std::size_t row, int field) const {
    return load<ISC_DATE>(record(row) + slot(field, FieldType::Date).offset);
}

ISC_TIME RowStore::timeValue(std::size_t row, int field) const {
    return load<ISC_TIME>(record(row) + slot(field, FieldType::Time).offset);
}

std::pair<const char*, std::uint32_t> RowStore::storedText(const char* rec,
                                                           std::size_t which) const {
    const char* lengths = rec + fixedEnd_;
    std::size_t at = fixedEnd_ + textCount_ * sizeof(std::uint32_t);
    // Linear in which: text 2 starts after the stored sizes of texts 0 and 1.
    for (std::size_t i = 0; i < which; ++i)
        at += storedSize(load<std::uint32_t>(lengths + i * 4));
    return {rec + at, load<std::uint32_t>(lengths + which * 4)};
}

std::optional<std::uint64_t> RowStore::storedNumber(const char* at, std::uint32_t length) {
    if (length == kLate)
        return load<std::uint32_t>(at);
    if (length == kLateWide)
        return load<std::uint64_t>(at);
    return {};
}

std::optional<std::string_view> RowStore::arrivedText(std::size_t row, int field) const {
    const auto [at, length] = storedText(record(row), slot(field, FieldType::String).offset);
    // A late text is read through LateTexts, which, as the header says, yields nothing until the
    // text has come.
    if (const auto number = storedNumber(at, length))
        return late_->text(*number);
    return std::string_view(at, length);
}

std::optional<std::uint64_t> RowStore::lateNumber(std::size_t row, int field) const {
    const auto [at, length] = storedText(record(row), slot(field, FieldType::String).offset);
    return storedNumber(at, length);
}

std::size_t RowStore::bytesHeld() const {
    // Index blocks count at full capacity even when the last one is only partly filled.
    return arena_.bytesHeld() + index_.size() * kIndexBlock * sizeof(const char*) +
           (late_ ? late_->bytesHeld() : 0);
}

std::size_t RowStore::rowBytes() const {
    return rowBytes_ + (late_ ? late_->textBytes() : 0);
}

}  // namespace dataset
