/*
 * Measures report text. Each CharWidths stores the advance of every byte code, the ascent and the
 * line height, converted by kMmPerUnit, and of() shares one instance per family, point size and
 * boldness.
 */
#include "CharWidths.h"

#include "Printable.h"
#include "Units.h"

#include "text/Windows1252.h"

#include <QFontMetricsF>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace report {

QFont drawingFont(const FontSpec& font) {
    QFont drawn(font.family);
    // The scaled size is rounded to whole pixels.
    drawn.setPixelSize(static_cast<int>(std::lround(font.pointSize * kUnitsPerPoint)));
    drawn.setBold(font.bold);
    // Kerning and hinting are off, so a text's width is the plain sum of its characters' advances,
    // which width() relies on.
    drawn.setKerning(false);
    drawn.setHintingPreference(QFont::PreferNoHinting);
    return drawn;
}

CharWidths::CharWidths(const FontSpec& font) : font_(report::drawingFont(font)) {
    const QFontMetricsF metrics(font_);
    for (int b = 0; b < 256; ++b) {
        advances_[b] =
            metrics.horizontalAdvance(printableChar(static_cast<unsigned char>(b))) * kMmPerUnit;
    }
    ascent_ = metrics.ascent() * kMmPerUnit;
    lineHeight_ = (metrics.ascent() + metrics.descent()) * kMmPerUnit;
}

const CharWidths& CharWidths::of(const FontSpec& font) {
    using Key = std::tuple<QString, double, bool>;
    // Entries are never removed, so the returned references stay valid until exit.
    static std::map<Key, std::unique_ptr<CharWidths>> cache;
    auto& slot = cache[Key(font.family, font.pointSize, font.bold)];
    if (!slot)
        slot = std::make_unique<CharWidths>(font);
    return *slot;
}

double CharWidths::width(std::string_view bytes) const noexcept {
    double sum = 0;
    for (char c : bytes)
        sum += advances_[static_cast<unsigned char>(c)];
    return sum;
}

double CharWidths::textWidth(const QString& text) const {
    double sum = 0;
    for (QChar c : text) {
        // A character the code page assigns to a byte has that byte's advance;
        // any other is drawn as it is, and measured so.
        const auto byte = text::windows1252Byte(c.unicode());
        sum += byte && text::windows1252Assigns(*byte)
                   ? advances_[*byte]
                   : QFontMetricsF(font_).horizontalAdvance(c) * kMmPerUnit;
    }
    return sum;
}

}  // namespace report
