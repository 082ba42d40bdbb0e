/*
 * Exercises PreviewWindow over a four-page fixture report: page navigation, text search, saving
 * and reopening archives, PDF export, printing and mailing, and how each failure or cancellation
 * leaves both the files and the window. FakeServices stands in for the desktop's file dialogs,
 * printer dialog and process start, answering with preset values and recording what the window
 * asked for. FailingPages and SlowPages wrap a PageSource to break an output part-way through or
 * to slow it enough that its progress window shows. MessageCatcher records message boxes instead
 * of showing them, FaultyDirectory arms disk faults around a save, and MailAttachments is also
 * tested on its own for which leftover folders it removes.
 */
#include "DiskFault.h"
#include "ReportFixtures.h"
#include "TestSupport.h"

#include "report/FileError.h"
#include "report/MailAttachments.h"
#include "report/PagePainter.h"
#include "report/PdfExport.h"
#include "report/PreviewWindow.h"
#include "report/ReportArchive.h"
#include "report/ReportPages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLockFile>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The desktop as the tests see it: chosen answers, recorded requests.
class FakeServices : public report::PreviewServices {
  public:
    // Returned by both file dialogs; an empty answer stands for a cancelled dialog.
    QString answer;
    // What startDetached reports, so that a mail program that cannot start can be played.
    bool startResult = true;
    // The file name the window offered in the save dialog.
    QString suggested;
    QString program;
    QStringList arguments;
    // choosePrinter points the printer at this PDF file; when it is empty the dialog counts as
    // dismissed, since choosePrinter then returns false.
    QString printTo;

    QString saveFileName(QWidget*, const QString&, const QString& s, const QString&) override {
        suggested = s;
        return answer;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return answer;
    }
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return !printTo.isEmpty();
    }
    bool startDetached(const QString& p, const QStringList& a) override {
        program = p;
        // Program and arguments are recorded even when startResult is false.
        arguments = a;
        return startResult;
    }
};

// Fails on its second page, to break a file half-way through writing it.
class FailingPages : public report::PageSource {
  public:
    // Keeps only a reference: the wrapped source must outlive this object.
    explicit FailingPages(const report::PageSource& pages) : pages_(pages) {}
    int pageCount() const override { return pages_.pageCount(); }
    report::Page page(int index) const override {
        // Page 0 is still returned, so a writer fails after it has started writing.
        if (index == 1)
            throw std::runtime_error("page failed");
        return pages_.page(index);
    }

  private:
    const report::PageSource& pages_;
};

QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // The wait's result is not checked here; whatever output was read is returned.
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    // Sorted, so comparisons do not depend on the order the directory lists its entries in.
    std::sort(names.begin(), names.end());
    return names;
}

class Preview : public testing::Test {
  protected:
    // 70 entries: four pages; "agulha" only on page 2 (entries 20 to 39), twice.
    Preview() : data_(fixtures::rows(70)) {
        rows_ = fixtures::pipeline();
        for (int i = 0; i < 70; ++i) {
            // At 20 entries a page, 70 entries give 20, 20, 20 and 10; entries 25 and 31 both fall
            // on page index 1.
            const bool needle = i == 25 || i == 31;
            rows_.addRow(
                {"linha " + std::to_string(i), "v", needle ? "palha com AGULHA dentro" : "palha"});
        }
        // Shared with the window, so a test can change its answers after the window is built.
        services_ = std::make_shared<FakeServices>();
        window_ = std::make_unique<report::PreviewWindow>(
            std::make_unique<report::ReportPages>(fixtures::definition(), rows_,
                                                  fixtures::kPrintedAt),
            nullptr, services_);
    }

    report::MemoryPipeline data_;
    // Declared before window_, so it is destroyed after the window.
    report::MemoryPipeline rows_ = fixtures::pipeline();
    std::shared_ptr<FakeServices> services_;
    std::unique_ptr<report::PreviewWindow> window_;
    testsupport::TempDir dir_;
};

