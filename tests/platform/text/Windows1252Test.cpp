/*
 * Checks the single-byte code page conversions against the test support's table and against Qt's
 * own converter. Every byte must map to one character and back, and the five unassigned bytes must
 * be reported as such. Text with a character outside the code page must become question marks, or
 * be refused by the exact variant.
 */
#include "text/Windows1252.h"

#include "Windows1252Table.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::byteText;
using testsupport::windows1252CharOf;

// Builds the bytes 0 to 255 in order, the zero byte included, which std::string keeps because its
// length is counted rather than ended by a terminator.
std::string everyByte() {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    return all;
}

TEST(Windows1252, EachByteIsOneCharacterAndComesBackUnchanged) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(QChar(text::windows1252Char(byte)), windows1252CharOf(b)) << "byte " << b;
        EXPECT_EQ(text::windows1252Byte(windows1252CharOf(b).unicode()), byte) << "byte " << b;
        // These five bytes still must map to a character and back like the others; only
        // windows1252Assigns tells them apart.
        const bool unassigned = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        EXPECT_EQ(text::windows1252Assigns(byte), !unassigned) << "byte " << b;
        const std::string_view utf8 = text::windows1252Utf8(byte);
        EXPECT_EQ(QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())),
                  QString(windows1252CharOf(b)).toUtf8())
            << "byte " << b;
    }
    const std::string all = everyByte();
    const QString shown = text::fromWindows1252(all);
    // One character per byte: a multi-byte decoding or a dropped zero byte would change this size.
    ASSERT_EQ(shown.size(), 256);
    EXPECT_EQ(text::toWindows1252(shown), all);
    EXPECT_EQ(text::toWindows1252Exactly(shown), all);

    QString out = QStringLiteral("já ");
    text::appendWindows1252(out, "\x80\xE7");
    EXPECT_EQ(out, QString::fromUtf8("já €ç"));
}

// The grid, the copy, the search and the log writer used Qt's converter: the
// same characters both ways, but for what it cannot write.
TEST(Windows1252, AgreesWithQtsConverterWhereItHasAMapping) {
    QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    ASSERT_TRUE(decoder.isValid());
    EXPECT_EQ(text::fromWindows1252(everyByte()), QString(decoder.decode(everyByte())));
    // Walks every 16-bit code point except the surrogate range, which one QChar cannot encode
    // alone. A fresh stateless encoder for each point keeps one failure from marking the next.
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        const QChar c(static_cast<char16_t>(u));
        QStringEncoder encoder("windows-1252", QStringConverter::Flag::Stateless);
        const QByteArray qt = encoder.encode(QStringView(&c, 1));
        const auto ours = text::windows1252Byte(u);
        if (encoder.hasError()) {
            EXPECT_EQ(ours, std::nullopt) << "U+" << std::hex << static_cast<unsigned>(u);
        } else {
            // Where Qt succeeds it must give exactly one byte, and ours must be that same byte.
            ASSERT_EQ(qt.size(), 1) << "U+" << std::hex << static_cast<unsigned>(u);
            EXPECT_EQ(ours, static_cast<unsigned char>(qt[0]))
                << "U+" << std::hex << static_cast<unsigned>(u);
        }
    }
}

TEST(Windows1252, ACodePointWithoutAByteIsOneQuestionMarkOrRefusesTheText) {
    struct Case {
        QString text;
        std::string bytes;
    };
    const QChar high(0xD83D), low(0xDE00);  // U+1F600 as a surrogate pair
    const Case cases[] = {
        {QString(QChar(0x0080)), "?"},  // a C1 control the code page does not use
        {QString(QChar(0x009F)), "?"},
        {QString(QChar(0x0100)), "?"},
        {QString(QChar(0x4E2D)), "?"},
        {QString(QChar(0xFFFD)), "?"},
        {QString(high) + low, "?"},
        {QString(high), "?"},  // a lone surrogate, last or before another character
        {QString(high) + u'a', "?a"},
        {QString(low) + high, "??"},
        {QString::fromUtf8("a\xE2\x82\xAC \xC5\x93 \xE4\xB8\xAD"), "a\x80 \x9C ?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::toWindows1252(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(text::toWindows1252Exactly(c.text), std::nullopt) << c.text.toStdString();
    }
    EXPECT_EQ(text::toWindows1252Exactly(QString::fromUtf8("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC")),
              "a\xE7\xE3o \x80");
    // Code points above 0xFFFF, given as numbers rather than text, have no byte either, including
    // one past the Unicode limit.
    EXPECT_EQ(text::windows1252Byte(0x1F600), std::nullopt);
    EXPECT_EQ(text::windows1252Byte(0x110000), std::nullopt);
}

}  // namespace
