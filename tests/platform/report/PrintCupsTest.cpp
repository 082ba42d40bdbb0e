// Printing the log report through the preview's print path to a real CUPS
// server with a cups-pdf queue (scripts/start-print-server.sh), and what the
// operator is told when the queue is stopped, removed or refusing jobs.
#include "TestSupport.h"

#include "Principal_Log/LogReport.h"
#include "report/MemoryPipeline.h"
#include "report/PreviewWindow.h"
#include "report/ReportPages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

namespace {

#define REQUIRE_TEST_PRINTER()                                                            \
    do {                                                                                  \
        if (printQueue().isEmpty()) {                                                     \
            GTEST_SKIP() << "no CUPS queue: set TRACORA_TEST_PRINTER and "                \
                            "TRACORA_TEST_PRINTER_OUT (the README's test command starts " \
                            "one and sets them)";                                         \
        }                                                                                 \
    } while (false)

// An unset variable makes std::getenv return null, which QString::fromLocal8Bit turns into an
// empty string, the case REQUIRE_TEST_PRINTER skips on.
QString printQueue() {
    return QString::fromLocal8Bit(std::getenv("TRACORA_TEST_PRINTER"));
}

// The directory where cups-pdf writes its PDFs, searched by waitForOutput and by the cancellation
// test.
QString queueOutput() {
    return QString::fromLocal8Bit(std::getenv("TRACORA_TEST_PRINTER_OUT"));
}

// Runs a program and waits up to 60 s for it. A timeout or a nonzero exit records a non-fatal
// failure with the program's stderr, but stdout is still returned and the caller goes on.
QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString()
                                     << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The fixed print time goes into every page through ReportPages, so the rendered pages do not
// depend on when the test runs.
const QDateTime kPrintedAt(QDate(2014, 3, 4), QTime(10, 15, 30));

// A search's result of 60 entries, some with texts of several lines: four pages.
report::MemoryPipeline searchResult() {
    report::MemoryPipeline rows({"ID", "DATA", "HORA", "USUARIO", "ACAO", "TABELA", "LOG"});
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i + 1);
        std::string text = "Pedido " + n +
                           " inclu\xed"
                           "do pela filial S\xe3o Paulo";
        // Rows with i % 7 == 3 (i = 3, 10, ..., 59, nine rows) get four-line texts separated by CR
        // LF, which makes entries taller than one line.
        if (i % 7 == 3)
            text += "\r\nSitua\xe7\xe3o: Ativo\r\nLimite: R$ 5.000,00\r\nObserva\xe7\xe3o: revisar";
        // Users change every third row and actions every other row. The table is empty for every
        // fifth row (i = 0, 5, ...), so empty cells are drawn too.
        rows.addRow({n, "04/03/2014", "10:15:30", i % 3 == 0 ? "ANA" : "JO\xc3O.SILVA",
                     i % 2 == 0 ? "INCLUIU" : "ALTEROU", i % 5 == 0 ? "" : "PEDIDOS", text});
    }
    return rows;
}

// The filter captions given to logReportDefinition for the report's header.
LogReportCaptions captions() {
    return {QStringLiteral("Data: 04/03/2014 à   /  /    "),
            QStringLiteral("Usuário: "),
            QStringLiteral("Ação: "),
            QStringLiteral("Hora:   :   à   :  "),
            QStringLiteral("Tabela: PEDIDOS"),
            QStringLiteral("Conteúdo: ")};
}

// The print dialog as the operator answers it: the given queue.
class QueueChoice : public report::PreviewServices {
  public:
    explicit QueueChoice(QString queue) : queue_(std::move(queue)) {}
    // Selects the given queue and returns true, as an accepted dialog would, so printWithDialog
    // goes on without a user.
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        printer.setPrinterName(queue_);
        return true;
    }

  private:
    QString queue_;
};

