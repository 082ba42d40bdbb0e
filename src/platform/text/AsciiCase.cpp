/*
 * Case-folds and compares byte strings by their ASCII letters alone, through the single-character
 * asciiUpper.
 */
#include "AsciiCase.h"

#include <algorithm>

namespace text {

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    // The four-iterator std::equal also gives false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
}

}  // namespace text