TEST_F(Preview, OpensOnTheFirstPageWithTheSearchPrompt) {
    EXPECT_EQ(window_->pageCount(), 4);
    EXPECT_EQ(window_->currentPage(), 0);
    EXPECT_EQ(window_->searchBox()->text(), "<Texto a localizar>");
    EXPECT_TRUE(window_->windowState() & Qt::WindowMaximized);
    EXPECT_NE(fixtures::findText(window_->shownPage(), "Página 1 de 4"), nullptr);
    // goToPage clamps: 99 goes to the last page, index 3, and -1 to the first.
    window_->goToPage(99);
    EXPECT_EQ(window_->currentPage(), 3);
    window_->goToPage(-1);
    EXPECT_EQ(window_->currentPage(), 0);
}

TEST_F(Preview, FindsTextOnALaterPageAndGoesOnToTheNextMatch) {
    // The search ignores case: "agulha" finds "AGULHA".
    ASSERT_TRUE(window_->findNext("agulha"));
    EXPECT_EQ(window_->currentPage(), 1);
    const report::TextMatch first = *window_->currentMatch();
    EXPECT_EQ(window_->shownPage().texts[first.item].text, "palha com AGULHA dentro");
    // Worked: in "palha com AGULHA dentro" the match begins after "palha com ", at offset 10.
    EXPECT_EQ(first.start, 10);

    ASSERT_TRUE(window_->findNext("agulha"));
    const report::TextMatch second = *window_->currentMatch();
    EXPECT_EQ(second.page, 1);
    // The next match is the second needle, later on the same page.
    EXPECT_GT(second.item, first.item);

    // After the last match the search starts again from the first page.
    window_->goToPage(3);
    // Searching from the last page runs past the end and wraps round to the first match again.
    ASSERT_TRUE(window_->findNext("agulha"));
    EXPECT_EQ(*window_->currentMatch(), first);
    EXPECT_EQ(window_->currentPage(), 1);

    // With no match the status says so and the page stays where it was.
    EXPECT_FALSE(window_->findNext("inexistente"));
    EXPECT_TRUE(window_->statusText().contains("não encontrado"));
    EXPECT_EQ(window_->currentPage(), 1);
}

TEST_F(Preview, SavesAnArchiveAndOpensItAgain) {
    const QString path = QString::fromStdString(dir_.file("ReportArchive.raf"));
    ASSERT_TRUE(window_->saveArchive(path));

    const auto empty = fixtures::rows(0);
    // This window starts on an empty report of one page; openArchive replaces its pages, after
    // which search runs over them.
    report::PreviewWindow other(
        std::make_unique<report::ReportPages>(fixtures::definition(), empty, fixtures::kPrintedAt),
        nullptr, services_);
    ASSERT_EQ(other.pageCount(), 1);
    ASSERT_TRUE(other.openArchive(path));
    EXPECT_EQ(other.pageCount(), 4);
    other.goToPage(2);
    EXPECT_NE(fixtures::findText(other.shownPage(), "Página 3 de 4"), nullptr);
    EXPECT_NE(fixtures::findText(other.shownPage(), "linha 40"), nullptr);
    ASSERT_TRUE(other.findNext("agulha"));
    EXPECT_EQ(other.currentMatch()->page, 1);
}

// A damaged archive gives an error box naming the file, and the preview goes
// on showing the report it showed, on the same page.
TEST_F(Preview, ADamagedArchiveLeavesThePreviewAsItWas) {
    const QString path = QString::fromStdString(dir_.file("ReportArchive.raf"));
    ASSERT_TRUE(window_->saveArchive(path));
    std::string bytes = testsupport::readFile(path.toStdString());
    // The last page's block: its last line's weight made NaN.
    bytes.replace(bytes.size() - 8, 8, std::string(8, '\xFF'));
    testsupport::writeFile(path.toStdString(), bytes);

    window_->goToPage(2);
    const int texts = static_cast<int>(window_->shownPage().texts.size());
    testsupport::MessageCatcher catcher;
    // The open fails with a single error message naming the path and the damaged page, while the
    // window keeps its report and stays on page index 2.
    EXPECT_FALSE(window_->openArchive(path));
    ASSERT_EQ(catcher.messages.size(), 1u);
    EXPECT_EQ(catcher.messages[0].icon, widgets::MessageIcon::Error);
    EXPECT_TRUE(catcher.messages[0].text.contains(path));
    EXPECT_TRUE(catcher.messages[0].text.contains("página 4 danificada"));
    EXPECT_EQ(window_->pageCount(), 4);
    EXPECT_EQ(window_->currentPage(), 2);
    EXPECT_EQ(static_cast<int>(window_->shownPage().texts.size()), texts);
    EXPECT_NE(fixtures::findText(window_->shownPage(), "Página 3 de 4"), nullptr);
    window_->goToPage(3);
    EXPECT_NE(fixtures::findText(window_->shownPage(), "Página 4 de 4"), nullptr);
}

