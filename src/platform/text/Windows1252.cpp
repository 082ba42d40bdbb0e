/*
 * Converts between Windows-1252 bytes and Qt text. A 32-entry table gives the characters of bytes
 * 0x80-0x9F, and every other byte is its own code point. A second table, built from the first at
 * compile time, holds the UTF-8 of each byte. Encoding goes the other way through windows1252Byte,
 * which searches the table for any code point outside the ranges that map to themselves.
 */
#include "Windows1252.h"

#include <array>

namespace text {

namespace {

// Bytes 0x80..0x9F. The unassigned ones keep their own number, a C1 control.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr bool inHigh(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0;
}

struct Utf8 {
    char bytes[3];
    unsigned char size;
};

// Every character of the code page lies below U+10000: three bytes at most.
constexpr std::array<Utf8, 256> kUtf8 = [] {
    std::array<Utf8, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        const char16_t c =
            inHigh(static_cast<unsigned char>(b)) ? kHigh[b - 0x80u] : static_cast<char16_t>(b);
        Utf8& u = table[b];
        if (c < 0x80) {
            u = {{static_cast<char>(c)}, 1};
        } else if (c < 0x800) {
            // Two-byte form, for example code point 0xE9: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 |
            // (0xE9 & 0x3F) = 0xA9.
            u = {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))}, 2};
        } else {
            u = {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))},
                 3};
        }
    }
    return table;
}();

// Writes the bytes of `text` to `out`; returns how many code points had no byte.
std::size_t encode(QStringView text, std::string& out) {
    std::size_t lacking = 0;
    // Reserves one byte per UTF-16 unit, which is always enough, since a surrogate pair writes a
    // single byte.
    out.reserve(out.size() + static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        // A valid pair is joined into one code point and gives one '?'. A lone surrogate keeps its
        // own value and finds no byte.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const std::optional<unsigned char> byte = windows1252Byte(u);
        lacking += byte ? 0 : 1;
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return lacking;
}

}  // namespace

char16_t windows1252Char(unsigned char byte) noexcept {
    return inHigh(byte) ? kHigh[byte - 0x80u] : static_cast<char16_t>(byte);
}

std::optional<unsigned char> windows1252Byte(char32_t codePoint) noexcept {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<unsigned char>(codePoint);
    // A linear search of 32 entries. The unassigned bytes hold their own number here, so their C1
    // controls map back to those bytes.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == codePoint)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

bool windows1252Assigns(unsigned char byte) noexcept {
    // An unassigned byte is one whose table entry equals the byte itself.
    return !inHigh(byte) || kHigh[byte - 0x80u] != byte;
}

std::string_view windows1252Utf8(unsigned char byte) noexcept {
    const Utf8& u = kUtf8[byte];
    return {u.bytes, u.size};
}

QString fromWindows1252(std::string_view bytes) {
    QString text;
    appendWindows1252(text, bytes);
    return text;
}

void appendWindows1252(QString& out, std::string_view bytes) {
    const qsizetype at = out.size();
    // Resized first and written in place, one QChar per byte, so positions in the text match
    // positions in the bytes.
    out.resize(at + static_cast<qsizetype>(bytes.size()));
    QChar* d = out.data() + at;
    for (const char c : bytes)
        *d++ = QChar(windows1252Char(static_cast<unsigned char>(c)));
}

std::string toWindows1252(QStringView text) {
    std::string bytes;
    encode(text, bytes);
    return bytes;
}

std::optional<std::string> toWindows1252Exactly(QStringView text) {
    std::string bytes;
    if (encode(text, bytes) != 0)
        return std::nullopt;
    return bytes;
}

}  // namespace text
