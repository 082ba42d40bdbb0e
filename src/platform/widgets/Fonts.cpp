#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace widgets {

namespace {

const char* const kWineFonts = "/usr/share/wine/fonts/";
const int kLargestSansSerifStrike = 16;

void registerFaces() {
    static const bool registered = [] {
        for (const char* file : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(kWineFonts) +
                                              QLatin1String(file));
        return true;
    }();
    (void)registered;
}

QFont face(const QString& family, int pixelSize, bool bold) {
    QFont font(hasFace(family) ? family : QStringLiteral("Sans Serif"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace

bool hasFace(const QString& family) {
    registerFaces();
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QFont tahoma(int pixelSize, bool bold) {
    return face(QStringLiteral("Tahoma"), pixelSize, bold);
}

QFont msSansSerif(int pixelSize, bool bold) {
    // A bitmap face with strikes for small sizes only (character heights up to
    // 16 px). For a larger text Windows draws a scalable sans-serif in its
    // place; Tahoma is the nearest one here.
    if (pixelSize > kLargestSansSerifStrike)
        return tahoma(pixelSize, bold);
    return face(QStringLiteral("MS Sans Serif"), pixelSize, bold);
}

}  // namespace widgets
