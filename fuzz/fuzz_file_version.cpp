// The version record read from an executable's file: any bytes give a version
// or none, never a read past the end or a huge buffer, and the version only
// when a second reading of the ELF rules finds that record there.

#include "FuzzSupport.h"

#include "os/FileVersion.h"
#include "os/Os.h"

#include <elf.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string tempPath;

// Set once by LLVMFuzzerInitialize and rewritten with each input, so LLVMFuzzerTestOneInput relies
// on initialization having run first.
template <typename T>
std::optional<T> at(std::string_view bytes, std::uint64_t offset) {
    // Subtracts instead of adding, so a huge offset cannot wrap past the check. For example, with
    // size 10, offset 8 and a 4-byte T, 10 - 8 = 2 < 4 gives none.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return std::nullopt;
    T value;
    // memcpy because the offset need not be aligned for T.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The first section named ".tracora_version" decides: its record, when it
// holds one with the signature, else none.
std::optional<os::FileVersion> expected(std::string_view bytes) {
    const auto eh = at<Elf64_Ehdr>(bytes, 0);
    // Only 64-bit ELF with the standard section-header size and a name-table index below the
    // section count goes on.
    if (!eh || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 ||
        eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_shentsize != sizeof(Elf64_Shdr) ||
        eh->e_shstrndx >= eh->e_shnum) {
        return std::nullopt;
    }
    auto header = [&](unsigned i) {
        return at<Elf64_Shdr>(bytes, eh->e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr));
    };
    // A single section header out of bounds refuses the whole file, even one after the version
    // section.
    for (unsigned i = 0; i < eh->e_shnum; ++i) {
        if (!header(i))
            return std::nullopt;
    }
    const Elf64_Shdr names = *header(eh->e_shstrndx);
    // Same wrap-free bound as at, applied to the section-name table.
    if (names.sh_offset > bytes.size() || bytes.size() - names.sh_offset < names.sh_size)
        return std::nullopt;
    const std::string_view table = bytes.substr(names.sh_offset, names.sh_size);
    for (unsigned i = 0; i < eh->e_shnum; ++i) {
        const Elf64_Shdr s = *header(i);
        // A name offset outside the table is skipped, not refused.
        if (s.sh_name >= table.size())
            continue;
        const std::string_view rest = table.substr(s.sh_name);
        // A name ends at its first NUL or at the table's end.
        if (rest.substr(0, rest.find('\0')) != os::kVersionSectionName)
            continue;
        const auto info = at<os::FixedFileInfo>(bytes, s.sh_offset);
        // The first matching section decides: a short, out-of-range or unsigned record gives none
        // rather than searching on.
        if (s.sh_size < sizeof(os::FixedFileInfo) || !info ||
            info->signature != os::kFixedFileInfoSignature) {
            return std::nullopt;
        }
        return os::FileVersion{info->fileVersionMS, info->fileVersionLS};
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/dev/shm/fuzz_file_version.XXXXXX";
    // mkstemp rewrites the XXXXXX in place, hence the writable array.
    const int fd = ::mkstemp(name);
    if (fd < 0)
        fuzz::fail("no temporary file");
    ::close(fd);
    tempPath = name;
    std::atexit([] { ::unlink(tempPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        std::FILE* f = std::fopen(tempPath.c_str(), "wb");
        // Any write failure stops the run rather than comparing against a partial file.
        if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
            fuzz::fail("cannot write the temporary file");
    }
    const auto got = os::readFileVersion(tempPath);
    const auto want = expected(bytes);
    fuzz::check(got.has_value() == want.has_value(),
                got ? "a version read where the file holds none" : "the version was not read");
    if (got) {
        fuzz::check(
            got->fileVersionMS == want->fileVersionMS && got->fileVersionLS == want->fileVersionLS,
            "another version read");
    }
    return 0;
}