TEST_F(Preview, AsksForFileNamesInTheDocumentsFolder) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(report::PreviewWindow::defaultPdfPath(), QDir(documents).filePath("Report.pdf"));
    EXPECT_EQ(report::PreviewWindow::defaultArchivePath(),
              QDir(documents).filePath("ReportArchive.raf"));

    services_->answer = QString::fromStdString(dir_.file("escolhido.pdf"));
    // savePdfAs offers defaultPdfPath and writes to whatever file the dialog answers.
    window_->savePdfAs();
    EXPECT_EQ(services_->suggested, report::PreviewWindow::defaultPdfPath());
    EXPECT_TRUE(QFile::exists(services_->answer));

    services_->answer = QString::fromStdString(dir_.file("escolhido.raf"));
    window_->saveArchiveAs();
    EXPECT_EQ(services_->suggested, report::PreviewWindow::defaultArchivePath());
    EXPECT_TRUE(QFile::exists(services_->answer));

    services_->answer.clear();  // cancelled
    window_->openArchiveFrom();
    // The report shown is unchanged after the cancelled open.
    EXPECT_EQ(window_->pageCount(), 4);
}

TEST_F(Preview, KeepsTheExistingFileWhenWritingFails) {
    testsupport::MessageCatcher catcher;
    const report::ReportPages pages(fixtures::definition(), rows_, fixtures::kPrintedAt);
    const FailingPages failing(pages);
    const std::string pdf = dir_.file("Report.pdf");
    testsupport::writeFile(pdf, "old pdf");
    // The writers throw FileError when the page source throws, and the old file keeps its content.
    EXPECT_THROW(report::writePdf(failing, QString::fromStdString(pdf), "Report"),
                 report::FileError);
    const std::string raf = dir_.file("ReportArchive.raf");
    testsupport::writeFile(raf, "old archive");
    EXPECT_THROW(report::writeArchive(failing, QString::fromStdString(raf)), report::FileError);

    // Into a folder that does not exist: a message box, not an exception.
    const QString nowhere = QString::fromStdString(dir_.file("missing/Report.pdf"));
    // Through the window the same kind of failure returns false and shows a message box.
    EXPECT_FALSE(window_->savePdf(nowhere));
    EXPECT_FALSE(window_->saveArchive(QString::fromStdString(dir_.file("missing/a.raf"))));
    ASSERT_EQ(catcher.messages.size(), 2u);
    EXPECT_EQ(catcher.messages[0].icon, widgets::MessageIcon::Error);
    EXPECT_TRUE(catcher.messages[0].text.contains(nowhere));
    // A directory in the way of the file.
    std::filesystem::create_directory(dir_.file("dir.raf"));
    EXPECT_FALSE(window_->saveArchive(QString::fromStdString(dir_.file("dir.raf"))));

    EXPECT_EQ(testsupport::readFile(pdf), "old pdf");
    EXPECT_EQ(testsupport::readFile(raf), "old archive");
    // No temporary file is left beside the targets.
    EXPECT_EQ(entries(dir_.path()),
              (std::vector<std::string>{"Report.pdf", "ReportArchive.raf", "dir.raf"}));
}

