/*
 * Shows modal message boxes and decodes the system's bytes. showMessage routes each request to the
 * installed interceptor when there is one; otherwise it normalises line breaks and runs a
 * QMessageBox over the active window. askYesNo bypasses the interceptor. systemText tries strict
 * UTF-8 and falls back to Windows-1252.
 */
#include "MessageBox.h"

#include "text/Windows1252.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringDecoder>

namespace widgets {

namespace {

MessageInterceptor& interceptor() {
    // A function-local static: it is created on first use and stays empty until a handler is set.
    static MessageInterceptor handler;
    return handler;
}

QMessageBox::Icon toQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::NoIcon;
}

}  // namespace

QString systemText(const char* bytes) {
    const QByteArray data(bytes);
    // Stateless: a sequence cut short at the end is an error, not a wait for more.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(data);
    // Any byte sequence that is not valid UTF-8 sets hasError and sends the text to Windows-1252
    // decoding instead.
    if (!utf8.hasError())
        return decoded;
    return text::fromWindows1252(bytes);
}

MessageInterceptor setMessageInterceptor(MessageInterceptor handler) {
    // exchange returns the old handler so that a test can put it back.
    return std::exchange(interceptor(), std::move(handler));
}

void showMessage(MessageIcon icon, const QString& caption, const QString& text) {
    if (interceptor()) {
        interceptor()({icon, caption, text});
        return;
    }
    // The system's texts break lines with CR, LF CR or CR LF; Qt wants LF.
    QString shown = text;
    // CR LF is replaced first, then LF CR, then a lone CR, so "a\r\nb" yields one line break, not
    // two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QStringLiteral("\n\r"), QStringLiteral("\n"))
        .replace(u'\r', u'\n');
    QMessageBox box(toQt(icon), caption, shown, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool askYesNo(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    // Any result other than Yes, such as closing the box, gives false.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace widgets
