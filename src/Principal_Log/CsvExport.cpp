#include "CsvExport.h"

#include "BackgroundWriter.h"
#include "dataset/ResultSet.h"
#include "dataset/ValueText.h"
#include "os/Os.h"
#include "text/Windows1252.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Rows are gathered in a buffer that stays in the processor's cache, then
// handed to the thread that writes the file.
constexpr std::size_t kGathered = 64 * 1024;

constexpr std::string_view kHead =
    "\xEF\xBB\xBF"
    "ID;DATA;HORA;USUARIO;ACAO;TABELA;LOG\r\n";

// What a byte asks of its field.
constexpr unsigned char kQuoted = 1;     // ";", a double quote, CR, LF: the field goes in quotes
constexpr unsigned char kRewritten = 2;  // a double quote or an 8-bit byte: not copied as it is

constexpr std::array<unsigned char, 256> kByteNeeds = [] {
    std::array<unsigned char, 256> needs{};
    for (std::size_t b = 0x80; b < 256; ++b)
        needs[b] = kRewritten;
    needs[';'] = needs['\r'] = needs['\n'] = kQuoted;
    needs['"'] = kQuoted | kRewritten;
    return needs;
}();

// A byte's UTF-8, as the code page gives it, copied here so that the loop
// over a text calls nothing.
struct Utf8 {
    char bytes[3];
    std::uint8_t size;
};

const std::array<Utf8, 256>& utf8Table() {
    static const std::array<Utf8, 256> table = [] {
        std::array<Utf8, 256> t{};
        for (std::size_t b = 0; b < t.size(); ++b) {
            const std::string_view u = text::windows1252Utf8(static_cast<unsigned char>(b));
            std::copy(u.begin(), u.end(), t[b].bytes);
            t[b].size = static_cast<std::uint8_t>(u.size());
        }
        return t;
    }();
    return table;
}

// The most a field of `size` bytes takes: every byte three, and its quotes.
constexpr std::size_t mostFor(std::size_t size) {
    return 3 * size + 2;
}

// Writes a field at `at`, which has room for mostFor() its size; returns its
// end. One pass finds what the field needs, a second writes it: most fields
// are copied as they are.
char* writeField(char* at, std::string_view bytes, const std::array<Utf8, 256>& utf8) {
    unsigned char needs = 0;
    for (const char c : bytes)
        needs |= kByteNeeds[static_cast<unsigned char>(c)];
    if (needs & kQuoted)
        *at++ = '"';
    if (needs & kRewritten) {
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (!(kByteNeeds[b] & kRewritten)) {
                *at++ = c;
            } else if (c == '"') {
                *at++ = '"';
                *at++ = '"';
            } else {
                std::memcpy(at, utf8[b].bytes, 3);  // within the room of three a byte
                at += utf8[b].size;
            }
        }
    } else {
        // An empty text may have no bytes at all: a copy takes that, memcpy does not.
        at = std::copy(bytes.begin(), bytes.end(), at);
    }
    if (needs & kQuoted)
        *at++ = '"';
    return at;
}

// The file's next piece, written through a pointer into room made first.
class Piece {
  public:
    Piece() : data_(2 * kGathered) {}
    char* room(std::size_t most) {
        if (data_.size() - size_ < most)
            data_.resize(size_ + most);
        return data_.data() + size_;
    }
    void grownTo(const char* end) { size_ = static_cast<std::size_t>(end - data_.data()); }
    void append(std::string_view bytes) {
        char* at = room(bytes.size());
        grownTo(std::copy(bytes.begin(), bytes.end(), at));
    }
    std::string_view bytes() const { return {data_.data(), size_}; }
    void clear() { size_ = 0; }

  private:
    std::vector<char> data_;
    std::size_t size_ = 0;
};

class RowWriter {
  public:
    explicit RowWriter(const dataset::ResultSet& set) : set_(set), utf8_(utf8Table()) {
        const char* names[] = {"ID", "DATA", "HORA", "USUARIO", "ACAO", "TABELA", "LOG"};
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            fields_[i] = set.fieldIndex(names[i]);
            numbers_[i] =
                fields_[i] >= 0 && set.fields()[static_cast<std::size_t>(fields_[i])].type ==
                                       dataset::FieldType::Float;
        }
    }

    void write(Piece& piece, std::size_t row) {
        std::array<std::string_view, 7> values;
        std::size_t most = 2;  // CR LF
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            values[i] = numbers_[i] ? numberText(row, i)
                                    : dataset::valueText(set_, row, fields_[i], scratch_[i]);
            most += 1 + mostFor(values[i].size());
        }
        char* at = piece.room(most);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                *at++ = ';';
            at = writeField(at, values[i], utf8_);
        }
        *at++ = '\r';
        *at++ = '\n';
        piece.grownTo(at);
    }

  private:
    // The ID is a double holding an integer: written without decimals.
    std::string_view numberText(std::size_t row, std::size_t i) {
        if (fields_[i] < 0 || set_.isNull(row, fields_[i]))
            return {};
        char buffer[400];  // the longest double has 309 digits before the point
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, set_.floatValue(row, fields_[i]),
                          std::chars_format::fixed, 0);
        scratch_[i].assign(buffer, end.ptr);
        return scratch_[i];
    }

    const dataset::ResultSet& set_;
    const std::array<Utf8, 256>& utf8_;
    std::array<int, 7> fields_{};
    std::array<bool, 7> numbers_{};  // written without decimals
    std::array<std::string, 7> scratch_;
};

template <typename RowAt>
CsvSaveResult save(const dataset::ResultSet& set, std::size_t count, RowAt rowAt,
                   const std::string& path, const CsvProgress& progress) {
    os::ReplacementFile file(path);
    if (auto failure = file.failure())
        return {CsvOutcome::Failed, *failure};
    bool cancelled = false;
    {
        BackgroundWriter background(file);
        RowWriter writer(set);
        Piece piece;
        piece.append(kHead);
        const std::size_t step = std::max<std::size_t>(progress.step, 1);
        for (std::size_t i = 0; i < count; ++i) {
            if (progress.told && i % step == 0 && !progress.told(i)) {
                cancelled = true;
                break;
            }
            writer.write(piece, rowAt(i));
            if (piece.bytes().size() >= kGathered) {
                background.write(piece.bytes());
                piece.clear();
            }
        }
        background.write(piece.bytes());
        background.finish();
    }
    // Not committed, the temporary file goes with `file`.
    if (cancelled)
        return {CsvOutcome::Cancelled, {}};
    if (auto failure = file.commit())
        return {CsvOutcome::Failed, *failure};
    return {};
}

}  // namespace

CsvSaveResult saveCsv(const dataset::ResultSet& set, const std::string& path,
                      const CsvProgress& progress) {
    return save(
        set, set.recordCount(), [](std::size_t i) { return i; }, path, progress);
}

CsvSaveResult saveCsv(const dataset::ResultSet& set, std::span<const std::size_t> rows,
                      const std::string& path, const CsvProgress& progress) {
    return save(
        set, rows.size(), [rows](std::size_t i) { return rows[i]; }, path, progress);
}
