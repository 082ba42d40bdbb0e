/*
 * Checks the INI text functions and the file wrapper. findValue looks up a key in one section of a
 * text. withValue returns the text with one key set, keeping every other line and the file's line
 * endings. IniFile reads and writes such values in a file on disk.
 */
#include "ini/IniFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsValue) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ini::findValue(c.text, c.section, c.key), c.expected);
}

// Section and key names match without regard to case. The value is returned exactly as typed after
// '=', spaces and trailing backslash included. A line starting with ';' is skipped, and the first
// of two equal keys wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"plain", "[SYSTEM]\nServidor=db01\nCaminho=C:\\Dados\\\n", "SYSTEM", "Caminho",
                 "C:\\Dados\\"},
        ReadCase{"crlf", "[SYSTEM]\r\nServidor=db01\r\nCaminho=/dados/\r\n", "SYSTEM", "Caminho",
                 "/dados/"},
        ReadCase{"names ignore case", "[system]\nSERVIDOR=x\n", "SYSTEM", "Servidor", "x"},
        ReadCase{"value kept as typed", "[SYSTEM]\nCaminho=  C:\\A B\\  \n", "SYSTEM", "Caminho",
                 "  C:\\A B\\  "},
        ReadCase{"empty value", "[SYSTEM]\nServidor=\n", "SYSTEM", "Servidor", ""},
        ReadCase{"key of another section", "[OTHER]\nServidor=x\n[SYSTEM]\n", "SYSTEM",
                 "Servidor", std::nullopt},
        ReadCase{"missing section", "[OTHER]\nServidor=x\n", "SYSTEM", "Servidor", std::nullopt},
        ReadCase{"comment ignored", "[SYSTEM]\n;Servidor=x\nServidor=y\n", "SYSTEM", "Servidor",
                 "y"},
        ReadCase{"first of two", "[SYSTEM]\nServidor=a\nServidor=b\n", "SYSTEM", "Servidor", "a"},
        ReadCase{"no final newline", "[SYSTEM]\nServidor=a", "SYSTEM", "Servidor", "a"}),
    [](const auto& info) {
        // Test parameter names may hold only letters, digits and '_', so every other character
        // becomes '_'.
        std::string n = info.param.name;
        for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

struct WriteCase {
    const char* name;
    const char* before;
    const char* after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, KeepsEverythingElse) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(ini::withValue(c.before, "SYSTEM", "Servidor", "db01"), c.after);
}

// A key is written with the caller's spelling, even where the file had "SERVIDOR". A new key goes
// after the section's last entry and before its blank line, using the file's own CRLF. A missing
// section is appended after the unfinished last line is ended.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"new file", "", "[SYSTEM]\nServidor=db01\n"},
        WriteCase{"replaces the key in place", "[A]\nx=1\n[SYSTEM]\nSERVIDOR=old\nCaminho=c\n[B]\ny=2\n",
                  "[A]\nx=1\n[SYSTEM]\nServidor=db01\nCaminho=c\n[B]\ny=2\n"},
        WriteCase{"adds the key at the end of its section",
                  "[SYSTEM]\r\nCaminho=c\r\n\r\n[B]\r\ny=2\r\n",
                  "[SYSTEM]\r\nCaminho=c\r\nServidor=db01\r\n\r\n[B]\r\ny=2\r\n"},
        WriteCase{"adds the section", "[B]\r\ny=2", "[B]\r\ny=2\r\n[SYSTEM]\r\nServidor=db01\r\n"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(IniWrite, RefusesLineBreaksThatWouldForgeKeys) {
    // A line break in a value would start a new section and key, so withValue throws instead.
    EXPECT_THROW(ini::withValue("", "SYSTEM", "Servidor", "x\n[SYSTEM]\nCaminho=y"), ini::IniError);
}

// A key that would read back as a comment or a section is refused.
TEST(IniWrite, RefusesKeysThatWouldNotReadBack) {
    EXPECT_THROW(ini::withValue("", "SYSTEM", ";Servidor", "x"), ini::IniError);
    EXPECT_THROW(ini::withValue("", "SYSTEM", " [B", "]x"), ini::IniError);
    // ';' and '[' inside a key are kept, because the line still starts with a plain letter.
    EXPECT_EQ(ini::withValue("", "SYSTEM", "Ser;vi[dor]", "x"), "[SYSTEM]\nSer;vi[dor]=x\n");
}

// A last line ending in a lone CR keeps its CR when a line follows it.
TEST(IniWrite, KeepsAValueEndingInCarriageReturnOnTheLastLine) {
    const std::string written = ini::withValue("[B]\ny=2\r", "SYSTEM", "Servidor", "db01");
    // Read back, y still ends in CR, while the appended key reads as db01 without one.
    EXPECT_EQ(ini::findValue(written, "B", "y"), "2\r");
    EXPECT_EQ(ini::findValue(written, "SYSTEM", "Servidor"), "db01");
}

TEST(IniFile, WritesAndReadsBackThroughTheDisk) {
    testsupport::TempDir dir;
    const std::string path = dir.file("system.ini");
    testsupport::writeFile(path, "[XOVA]\r\nTERMINAL_SERVICES=S\r\n");
    ini::IniFile file(path);
    file.writeString("SYSTEM", "Servidor", "");
    file.writeString("SYSTEM", "Caminho", "/srv/log/");
    // The new section follows the file's CRLF endings, and an empty value is written as a bare
    // '='.
    EXPECT_EQ(testsupport::readFile(path),
              "[XOVA]\r\nTERMINAL_SERVICES=S\r\n[SYSTEM]\r\nServidor=\r\nCaminho=/srv/log/\r\n");
    EXPECT_EQ(file.readString("SYSTEM", "Caminho"), "/srv/log/");
    // The default comes back when the key is missing, and also when the whole file is.
    EXPECT_EQ(file.readString("SYSTEM", "Nada", "N"), "N");
    EXPECT_EQ(ini::IniFile(dir.file("missing.ini")).readString("SYSTEM", "Caminho", "N"), "N");
}

TEST(IniFile, FailedWriteLeavesTheFileAsItWas) {
    testsupport::TempDir dir;
    // A directory in the way of the file name: the write must fail and change nothing.
    const std::string path = dir.file("system.ini");
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    EXPECT_THROW(ini::IniFile(path).writeString("SYSTEM", "Servidor", "x"), ini::IniError);
    testsupport::TempDir other;
    ASSERT_EQ(::mkdir(other.file("sub").c_str(), 0755), 0);
    // The parent directory "none" does not exist, and the write throws instead of creating it.
    EXPECT_THROW(ini::IniFile(other.file("sub/none/system.ini")).writeString("SYSTEM", "a", "b"),
                 ini::IniError);
}

}  // namespace
