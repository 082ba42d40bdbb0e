/*
 * Checks utf8ToWindows1252: the UTF-8 form of the character at each of the 256 byte values must
 * come back as exactly that byte, and any input the code page cannot hold, or that is not UTF-8,
 * is refused as a whole with nullopt.
 */
#include "Utf8Text.h"

#include "Windows1252Table.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(LogWriterText, EachCharacterOfTheCodePageIsWrittenAsItsByteAndNothingElseIs) {
    for (int b = 0; b < 256; ++b) {
        const QString c(testsupport::windows1252CharOf(b));
        EXPECT_EQ(logwriter::utf8ToWindows1252(c.toUtf8().toStdString()), testsupport::byteText(b))
            << "byte " << b;
    }
    // Refused whole: a character the code page lacks, and bytes that are not UTF-8.
    for (const char* utf8 : {"a\xC2\x80", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                             "\xEF\xBF\xBD", "a\xE7\xE3o"}) {
        EXPECT_EQ(logwriter::utf8ToWindows1252(utf8), std::nullopt) << utf8;
    }
    EXPECT_EQ(logwriter::utf8ToWindows1252("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC"), "a\xE7\xE3o \x80");
}

}  // namespace
