/*
 * Translates a mask in this notation into Qt's input mask, and makes the edit's text read back
 * with separators and blanks. setEditMask stores the mask and its blank character. text() returns
 * the displayed text with blanks turned into spaces, and setMaskedText turns spaces back into
 * blanks before handing the text to Qt.
 */
#include "MaskEdit.h"

namespace widgets {

namespace {

struct MaskParts {
    QString pattern;
    QChar blank = u'_';
};

MaskParts partsOf(const QString& mask) {
    // The parts are the pattern, a flag that is not read here, and the blank character; without a
    // non-empty third part the blank stays '_'.
    const QStringList parts = mask.split(u';');
    MaskParts result;
    result.pattern = parts.value(0);
    // A leading '!' is dropped from the pattern.
    if (result.pattern.startsWith(u'!'))
        result.pattern.remove(0, 1);
    if (parts.size() > 2 && !parts[2].isEmpty())
        result.blank = parts[2][0];
    return result;
}

}  // namespace

QString qtInputMask(const QString& editMask) {
    const MaskParts parts = partsOf(editMask);
    QString qt;
    for (QChar c : parts.pattern) {
        // '9' maps to Qt's '0', an optional digit.
        if (c == u'9') {
            qt += u'0';  // a digit that may be left out
        } else if (QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\").contains(c)) {
            qt += u'\\';
            qt += c;
        } else {
            qt += c;
        }
    }
    // For example, "!99/99/9999;1;_" gives "00/00/0000;_".
    return qt + u';' + parts.blank;
}

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent) {}

void MaskEdit::setEditMask(const QString& mask) {
    editMask_ = mask;
    blank_ = partsOf(mask).blank;
    setInputMask(qtInputMask(mask));
    // The length comes from the pattern, not the escaped Qt mask: 10 for "99/99/9999".
    setMaxLength(partsOf(mask).pattern.size());
}

QString MaskEdit::text() const {
    if (editMask_.isEmpty())
        return QLineEdit::text();
    QString shown = displayText();
    // For example, "12/__/____" reads back as "12/  /    ".
    shown.replace(blank_, u' ');
    return shown;
}

void MaskEdit::setMaskedText(const QString& text) {
    if (editMask_.isEmpty()) {
        QLineEdit::setText(text);
        return;
    }
    // Qt reads a space as nothing typed there and moves the rest to the left.
    QString typed = text;
    typed.replace(u' ', blank_);
    QLineEdit::setText(typed);
}

void MaskEdit::clear() {
    // The cursor goes to 0 so typing starts at the first position.
    QLineEdit::clear();
    setCursorPosition(0);
}

}  // namespace widgets