// The report's pages; the first time page 2 is drawn something happens to the queue.
class PagesWithAnEvent : public report::PageSource {
  public:
    // The event may be null, in which case the pages pass through unchanged.
    PagesWithAnEvent(std::unique_ptr<report::PageSource> pages, std::function<void()> event)
        : pages_(std::move(pages)), event_(std::move(event)) {}
    int pageCount() const override { return pages_->pageCount(); }
    // Index 1 is the second page. The event is cleared after it runs, so drawing that page again
    // does not repeat it.
    report::Page page(int index) const override {
        if (index == 1 && event_) {
            event_();
            event_ = nullptr;
        }
        return pages_->page(index);
    }

  private:
    std::unique_ptr<report::PageSource> pages_;
    // This is mutable because page() is const but must clear the event after it fires.
    mutable std::function<void()> event_;
};

bool queueIdle(const QString& queue) {
    // lpstat -o lists the queue's jobs that are not finished; empty output means nothing is
    // waiting.
    return run("lpstat", {"-o", queue}).trimmed().isEmpty();
}

// The PDF that cups-pdf wrote for a job titled `title`, once the job is done.
QString waitForOutput(const QString& queue, const QString& title) {
    // Polls every 250 ms for up to 120 s and returns an empty string on timeout. The file is
    // looked for only once the queue is idle, so it is not taken before CUPS has finished the job.
    const QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        if (queueIdle(queue)) {
            const QStringList found =
                QDir(queueOutput()).entryList({title + QStringLiteral("*.pdf")}, QDir::Files);
            if (!found.isEmpty())
                return QDir(queueOutput()).filePath(found.first());
        }
        QThread::msleep(250);
    }
    return {};
}

QSizeF pageSizePt(const QString& info) {
    // Reads pdfinfo's "Page size: W x H pts" line. With no match the result is QSizeF(), which is
    // -1 x -1 and fails the A4 checks.
    static const QRegularExpression size(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)");
    const auto m = size.match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

int pageCountOf(const QString& info) {
    // Returns -1 when there is no Pages line, a value no real page count can equal.
    static const QRegularExpression pages(R"(Pages:\s+(\d+))");
    const auto m = pages.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Each page in grey at 36 dpi, blurred so that the layout is compared and not
// how each path draws a glyph.
std::vector<QImage> blurredPages(const QString& pdf, const QString& prefix) {
    // pdftoppm writes one PGM per page as prefix-N.pgm, with the numbers padded to one width.
    // Sorting the list by name therefore gives the page order.
    run("pdftoppm", {"-r", "36", "-gray", pdf, prefix});
    std::vector<QImage> pages;
    const QFileInfo base(prefix);
    for (const QString& name :
         QDir(base.absolutePath())
             .entryList({base.fileName() + "-*.pgm"}, QDir::Files, QDir::Name)) {
        QImage image(QDir(base.absolutePath()).filePath(name));
        image = image.convertToFormat(QImage::Format_Grayscale8);
        // Four passes of a 3x3 mean. Each pass reads from image and writes into a copy, so no
        // pixel averages neighbours already blurred in that same pass.
        for (int pass = 0; pass < 4; ++pass) {
            QImage blurred = image;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    int sum = 0;
                    int n = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int sx = x + dx;
                            const int sy = y + dy;
                            // Border pixels average only the neighbours inside the image: 4 at a
                            // corner, 6 on an edge, 9 inside. The centre always counts, so n is
                            // never zero.
                            if (sx >= 0 && sy >= 0 && sx < image.width() && sy < image.height()) {
                                sum += image.constScanLine(sy)[sx];
                                ++n;
                            }
                        }
                    }
                    blurred.scanLine(y)[x] = static_cast<uchar>(sum / n);
                }
            }
            image = blurred;
        }
        pages.push_back(image);
    }
    return pages;
}

// The share of pixels, in percent, that are inked on one page and blank on the other.
double differingShare(const QImage& a, const QImage& b) {
    // Only the overlapping area is compared; the test checks the sizes separately.
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    // Grey below 240 counts as ink. At 36 dpi an A4 page is about 298 x 421 pixels, so 1 % is
    // about 1250 pixels.
    const int ink = 240;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum += (a.constScanLine(y)[x] < ink) != (b.constScanLine(y)[x] < ink);
    return 100 * sum / (double(w) * h);
}