TEST_F(Preview, SavingOnAFaultyDiskSaysWhyAndLeavesNothingBehind) {
    testsupport::MessageCatcher catcher;
    struct Target {
        const char* name;
        std::function<bool(const QString&)> save;
    };
    for (const Target& target :
         {Target{"Report.pdf", [&](const QString& p) { return window_->savePdf(p); }},
          Target{"ReportArchive.raf", [&](const QString& p) { return window_->saveArchive(p); }}}) {
        for (const auto fault : {testsupport::DiskFault::NotWritable, testsupport::DiskFault::Full,
                                 testsupport::DiskFault::DirectoryInTheWay}) {
            SCOPED_TRACE(std::string(target.name) + ", " + testsupport::toString(fault));
            // Each directory holds a previous file under the target's name, which the failing save
            // must leave intact.
            testsupport::FaultyDirectory dir(fault, target.name, "previous file");
            catcher.messages.clear();
            // The fault is armed only around the save and disarmed before the checks, which read
            // the directory.
            dir.arm();
            EXPECT_FALSE(target.save(QString::fromStdString(dir.file())));
            dir.disarm();
            ASSERT_EQ(catcher.messages.size(), 1u);
            const std::string text = catcher.messages[0].text.toStdString();
            // The message quotes the path in double quotes and gives the fault's reason.
            EXPECT_NE(text.find("\"" + dir.file() + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(dir.reason()), std::string::npos) << text;
            EXPECT_TRUE(dir.previousIntact());
            EXPECT_EQ(dir.strayFiles(), std::vector<std::string>{});
        }
    }
}

TEST_F(Preview, MailsThePdfAsAnAttachmentKeptUntilThePreviewCloses) {
    ASSERT_TRUE(window_->emailPdf());
    EXPECT_EQ(services_->program, "xdg-email");
    ASSERT_EQ(services_->arguments.size(), 4);
    EXPECT_EQ(services_->arguments[0], "--attach");
    EXPECT_EQ(services_->arguments[2], "--subject");
    EXPECT_EQ(services_->arguments[3], "Report");
    const QString first = services_->arguments[1];
    EXPECT_TRUE(first.endsWith("/Report.pdf"));
    EXPECT_TRUE(run("pdfinfo", {first}).contains("Pages:           4"));
    ASSERT_TRUE(window_->emailPdf());
    const QString second = services_->arguments[1];
    // Each mail gets its own folder, so a second mail does not overwrite an attachment still being
    // read.
    EXPECT_NE(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());
    EXPECT_TRUE(QFile::exists(first));  // the mail program may not have read it yet

    // Closing the window removes every attachment folder it made.
    window_->reject();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first).absolutePath()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(second).absolutePath()));

    // A window ended without being closed, as when the application quits.
    ASSERT_TRUE(window_->emailPdf());
    const QString third = services_->arguments[1];
    // Destroying the window without closing it removes its folders as well.
    window_.reset();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(third).absolutePath()));
}

TEST_F(Preview, AMailThatCannotStartLeavesNoAttachment) {
    testsupport::MessageCatcher catcher;
    services_->startResult = false;
    EXPECT_FALSE(window_->emailPdf());
    ASSERT_EQ(catcher.messages.size(), 1u);
    EXPECT_TRUE(catcher.messages[0].text.contains("xdg-email"));
    // The start failed, yet the recorded attachment's folder is already gone.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(services_->arguments[1]).absolutePath()));
}

