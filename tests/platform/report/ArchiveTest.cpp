#include "ReportFixtures.h"
#include "TestSupport.h"

#include "report/FileError.h"
#include "report/ReportArchive.h"
#include "report/ReportPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

bool samePage(const report::Page& a, const report::Page& b) {
    if (a.size != b.size || a.texts.size() != b.texts.size() || a.lines.size() != b.lines.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.texts.size(); ++i) {
        const auto& x = a.texts[i];
        const auto& y = b.texts[i];
        if (x.pos != y.pos || x.width != y.width || x.text != y.text || !(x.font == y.font))
            return false;
    }
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const auto& x = a.lines[i];
        const auto& y = b.lines[i];
        if (x.from != y.from || x.to != y.to || x.weightPt != y.weightPt)
            return false;
    }
    return true;
}

TEST(ReportArchive, GivesBackEveryPageAsItWasLaidOut) {
    report::MemoryPipeline data = fixtures::rows(30, "acentua\xe7\xe3o \x80 texto");
    data.addRow({"", "", std::string(5000, 'x')});
    const report::ReportPages pages(fixtures::definition(), data, fixtures::kPrintedAt);
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("r.raf"));
    report::writeArchive(pages, path);

    const auto archive = report::ArchivePages::open(path);
    ASSERT_EQ(archive->pageCount(), pages.pageCount());
    ASSERT_GE(pages.pageCount(), 2);
    for (int i = 0; i < pages.pageCount(); ++i) {
        EXPECT_TRUE(samePage(archive->page(i), pages.page(i))) << "page " << i;
    }
    EXPECT_NE(fixtures::findText(archive->page(0), "acentuação € texto"), nullptr);
}

TEST(ReportArchive, RefusesFilesThatAreNotWholeArchives) {
    testsupport::TempDir dir;
    const auto data = fixtures::rows(25);
    const report::ReportPages pages(fixtures::definition(), data, fixtures::kPrintedAt);
    const std::string good = dir.file("good.raf");
    report::writeArchive(pages, QString::fromStdString(good));
    const std::string bytes = testsupport::readFile(good);

    struct Case {
        const char* name;
        std::string content;
    };
    std::string otherVersion = bytes;
    otherVersion[5] = '\x07';
    for (const Case& c :
         {Case{"empty", ""}, Case{"text", "not an archive at all"},
          Case{"cut", bytes.substr(0, bytes.size() / 2)}, Case{"version", otherVersion}}) {
        const std::string path = dir.file(std::string(c.name) + ".raf");
        testsupport::writeFile(path, c.content);
        EXPECT_THROW(report::ArchivePages::open(QString::fromStdString(path)), report::FileError)
            << c.name;
    }
    EXPECT_THROW(report::ArchivePages::open(QString::fromStdString(dir.file("missing.raf"))),
                 report::FileError);
}

// The header and the block lengths hold together, but a page inside does not:
// refused when opened, naming the page, not when the page is turned to.
TEST(ReportArchive, RefusesADamagedPageWhenOpened) {
    testsupport::TempDir dir;
    const auto data = fixtures::rows(25);
    const report::ReportPages pages(fixtures::definition(), data, fixtures::kPrintedAt);
    const std::string good = dir.file("good.raf");
    report::writeArchive(pages, QString::fromStdString(good));
    const std::string bytes = testsupport::readFile(good);
    ASSERT_GE(pages.pageCount(), 2);

    // Magic, version and count, then each page as a big-endian length and its block.
    auto lengthAt = [&](std::size_t at) {
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n = n << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return static_cast<std::size_t>(n);
    };
    const std::size_t page2 = 10 + 4 + lengthAt(10);
    const std::size_t page2Block = page2 + 4;

    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    };
    std::string nanWidth = bytes;
    nanWidth.replace(page2Block, 8, std::string(8, '\xFF'));
    // A page a hair wide must not zoom the view past its range.
    std::string hairWidth = bytes;
    hairWidth.replace(page2Block, 8, std::string("\x2C\x5D\x00\x00\x00\x00\x00\x00", 8));
    // The first text's point size, in big-endian bytes: after the page size,
    // the count, the position, the width, the text and the family.
    auto withFontSize = [&](const char(&size)[8]) {
        std::size_t at = page2Block + 8 + 8 + 4 + 3 * 8;
        at += 4 + lengthAt(at);
        at += 4 + lengthAt(at);
        return std::string(bytes).replace(at, 8, std::string(size, 8));
    };
    const std::string hugeFont =
        withFontSize({'\x7F', '\xEF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'});
    // Text larger than 72 points is refused: at 480 pt Qt draws a glyph from an
    // image of 48,000 pixels square that its font engine cannot scale.
    const std::string largeFont = withFontSize({'\x40', '\x7E', 0, 0, 0, 0, 0, 0});
    std::string shortBlock = bytes;
    {
        // The block of page 2 one byte shorter, its length saying so.
        const std::size_t n = lengthAt(page2) - 1;
        for (int i = 0; i < 4; ++i)
            shortBlock[page2 + static_cast<std::size_t>(i)] = static_cast<char>(n >> (24 - 8 * i));
        shortBlock.erase(page2Block + n, 1);
    }
    for (const Case& c : {Case{"nan-width", nanWidth, "página 2 danificada"},
                          Case{"hair-width", hairWidth, "página 2 danificada"},
                          Case{"huge-font", hugeFont, "página 2 danificada"},
                          Case{"large-font", largeFont, "página 2 danificada"},
                          Case{"short-block", shortBlock, "página 2 danificada"},
                          Case{"trailing", bytes + "x", "arquivo danificado"}}) {
        const std::string path = dir.file(std::string(c.name) + ".raf");
        testsupport::writeFile(path, c.content);
        try {
            report::ArchivePages::open(QString::fromStdString(path));
            ADD_FAILURE() << c.name << " was opened";
        } catch (const report::FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.name;
        }
    }
}

}  // namespace
