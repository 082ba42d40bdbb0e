/*
 * Turns bytes into text by Windows-1252, with each control character shown as a space. A 256-entry
 * table is built once on first use, and both printableChar and decodePrintable read from it.
 */
#include "Printable.h"

#include "text/Windows1252.h"

#include <array>

namespace report {

namespace {

std::array<QChar, 256> buildTable() {
    std::array<QChar, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const char16_t c = text::windows1252Char(static_cast<unsigned char>(b));
        // The test is on the decoded character, so a byte whose Windows-1252 character is
        // printable keeps it even in the 0x80 to 0x9F range.
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        table[static_cast<std::size_t>(b)] = QChar(control ? u' ' : c);
    }
    return table;
}

const std::array<QChar, 256>& table() {
    // A function-local static is built once, on first call, and C++ makes that start thread-safe.
    static const std::array<QChar, 256> t = buildTable();
    return t;
}

}  // namespace

QChar printableChar(unsigned char byte) {
    return table()[byte];
}

QString decodePrintable(std::string_view bytes) {
    // One character per byte, so the text has exactly the byte count. Every slot left
    // uninitialised is written in the loop below.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    const auto& t = table();
    for (char c : bytes)
        *out++ = t[static_cast<unsigned char>(c)];
    return text;
}

}  // namespace report
