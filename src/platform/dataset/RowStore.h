#pragma once

#include "ByteArena.h"
#include "FieldDef.h"

#include <ibase.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace dataset {

class LateTexts;

// The rows of a result set, each stored as one packed record in an arena:
// the null flags, the fixed-size values, the text lengths, then the text bytes.
// Rows are appended one at a time: set the values of the pending row, then
// commit it, which copies them in. Texts handed to setText must stay valid
// until the commit. A text may also come later (LateTexts): the row then holds
// its number there, and reads as empty until it has come.
class RowStore {
  public:
    explicit RowStore(std::vector<FieldDef> fields);
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;

    const std::vector<FieldDef>& fields() const noexcept { return fields_; }
    std::size_t size() const noexcept { return count_; }

    // The pending row starts with every value null.
    void setNull(int field) noexcept;
    void setFloat(int field, double value);
    void setDate(int field, ISC_DATE value);
    void setTime(int field, ISC_TIME value);
    void setText(int field, std::string_view value);
    // The text that comes later under this number of lateTexts().
    void setLateText(int field, std::uint64_t number);
    void commitRow();
    // Forgets the values set for the pending row.
    void discardRow() noexcept;
    // Appends copies of every row of a store with the same fields.
    void append(const RowStore& more);

    // Where the texts that come later arrive; shared by the stores of one fetch.
    void setLateTexts(std::shared_ptr<LateTexts> late) { late_ = std::move(late); }
    const std::shared_ptr<LateTexts>& lateTexts() const noexcept { return late_; }

    bool isNull(std::size_t row, int field) const {
        if (field < 0 || static_cast<std::size_t>(field) >= fields_.size())
            badField(field);
        return (record(row)[field / 8] >> (field % 8)) & 1;
    }
    double floatValue(std::size_t row, int field) const;
    ISC_DATE dateValue(std::size_t row, int field) const;
    ISC_TIME timeValue(std::size_t row, int field) const;
    std::string_view text(std::size_t row, int field) const {
        return arrivedText(row, field).value_or(std::string_view());
    }
    // Empty while the row's text has not come.
    std::optional<std::string_view> arrivedText(std::size_t row, int field) const;
    // The number of a text that comes later; empty for one held in the row.
    std::optional<std::uint64_t> lateNumber(std::size_t row, int field) const;

    // Every byte held for the rows: arena blocks and the row index, and the
    // texts that came later.
    std::size_t bytesHeld() const;
    // The sum of the sizes of the non-null values: 8 for a float, 4 for a date
    // or a time, the length of a text (of one that came later too).
    std::size_t rowBytes() const;

  private:
    struct Slot {
        std::uint32_t offset;  // fixed values: where in the record; texts: index among texts
        bool text;
    };
    static constexpr std::size_t kIndexBlock = 4096;
    // The length of a text that comes later; its number follows in place of
    // its bytes, in four bytes (in eight past four thousand million rows).
    static constexpr std::uint32_t kLate = UINT32_MAX - 1;
    static constexpr std::uint32_t kLateWide = UINT32_MAX;
    static constexpr std::uint64_t kNotLate = UINT64_MAX;

    const char* record(std::size_t row) const {
        if (row >= count_)
            badRow(row);
        return index_[row / kIndexBlock][row % kIndexBlock];
    }
    [[noreturn]] static void badRow(std::size_t row);
    [[noreturn]] static void badField(int field);
    const Slot& slot(int field, FieldType expected) const;
    std::size_t recordSize(const char* record) const noexcept;
    // The bytes a text takes in a record, by its stored length.
    static std::size_t storedSize(std::uint32_t length) noexcept {
        return length == kLate       ? sizeof(std::uint32_t)
               : length == kLateWide ? sizeof(std::uint64_t)
                                     : length;
    }
    // The number of a text that comes later, stored at `at`; none for a text held here.
    static std::optional<std::uint64_t> storedNumber(const char* at, std::uint32_t length);
    // Where text `which` of the record starts, and its stored length.
    std::pair<const char*, std::uint32_t> storedText(const char* record, std::size_t which) const;
    void addRecord(const char* record);
    void markSet(int field) noexcept;

    std::vector<FieldDef> fields_;
    std::vector<Slot> slots_;
    std::size_t nullBytes_ = 0;
    std::size_t fixedEnd_ = 0;  // nulls and fixed values
    std::size_t textCount_ = 0;

    // The pending row.
    std::vector<char> pending_;               // nulls and fixed values
    std::vector<std::string_view> texts_;     // one per text field
    std::vector<std::uint64_t> lateNumbers_;  // one per text field, or kNotLate

    ByteArena arena_;
    std::vector<std::unique_ptr<const char*[]>> index_;  // blocks of kIndexBlock records
    std::size_t count_ = 0;
    std::size_t rowBytes_ = 0;
    std::shared_ptr<LateTexts> late_;
};

}  // namespace dataset
