/*
 * Blanks include tabs, line breaks and every other control character.
 */
#include "Blanks.h"

namespace os {

std::string_view trimBlanks(std::string_view text) noexcept {
    // Bytes are compared unsigned so that bytes 128 and above stay.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

QString trimBlanks(const QString& text) {
    qsizetype first = 0, last = text.size();
    // Compares UTF-16 code units against the same range as for bytes.
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

}  // namespace os