TEST(MailAttachments, RemovesFoldersLeftByEndedProcessesOnly) {
    testsupport::TempDir base;
    const QDir dir(QString::fromStdString(base.path()));
    auto folder = [&](const char* name) {
        dir.mkdir(name);
        return dir.filePath(name);
    };
    // A crash: the lock names a process that has ended.
    QProcess ended;
    // "true" exits at once, so its process id names a process that has ended.
    ended.start("true");
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ended.waitForFinished();
    const QString crashed = folder("tracora-mail-crash1");
    QLockFile model(crashed + "/.lock");
    ASSERT_TRUE(model.tryLock(0));
    // The lock's first line is replaced by the ended process's id and the rest is copied from a
    // real lock, so the lock looks held by a process that is gone.
    QByteArray content = QByteArray::number(endedPid) + '\n';
    {
        QFile f(crashed + "/.lock");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray live = f.readAll();
        content += live.mid(live.indexOf('\n') + 1);
    }
    // unlock removes the lock file, which is then written back with the forged content.
    model.unlock();
    testsupport::writeFile((crashed + "/.lock").toStdString(), content.toStdString());
    testsupport::writeFile((crashed + "/Report.pdf").toStdString(), "pdf");
    // From a version that kept no lock, hours ago.
    const QString old = folder("tracora-mail-old002");
    std::filesystem::last_write_time(
        old.toStdString(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    // Still in use: a live lock, or just made and not locked yet.
    const QString live = folder("tracora-mail-live03");
    QLockFile liveLock(live + "/.lock");
    ASSERT_TRUE(liveLock.tryLock(0));
    // Made moments ago and not locked: it must be kept.
    const QString fresh = folder("tracora-mail-new004");
    // A folder without the mail prefix, never touched.
    const QString other = folder("other-folder");

    {
        report::MailAttachments attachments(dir.path());
        // By the time newFolder returns, the crashed and old folders are gone and the rest are
        // still there.
        const QString made = attachments.newFolder();
        ASSERT_FALSE(made.isEmpty());
        EXPECT_TRUE(made.startsWith(dir.filePath("tracora-mail-")));
        EXPECT_FALSE(QFileInfo::exists(crashed));
        EXPECT_FALSE(QFileInfo::exists(old));
        EXPECT_TRUE(QFileInfo::exists(live));
        EXPECT_TRUE(QFileInfo::exists(fresh));
        EXPECT_TRUE(QFileInfo::exists(other));

        // A second owner in this process sees the first one's folder as live.
        report::MailAttachments second(dir.path());
        ASSERT_FALSE(second.newFolder().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(made));
    }
    // Once both owners are gone their own folders are removed too, leaving only the live, fresh
    // and unrelated folders.
    EXPECT_EQ(entries(base.path()), (std::vector<std::string>{"other-folder", "tracora-mail-live03",
                                                              "tracora-mail-new004"}));
}

TEST_F(Preview, AFailedPrintJobIsReportedInPortuguese) {
    testsupport::MessageCatcher catcher;
    // Printing to a file, through the print dialog.
    services_->printTo = QString::fromStdString(dir_.file("missing/impresso.pdf"));
    // Printing into a folder that does not exist fails, as does printing on a full disk below.
    window_->printWithDialog();
    testsupport::FaultyDirectory full(testsupport::DiskFault::Full, "impresso.pdf", "anterior");
    full.arm();
    services_->printTo = QString::fromStdString(full.file());
    window_->printWithDialog();
    full.disarm();
    EXPECT_TRUE(full.previousIntact());
    EXPECT_EQ(full.strayFiles(), std::vector<std::string>{});
    ASSERT_EQ(catcher.messages.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(catcher.messages[i].icon, widgets::MessageIcon::Error);
        // Both failures give the same Portuguese message, naming the file that could not be
        // written.
        EXPECT_EQ(catcher.messages[i].text,
                  QString("Não foi possível imprimir: o arquivo \"%1\" não pôde ser gravado.")
                      .arg(i == 0 ? QString::fromStdString(dir_.file("missing/impresso.pdf"))
                                  : QString::fromStdString(full.file())));
    }

    // A printer that cannot be started: Qt says so only in English on the console.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir_.file("missing/impresso.pdf")));
    try {
        // printPages throws PaintError with a Portuguese text when the output device cannot be
        // opened.
        report::printPages(window_->pages(), printer);
        FAIL() << "printed into a missing folder";
    } catch (const report::PaintError& e) {
        EXPECT_STREQ(e.what(), "o dispositivo de saída não pôde ser aberto");
    }
}

TEST_F(Preview, PrintsThePagesThePrinterAsksFor) {
    services_->printTo = QString::fromStdString(dir_.file("impresso.pdf"));
    window_->printWithDialog();
    EXPECT_TRUE(run("pdfinfo", {services_->printTo}).contains("Pages:           4"));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir_.file("parte.pdf")));
    printer.setPrintRange(QPrinter::PageRange);
    // The range is 1-based: 2 to 3 prints "Página 2 de 4" and "Página 3 de 4" only.
    printer.setFromTo(2, 3);
    ASSERT_TRUE(window_->print(printer));
    const QString text = run("pdftotext", {printer.outputFileName(), "-"});
    EXPECT_FALSE(text.contains("Página 1 de 4"));
    EXPECT_TRUE(text.contains("Página 2 de 4"));
    EXPECT_TRUE(text.contains("Página 3 de 4"));
    EXPECT_FALSE(text.contains("Página 4 de 4"));
}

