#include "Utf8Text.h"

#include "text/Windows1252.h"

#include <QString>

namespace logwriter {

std::optional<std::string> utf8ToWindows1252(std::string_view utf8) {
    // Bytes that are not UTF-8 turn into replacement characters, which 1252 lacks.
    return text::toWindows1252Exactly(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace logwriter