class CupsPrint : public testing::Test {
  protected:
    // The pages come from the log report over rows_, wrapped so that duringPrinting runs when page
    // 2 is first drawn. QueueChoice sends the print to the given queue.
    std::unique_ptr<report::PreviewWindow> preview(const QString& queue,
                                                   std::function<void()> duringPrinting = nullptr) {
        auto pages = std::make_unique<PagesWithAnEvent>(
            std::make_unique<report::ReportPages>(logReportDefinition(captions()), rows_,
                                                  kPrintedAt),
            std::move(duringPrinting));
        auto window = std::make_unique<report::PreviewWindow>(std::move(pages), nullptr,
                                                              std::make_shared<QueueChoice>(queue));
        // waitForOutput finds the printed file by title_, so the title has to reach the print job
        // through this name.
        window->setDocumentName(title_);
        return window;
    }

    report::MemoryPipeline rows_ = searchResult();
    testsupport::TempDir dir_;
    // cups-pdf names its file after the job's title: one of this process's own.
    QString title_ = QStringLiteral("Relatorio%1").arg(QCoreApplication::applicationPid());
};

// The preview is first saved as a PDF to serve as the reference. The same window is then printed
// to the queue, and the result is checked for page count and A4 size and compared page by page
// after blurring.
TEST_F(CupsPrint, TheQueueWritesTheReportsPagesOnA4) {
    REQUIRE_TEST_PRINTER();
    testsupport::MessageCatcher catcher;
    auto window = preview(printQueue());
    const int pages = window->pageCount();
    ASSERT_EQ(pages, 4);
    const QString own = QString::fromStdString(dir_.file("preview.pdf"));
    ASSERT_TRUE(window->savePdf(own));

    window->printWithDialog();
    // Any message shown while printing is a failure. The streamed messages[0] is evaluated only
    // when the assertion fails, and then the list is not empty.
    ASSERT_TRUE(catcher.messages.empty()) << catcher.messages[0].text.toStdString();
    const QString printed = waitForOutput(printQueue(), title_);
    ASSERT_FALSE(printed.isEmpty())
        << "cups-pdf wrote nothing into " << queueOutput().toStdString();

    const QString info = run("pdfinfo", {printed});
    EXPECT_EQ(pageCountOf(info), pages) << info.toStdString();
    const QSizeF size = pageSizePt(info);
    // A4 is 210 x 297 mm, which is 595.3 x 841.9 pt; the tolerance of 1 pt covers rounding.
    EXPECT_NEAR(size.width(), 595.3, 1.0) << info.toStdString();
    EXPECT_NEAR(size.height(), 841.9, 1.0) << info.toStdString();

    const auto expected = blurredPages(own, QString::fromStdString(dir_.file("own")));
    const auto got = blurredPages(printed, QString::fromStdString(dir_.file("queue")));
    ASSERT_EQ(expected.size(), size_t(pages));
    ASSERT_EQ(got.size(), size_t(pages));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(got[i].size(), expected[i].size());
        const double same = differingShare(got[i], expected[i]);
        // The same measure between two different pages of the report, to show it sees layout.
        const double other = differingShare(got[i], expected[(i + 1) % expected.size()]);
        std::cout << "page " << i + 1 << ": " << same << " % of the pixels differ (" << other
                  << " % from the next page)\n";
        // On this project's machine (this test's own printout): about 1.4 % against 6 % and more.
        EXPECT_LT(same, 3.0);
        // The difference from the matching page must be under half the difference from another
        // page, so the measure really tells pages apart. The last page is compared with the first
        // through the modulo.
        EXPECT_GT(other, 2 * same);
    }
    // Kept for a look when the pages differ.
    if (HasFailure()) {
        // Copies the reference next to the queue's output for inspection. After a pass, only the
        // printed file is removed.
        const QString keep = QDir(queueOutput()).filePath("preview-" + title_ + ".pdf");
        QFile::copy(own, keep);
        std::cout << "compare " << printed.toStdString() << " with " << keep.toStdString() << "\n";
    } else {
        QFile::remove(printed);
    }
}

