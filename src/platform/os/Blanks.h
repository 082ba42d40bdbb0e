#pragma once

#include <QString>

#include <string_view>

namespace os {

// A blank is a character of code 32 or lower; trimming removes blanks from
// both ends of a text.
std::string_view trimBlanks(std::string_view text) noexcept;
QString trimBlanks(const QString& text);

inline bool isBlank(std::string_view text) noexcept { return trimBlanks(text).empty(); }
inline bool isBlank(const QString& text) { return trimBlanks(text).isEmpty(); }

}  // namespace os
