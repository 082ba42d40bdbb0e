#include "CsvExport.h"

#include "dataset/ResultSet.h"
#include "dataset/ValueText.h"
#include "os/Os.h"
#include "text/Windows1252.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace {

// The file goes to the disk in pieces of about this size.
constexpr std::size_t kPiece = 1024 * 1024;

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

// One pass finds what the field needs, a second writes it; most fields are
// copied as they are.
void appendField(std::string& out, std::string_view bytes) {
    unsigned char needs = 0;
    for (const char c : bytes)
        needs |= kByteNeeds[static_cast<unsigned char>(c)];
    if (needs & kQuoted)
        out += '"';
    if (needs & kRewritten) {
        std::size_t plain = 0;  // start of the bytes not yet written
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (!(kByteNeeds[b] & kRewritten))
                continue;
            out.append(bytes.data() + plain, i - plain);
            out.append(b == '"' ? std::string_view("\"\"") : text::windows1252Utf8(b));
            plain = i + 1;
        }
        out.append(bytes.substr(plain));
    } else {
        out.append(bytes);
    }
    if (needs & kQuoted)
        out += '"';
}

// The ID is a double holding an integer: written without decimals.
void appendNumber(std::string& out, double value) {
    char buffer[400];  // the longest double has 309 digits before the point
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    out.append(buffer, end.ptr);
}

class RowWriter {
  public:
    explicit RowWriter(const dataset::ResultSet& set) : set_(set) {
        const char* names[] = {"ID", "DATA", "HORA", "USUARIO", "ACAO", "TABELA", "LOG"};
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            fields_[i] = set.fieldIndex(names[i]);
            numbers_[i] =
                fields_[i] >= 0 && set.fields()[static_cast<std::size_t>(fields_[i])].type ==
                                       dataset::FieldType::Float;
        }
    }

    void append(std::string& out, std::size_t row) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (i > 0)
                out += ';';
            if (numbers_[i] && !set_.isNull(row, fields_[i]))
                appendNumber(out, set_.floatValue(row, fields_[i]));
            else if (!numbers_[i])
                appendField(out, dataset::valueText(set_, row, fields_[i], scratch_));
        }
        out += "\r\n";
    }

  private:
    const dataset::ResultSet& set_;
    std::array<int, 7> fields_{};
    std::array<bool, 7> numbers_{};  // written without decimals
    std::string scratch_;
};

template <typename RowAt>
CsvSaveResult save(const dataset::ResultSet& set, std::size_t count, RowAt rowAt,
                   const std::string& path, const CsvProgress& progress) {
    os::ReplacementFile file(path);
    if (auto failure = file.failure())
        return {CsvOutcome::Failed, *failure};
    RowWriter writer(set);
    std::string out;
    out.reserve(kPiece + kPiece / 8);
    out.append(kHead);
    const std::size_t step = std::max<std::size_t>(progress.step, 1);
    for (std::size_t i = 0; i < count; ++i) {
        // Not committed, the temporary file goes with `file`.
        if (progress.told && i % step == 0 && !progress.told(i))
            return {CsvOutcome::Cancelled, {}};
        writer.append(out, rowAt(i));
        if (out.size() >= kPiece) {
            file.write(out);
            out.clear();
            if (auto failure = file.failure())
                return {CsvOutcome::Failed, *failure};
        }
    }
    file.write(out);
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