// Pages that take long enough to draw for an output of them to show its
// progress window; a timer cancels it there.
class SlowPages : public report::PageSource {
  public:
    // Owns the wrapped source.
    explicit SlowPages(std::unique_ptr<report::PageSource> pages) : pages_(std::move(pages)) {}
    int pageCount() const override { return pages_->pageCount(); }
    report::Page page(int index) const override {
        // 80 ms a page makes a four-page output last long enough for its progress window to show.
        QThread::msleep(80);
        return pages_->page(index);
    }

  private:
    std::unique_ptr<report::PageSource> pages_;
};

TEST_F(Preview, ALongOutputShowsItsProgressAndOnceCancelledLeavesTheFileAsItWas) {
    testsupport::MessageCatcher catcher;
    window_ = std::make_unique<report::PreviewWindow>(
        std::make_unique<SlowPages>(std::make_unique<report::ReportPages>(
            fixtures::definition(), rows_, fixtures::kPrintedAt)),
        nullptr, services_);
    QStringList seen;  // what each progress window said
    QTimer canceller;
    // Every 10 ms, any visible progress window not yet cancelled is recorded as "title: label" and
    // cancelled.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (progress != nullptr && progress->isVisible() && !progress->wasCanceled()) {
                seen << progress->windowTitle() + ": " + progress->labelText();
                progress->cancel();
            }
        }
    });
    canceller.start(10);

    const std::string pdf = dir_.file("Report.pdf");
    const std::string raf = dir_.file("ReportArchive.raf");
    const std::string printed = dir_.file("impresso.pdf");
    testsupport::writeFile(pdf, "old pdf");
    testsupport::writeFile(raf, "old archive");
    testsupport::writeFile(printed, "old print");
    services_->printTo = QString::fromStdString(printed);
    struct Case {
        const char* said;
        std::function<void()> output;
        const char* status;
    };
    const Case cases[] = {
        {"Salvar como PDF: Gravando 4 páginas...",
         [&] { EXPECT_FALSE(window_->savePdf(QString::fromStdString(pdf))); },
         "Gravação cancelada"},
        {"Salvar arquivo de relatório: Gravando 4 páginas...",
         [&] { EXPECT_FALSE(window_->saveArchive(QString::fromStdString(raf))); },
         "Gravação cancelada"},
        {"Imprimir: Imprimindo 4 páginas...", [&] { window_->printWithDialog(); },
         "Impressão cancelada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        seen.clear();
        c.output();
        // Each output shows exactly one progress window, with the expected title and label.
        EXPECT_EQ(seen, QStringList{QString::fromUtf8(c.said)});
        // The status bar tells the cancellation, for saving and printing alike.
        EXPECT_TRUE(window_->statusText().startsWith(QString::fromUtf8(c.status)))
            << window_->statusText().toStdString();
    }
    // A cancelled output shows no message box, and the old files and the directory listing stay as
    // they were.
    EXPECT_TRUE(catcher.messages.empty());
    EXPECT_EQ(testsupport::readFile(pdf), "old pdf");
    EXPECT_EQ(testsupport::readFile(raf), "old archive");
    EXPECT_EQ(testsupport::readFile(printed), "old print");
    EXPECT_EQ(entries(dir_.path()),
              (std::vector<std::string>{"Report.pdf", "ReportArchive.raf", "impresso.pdf"}));

    // Not cancelled, the same output is whole.
    canceller.stop();
    EXPECT_TRUE(window_->savePdf(QString::fromStdString(pdf)));
    EXPECT_TRUE(run("pdfinfo", {QString::fromStdString(pdf)}).contains("Pages:           4"));
}

}  // namespace
