// A million entries through the viewer in one process: searched, scrolled,
// exported and paginated, with the memory this takes measured against the
// bytes of the rows.
#include "Dados_Log/Dados_Log.h"
#include "Principal_Log/LogReport.h"
#include "Principal_Log/Principal_Log.h"
#include "Principal_Log/ResultSetPipeline.h"
#include "ini/IniFile.h"
#include "os/Os.h"
#include "report/ReportPages.h"
#include "ui_Principal_Log.h"
#include "widgets/Application.h"

#include "TestSupport.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Rows inserted, all of which the search must find. One in every thousand carries a 20 KB text,
// the rest 180 to 219 bytes.
constexpr int kEntries = 1000000;

// The memory check compares the peak rise in resident size against the byte size of the rows the
// data set holds.
TEST(LargeLog, AMillionEntriesAreSearchedScrolledExportedAndPaginatedWithinTheMemoryTarget) {
    // Skips unless a test database server is configured.
    REQUIRE_TEST_SERVER();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory would be measured, and slowly";
#endif
    testsupport::TempDir exeDir;
    testsupport::TempDir dbDir;
    testsupport::MessageCatcher messages;
    // The viewer reads system.ini from its executable directory, so a temporary directory stands
    // in for it before the window and data module are made.
    os::setExecutableDirectoryForTesting(exeDir.path());
    {
        // The enclosing block ends the IniFile's lifetime before TdmLog::Create runs.
        ini::IniFile ini(exeDir.file("system.ini"));
        ini.writeString("SYSTEM", "Servidor", *testsupport::testServer());
        ini.writeString("SYSTEM", "Caminho", dbDir.path());
    }
    auto* app = widgets::Application::instance();
    // Clears any termination request left by an earlier test in the same process.
    app->resetTermination();
    app->setCommandLine({"tracora", "Quarzit_Bemmelsk"});
    auto window = std::make_unique<TfrmPrincipal_Log>();
    std::unique_ptr<TdmLog> module(TdmLog::Create());
    ASSERT_TRUE(module->BDLog.connected());
    window->bindDataModule(*module);
    // Typical texts of about 200 bytes, one in a thousand of 20 KB.
    module->BDLog.execute(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < " + std::to_string(kEntries) +
        ") DO BEGIN INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES ('USUARIO' || MOD(:i, "
        "37), 'ALTEROU', 'TABELA' || MOD(:i, 11), 'entrada ' || :i || ' ' || "
        "IIF(MOD(:i, 1000) = 0, LPAD('', 20000, 'y'), LPAD('', 180 + MOD(:i, 40), 'x'))); "
        "i = i + 1; END END");
    window->show();
    QApplication::processEvents();
    auto& ui = *window->ui;

    // Resident size in KB before the search; the later peak is measured from this base.
    const long before = testsupport::processStatusKb("VmRSS:");
    // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size. The peak read
    // later therefore covers only the search, scrolling, export and pagination.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts afresh here

    ui.cbAcao->setEditText("ALTEROU");
    // Every row has action ALTEROU, so this one filter matches all million rows.
    ui.BitBtn1->click();
    ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text.toStdString();
    ASSERT_EQ(ui.pnRecordCount->text(), "-> 1000000 registro(s) encontrado(s)");

    // Scrolled from end to end; the detail follows the current row.
    auto* model = ui.DBGrid1->model();
    ASSERT_EQ(model->rowCount(), kEntries);
    // Rows at the end, the middle, near the start and at the start. Each text begins with its row
    // number, and the user column is USUARIO followed by the row mod 37, so row 1000 shows
    // USUARIO1.
    for (int row : {kEntries - 1, kEntries / 2, 1000, 0}) {
        ui.DBGrid1->setCurrentIndex(model->index(row, 0));
        ui.DBGrid1->scrollTo(model->index(row, 0));
        QApplication::processEvents();
        // The detail memo follows the current row, so it must show that row's own text.
        EXPECT_TRUE(ui.DBMemo1->toPlainText().startsWith(QStringLiteral("entrada %1 ").arg(row)));
        EXPECT_EQ(model->index(row, 4).data().toString(),
                  QStringLiteral("USUARIO%1").arg(row % 37));
    }
    // Scrolls to the very bottom, so the view has to fetch the last rows' cells as well.
    ui.DBGrid1->verticalScrollBar()->setValue(ui.DBGrid1->verticalScrollBar()->maximum());
    QApplication::processEvents();

    // The export writes Log.xml beside the executable. It must be larger than the raw row bytes,
    // since the packet adds markup to every row.
    ui.BitBtn4->click();
    ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text.toStdString();
    EXPECT_GT(std::filesystem::file_size(exeDir.file("Log.xml")), module->cdsPesq.rowBytes());

    // Paginates the whole result for the print report. More than 50,000 pages means fewer than 20
    // entries per page on average.
    const ResultSetPipeline pipeline(module->cdsPesq);
    const report::ReportPages pages(logReportDefinition({}), pipeline);
    EXPECT_GT(pages.pageCount(), kEntries / 20);
    EXPECT_FALSE(pages.page(pages.pageCount() - 1).texts.empty());

    // VmHWM is read in KB, so the growth is converted to bytes to compare with rowBytes().
    const double growth =
        static_cast<double>(testsupport::processStatusKb("VmHWM:") - before) * 1024;
    const double rowBytes = static_cast<double>(module->cdsPesq.rowBytes());
    std::printf("rows %.0f MB, held %.0f MB, peak growth %.0f MB (%.2fx)\n", rowBytes / 1e6,
                static_cast<double>(module->cdsPesq.bytesHeld()) / 1e6, growth / 1e6,
                growth / rowBytes);
    // The peak may rise by at most one and a half times the bytes of the rows.
    EXPECT_LE(growth, 1.5 * rowBytes);

    // Destroys the window before the module it is bound to, then clears the directory override so
    // that later tests see the real one.
    window.reset();
    module.reset();
    os::setExecutableDirectoryForTesting({});
}

}  // namespace
