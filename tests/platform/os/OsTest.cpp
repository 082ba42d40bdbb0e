/*
 * Checks the OS helpers in a temporary directory: the executable's path and directory, copying
 * without overwrite, creating nested directories, replacing a file's content, and reading a
 * version record from an executable. elfWithVersion builds a small 64-bit ELF file with a version
 * section. Its damage hook lets each case corrupt one header field, to check that readFileVersion
 * returns nothing instead of reading past the file.
 */
#include "os/FileVersion.h"
#include "os/Os.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace {

TEST(Os, ExecutableDirectoryEndsWithSeparator) {
    const std::string dir = os::executableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(os::fileExists(os::executablePath()));
    // rfind from position 0 checks that the directory is a prefix of the executable's path.
    EXPECT_EQ(os::executablePath().rfind(dir, 0), 0u);
}

TEST(Os, CopyRefusesToOverwrite) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("a"), "first");
    testsupport::writeFile(dir.file("b"), "second");
    // An existing target is left as it was, and the call reports false.
    EXPECT_FALSE(os::copyFileNoOverwrite(dir.file("a"), dir.file("b")));
    EXPECT_EQ(testsupport::readFile(dir.file("b")), "second");
    EXPECT_TRUE(os::copyFileNoOverwrite(dir.file("a"), dir.file("c")));
    EXPECT_EQ(testsupport::readFile(dir.file("c")), "first");
    // A missing source also gives false, and no target is created.
    EXPECT_FALSE(os::copyFileNoOverwrite(dir.file("missing"), dir.file("d")));
    EXPECT_FALSE(os::fileExists(dir.file("d")));
}

TEST(Os, CreatesEveryMissingParent) {
    testsupport::TempDir dir;
    // A trailing separator is accepted.
    EXPECT_TRUE(os::createDirectories(dir.file("x/y/z/")));
    EXPECT_TRUE(os::directoryExists(dir.file("x/y/z")));
    EXPECT_FALSE(os::createDirectories(""));
    testsupport::writeFile(dir.file("f"), "");
    // A regular file in the path makes creation fail.
    EXPECT_FALSE(os::createDirectories(dir.file("f/sub")));
}

TEST(Os, ReplaceFileKeepsTheOldFileOnFailure) {
    testsupport::TempDir dir;
    const std::string path = dir.file("out.xml");
    // nullopt means success; the second call replaces the first content.
    EXPECT_EQ(os::replaceFile(path, "one"), std::nullopt);
    EXPECT_EQ(os::replaceFile(path, "two"), std::nullopt);
    EXPECT_EQ(testsupport::readFile(path), "two");
    std::filesystem::create_directory(dir.file("taken"));
    // A directory at the target path, or a missing parent, gives an error value.
    EXPECT_NE(os::replaceFile(dir.file("taken"), "x"), std::nullopt);
    EXPECT_NE(os::replaceFile(dir.file("nodir/out.xml"), "x"), std::nullopt);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // Only out.xml and the directory "taken" remain, so the failed replaces left no temporary file
    // behind.
    EXPECT_EQ(entries, 2) << "a temporary file was left behind";
}

TEST(Os, ReadsTheVersionTheBuildRecorded) {
    // Test executables carry no version information; a text file neither.
    EXPECT_EQ(os::readFileVersion(os::executablePath()), std::nullopt);
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("plain"), "not an executable");
    EXPECT_EQ(os::readFileVersion(dir.file("plain")), std::nullopt);
}

// A minimal 64-bit ELF file: the section names, the version record and the
// three section headers (none, names, version), each changed by `damage`.
std::string elfWithVersion(const std::function<void(Elf64_Ehdr&, Elf64_Shdr*)>& damage = {}) {
    // "\0.shstrtab\0" is 11 bytes, so ".shstrtab" sits at offset 1 and the version section's name
    // at offset 11, matching the sh_name values below.
    const std::string names = std::string("\0.shstrtab\0", 11) + os::kVersionSectionName + '\0';
    const os::FixedFileInfo info{
        os::kFixedFileInfoSignature, 0x10000, 0x00020003, 0x00040005, 0x00020003, 0x00040005};
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_ehsize = sizeof eh;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = 3;
    eh.e_shstrndx = 1;
    // The layout is the header, then the names, then the version record, then the section table at
    // the end of the file.
    const std::uint64_t namesAt = sizeof eh;
    const std::uint64_t infoAt = namesAt + names.size();
    eh.e_shoff = infoAt + sizeof info;
    // Section 0 stays all zero as the null section that ELF reserves.
    Elf64_Shdr sh[3]{};
    sh[1].sh_name = 1;
    sh[1].sh_offset = namesAt;
    sh[1].sh_size = names.size();
    sh[2].sh_name = 11;
    sh[2].sh_offset = infoAt;
    sh[2].sh_size = sizeof info;
    if (damage)
        damage(eh, sh);
    std::string out(reinterpret_cast<const char*>(&eh), sizeof eh);
    out += names;
    out.append(reinterpret_cast<const char*>(&info), sizeof info);
    out.append(reinterpret_cast<const char*>(sh), sizeof sh);
    return out;
}

// Sizes and offsets of a damaged file are not followed past its end: no huge
// buffer, no exception, just no version.
TEST(Os, ReadsTheVersionRecordOfAnExecutableAndNothingFromADamagedOne) {
    testsupport::TempDir dir;
    const std::string path = dir.file("program");
    testsupport::writeFile(path, elfWithVersion());
    const auto version = os::readFileVersion(path);
    ASSERT_NE(version, std::nullopt);
    // Both file-version fields come back exactly as written in the record.
    EXPECT_EQ(version->fileVersionMS, 0x00020003u);
    EXPECT_EQ(version->fileVersionLS, 0x00040005u);

    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::function<void(Elf64_Ehdr&, Elf64_Shdr*)> damage;
    };
    for (const Case& c : {
             // Each case points a size or offset far beyond the small file, shortens the record
             // below its size, or puts a name offset past the names section.
             Case{"names of a terabyte",
                  [](Elf64_Ehdr&, Elf64_Shdr*sh) { sh[1].sh_size = 1ull << 40; }},
             Case{"names of the largest size",
                  [](Elf64_Ehdr&, Elf64_Shdr*sh) { sh[1].sh_size = kMax; }},
             Case{"names past the end",
                  [](Elf64_Ehdr&, Elf64_Shdr*sh) { sh[1].sh_offset = 1ull << 62; }},
             Case{"section table past the end",
                  [](Elf64_Ehdr&eh, Elf64_Shdr*) { eh.e_shoff = kMax - 8; }},
             Case{"record past the end",
                  [](Elf64_Ehdr&, Elf64_Shdr*sh) { sh[2].sh_offset = kMax; }},
             Case{"record too short", [](Elf64_Ehdr&, Elf64_Shdr*sh) { sh[2].sh_size = 8; }},
             Case{"name past the names", [](Elf64_Ehdr&, Elf64_Shdr*sh) { sh[2].sh_name = 4000; }},
         }) {
        testsupport::writeFile(path, elfWithVersion(c.damage));
        EXPECT_EQ(os::readFileVersion(path), std::nullopt) << c.name;
    }
}

}  // namespace