// Each case creates its own queue. When page 2 is drawn, the case's command breaks the queue while
// printing is under way, and exactly one error message naming the queue and the reason is
// expected.
TEST_F(CupsPrint, AQueueThatStopsOrGoesAwayWhilePrintingIsReported) {
    REQUIRE_TEST_PRINTER();
    struct Case {
        const char* name;
        QStringList command;  // the queue's name is added
        const char* reason;
    };
    const Case cases[] = {
        {"stopped", {"cupsdisable"}, "está parada"},
        {"removed", {"lpadmin", "-x"}, "não existe mais"},
        {"refusing", {"cupsreject"}, "não está aceitando trabalhos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name and the process id make each queue's name unique per case and per run.
        const QString queue = QStringLiteral("TracoraTeste_%1_%2")
                                  .arg(c.name)
                                  .arg(QCoreApplication::applicationPid());
        // -E enables the queue and makes it accept jobs; -v sets the cups-pdf device and -P sets
        // its PPD.
        run("lpadmin", {"-p", queue, "-E", "-v", "cups-pdf:/", "-P",
                        "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"});
        testsupport::MessageCatcher catcher;
        // For the removed case this runs lpadmin with {"-x", queue}. The lambda captures c and
        // queue by reference, which is valid because it is called within this iteration.
        auto window = preview(queue, [&] { run(c.command.first(), c.command.mid(1) << queue); });
        window->printWithDialog();

        ASSERT_EQ(catcher.messages.size(), 1u);
        EXPECT_EQ(catcher.messages[0].icon, widgets::MessageIcon::Error);
        const QString text = catcher.messages[0].text;
        std::cout << c.name << ": " << text.toStdString() << "\n";
        EXPECT_TRUE(text.startsWith("Não foi possível imprimir: ")) << text.toStdString();
        EXPECT_TRUE(text.contains("\"" + queue + "\"")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        // The text must end in exactly one full stop, so "... parada." passes and "... parada.."
        // fails.
        EXPECT_TRUE(text.endsWith(u'.') && !text.endsWith(QStringLiteral("..")))
            << text.toStdString();
        // Nothing waits in the queue to come out later.
        if (std::string(c.name) != "removed") {
            EXPECT_TRUE(queueIdle(queue));
            run("lpadmin", {"-x", queue});
        }
    }
}

TEST_F(CupsPrint, APrintCancelledWhileItsPagesArePaintedNeverComesOut) {
    REQUIRE_TEST_PRINTER();
    testsupport::MessageCatcher catcher;
    // Its second page takes long enough for the progress window, which a timer cancels.
    auto window = preview(printQueue(), [] { QThread::msleep(150); });
    int cancelled = 0;
    QTimer canceller;
    // Every 10 ms the timer looks for a visible progress dialog and cancels it. The wasCanceled
    // check keeps the same dialog from being counted twice. Timeouts can arrive only while
    // printWithDialog lets the event loop run.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (progress != nullptr && progress->isVisible() && !progress->wasCanceled()) {
                progress->cancel();
                ++cancelled;
            }
        }
    });
    canceller.start(10);
    window->printWithDialog();
    canceller.stop();

    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(catcher.messages.empty()) << catcher.messages[0].text.toStdString();
    // A cancel is reported in the status text, not in a message box.
    EXPECT_EQ(window->statusText(), QStringLiteral("Impressão cancelada"));
    EXPECT_TRUE(queueIdle(printQueue())) << "a job is left waiting in the queue";
    // A job that CUPS went on with would come out within this time.
    QThread::msleep(3000);
    // The title_ pattern checks that no file at all came out for this job.
    EXPECT_TRUE(
        QDir(queueOutput()).entryList({title_ + QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
}

}  // namespace
