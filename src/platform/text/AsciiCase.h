#pragma once

#include <string>
#include <string_view>

namespace text {

// Names and keywords (SQL words, field and parameter names, INI sections and
// keys) compare without regard to case by ASCII alone: only A-Z and a-z have
// a case, and every other byte, 8-bit ones included, is itself whatever the
// C locale says.

constexpr char asciiUpper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string asciiUpper(std::string_view s);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

}  // namespace text
