#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The log's texts are 8-bit Windows-1252; these are its only converters.
//
// What has no mapping:
// - Bytes to text is total: each byte gives exactly one UTF-16 unit, so a
//   position in the text is the same position in the bytes. The five bytes
//   the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the C1
//   control of the same number, as Qt's own "windows-1252" converter does.
// - Text to bytes takes those five controls back to their bytes, so every
//   byte comes back unchanged from a trip through text. Any other code point
//   (U+0080 and the other C1 controls, everything above U+00FF but the 27
//   characters of 0x80-0x9F, a lone surrogate) has no byte: toWindows1252
//   writes one '?' in its place, where Qt's converter writes the control
//   character 0x1A; toWindows1252Exactly gives nothing at all.

// The character of a byte.
char16_t windows1252Char(unsigned char byte) noexcept;
// The byte of a code point; nothing when the code page cannot hold it.
std::optional<unsigned char> windows1252Byte(char32_t codePoint) noexcept;
// False for the five bytes the code page leaves unassigned.
bool windows1252Assigns(unsigned char byte) noexcept;

QString fromWindows1252(std::string_view bytes);
// Appends the text of `bytes` to `out`, for callers that build one long text.
void appendWindows1252(QString& out, std::string_view bytes);
// The UTF-8 of a byte's character, one to three bytes, for writers of UTF-8
// files that convert byte by byte.
std::string_view windows1252Utf8(unsigned char byte) noexcept;

// One '?' for each code point the code page cannot hold, a surrogate pair
// counting as one code point.
std::string toWindows1252(QStringView text);
// Nothing when the text holds a code point the code page cannot hold.
std::optional<std::string> toWindows1252Exactly(QStringView text);

}  // namespace text
