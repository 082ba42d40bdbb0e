// A day's work in one viewer process: many searches of varied size through
// the window. Each result replaces the last one whole, so the memory after a
// search never rises above the level the largest result set.
#include "Dados_Log/Dados_Log.h"
#include "Principal_Log/Principal_Log.h"
#include "ini/IniFile.h"
#include "os/Os.h"
#include "ui_Principal_Log.h"
#include "widgets/Application.h"

#include "TestSupport.h"

#include <QApplication>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

// Entry i goes to table T<bit length of i+1>: T1 holds 1 entry, T13 4096,
// so a search by table finds from one entry to half the log.
constexpr int kEntries = 8191;
constexpr int kLargestTable = 13;
constexpr int kSearches = 200;

long rssKb() {
    return testsupport::processStatusKb("VmRSS:");
}

TEST(SearchMemory, TwoHundredSearchesOfVariedSizeStayAtTheLevelOfTheLargest) {
    REQUIRE_TEST_SERVER();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory would be measured";
#endif
    testsupport::TempDir exeDir;
    testsupport::TempDir dbDir;
    testsupport::MessageCatcher messages;
    os::setExecutableDirectoryForTesting(exeDir.path());
    {
        ini::IniFile ini(exeDir.file("system.ini"));
        ini.writeString("SYSTEM", "Servidor", *testsupport::testServer());
        ini.writeString("SYSTEM", "Caminho", dbDir.path());
    }
    auto* app = widgets::Application::instance();
    app->resetTermination();
    app->setCommandLine({"tracora", "Quarzit_Bemmelsk"});
    auto window = std::make_unique<TfrmPrincipal_Log>();
    std::unique_ptr<TdmLog> module(TdmLog::Create());
    ASSERT_TRUE(module->BDLog.connected());
    window->bindDataModule(*module);
    // One fetch plan for every search: under load loopback can measure like a
    // slow link, and a search that packs its texts holds an attachment more.
    module->dspPesq.setRoundTrip(std::chrono::microseconds(0));
    // Texts of 200 to 900 bytes, one in ten of 30 KB: the largest result holds
    // some 15 MB, well above what the allocator's noise could hide.
    module->BDLog.execute(
        "EXECUTE BLOCK AS DECLARE i INT = 1; DECLARE t INT; BEGIN WHILE (i <= " +
        std::to_string(kEntries) +
        ") DO BEGIN t = 0; WHILE (BIN_SHR(:i, :t) > 0) DO t = t + 1; "
        "INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES ('USUARIO' || MOD(:i, 37), "
        "'ALTEROU', 'T' || :t, 'entrada ' || :i || ' ' || IIF(MOD(:i, 10) = 0, "
        "LPAD('', 30000, 'y'), LPAD('', 200 + MOD(:i * 7, 700), 'x'))); i = i + 1; END END");
    // Qt's style keeps the pixmaps it draws with in a cache that fills up to
    // its own bound (10 MB) as the grid paints varied rows: kept small here,
    // so that what is measured is the searches' memory.
    QPixmapCache::setCacheLimit(512);
    window->show();
    QApplication::processEvents();
    auto& ui = *window->ui;

    auto search = [&](int table) {
        ui.cbTabelas->setEditText(QStringLiteral("T%1").arg(table));
        ui.BitBtn1->click();
        QApplication::processEvents();
        // What the window hands to deleteLater goes when its event loop next
        // turns; the test runs no loop of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return rssKb();
    };
    auto expectedCount = [](int table) { return std::min(1 << (table - 1), kEntries); };

    // The largest result, twice, sets the level.
    search(kLargestTable);
    const long level = search(kLargestTable);
    ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text.toStdString();
    ASSERT_EQ(module->cdsPesq.recordCount(),
              static_cast<std::size_t>(expectedCount(kLargestTable)));
    const long largestKb = static_cast<long>(module->cdsPesq.bytesHeld() / 1024);

    std::mt19937 random(17);
    long highest = 0;
    int highestAt = 0;
    for (int i = 0; i < kSearches; ++i) {
        const int table = 1 + static_cast<int>(random() % kLargestTable);
        const long rss = search(table);
        ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text.toStdString();
        ASSERT_EQ(module->cdsPesq.recordCount(), static_cast<std::size_t>(expectedCount(table)))
            << "search " << i;
        if (rss > highest) {
            highest = rss;
            highestAt = i;
        }
    }
    std::printf(
        "largest result %ld KB; RSS after it %ld KB, highest after another %ld KB "
        "(search %d)\n",
        largestKb, level, highest, highestAt);
    // A quarter of the largest result: a result kept, or a leak of some 18 KB a
    // search, goes past it.
    EXPECT_LE(highest, level + largestKb / 4);

    window.reset();
    module.reset();
    os::setExecutableDirectoryForTesting({});
}

}  // namespace
