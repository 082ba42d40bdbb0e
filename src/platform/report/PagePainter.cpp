/*
 * Draws report pages with Qt and sends them to a paged device or printer. paintPage draws one
 * page's lines and texts in millimetres. paintPages sets up that millimetre scale for each page,
 * starts a new sheet between pages and reports progress. printPages wraps paintPages for QPrinter:
 * it picks the page range and, for a system printer, uses a PrintQueue made before painting to
 * cancel a stopped job or confirm the job once painting has ended.
 */
#include "PagePainter.h"

#include "CharWidths.h"
#include "PrintQueue.h"
#include "Units.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace report {

namespace {

// Qt's printer key for the job's CUPS options, pairs of name and value; it
// is not public API, but Qt's own print dialog sets the options through it.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Reads the CUPS options already set and appends to them, so options set by the print dialog are
// kept. The hold must be set before painting ends, because ending the painting is what hands the
// job to CUPS.
void holdJob(QPrinter& printer) {
    QPrintEngine* engine = printer.printEngine();
    QStringList options = engine->property(kCupsOptions).toStringList();
    options << QStringLiteral("job-hold-until") << QStringLiteral("indefinite");
    engine->setProperty(kCupsOptions, options);
}

}  // namespace

void paintPage(QPainter& painter, const Page& page) {
    // The caller's transform, pen and font are saved here and restored at the end, so paintPages
    // can call this once per page on the same painter.
    painter.save();
    // Drawing units are hundredths of a point: the fonts are sized in them.
    painter.scale(kMmPerUnit, kMmPerUnit);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setBrush(Qt::NoBrush);

    for (const LineItem& line : page.lines) {
        // The line weight is in points and the pen width in drawing units, so the weight is
        // converted through kUnitsPerPoint.
        QPen pen(Qt::black, line.weightPt * kUnitsPerPoint);
        // With a flat cap a line ends exactly at its end points, and touching rules do not run
        // past each other.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(line.from * kUnitsPerMm, line.to * kUnitsPerMm);
    }

    painter.setPen(Qt::black);
    for (const TextItem& text : page.texts) {
        const CharWidths& widths = CharWidths::of(text.font);
        painter.setFont(widths.drawingFont());
        // A text's position is the top of its line, but drawText places the baseline, so the
        // font's ascent is added to y first.
        const QPointF baseline(text.pos.x(), text.pos.y() + widths.ascent());
        painter.drawText(baseline * kUnitsPerMm, text.text);
    }
    painter.restore();
}

// Needs the same thread throughout, since printPages checks the CUPS hand-over right after this
// returns.
bool paintPages(const PageSource& source, QPagedPaintDevice& device, int first, int last,
                const PageProgress& progress) {
    QPainter painter;
    if (!painter.begin(&device))
        throw PaintError("o dispositivo de saída não pôde ser aberto");
    // Logical dots per inch divided by millimetres per inch gives device units per millimetre. At
    // the 1200 dpi that writePdf sets, that is about 47.2, the millimetre transform that paintPage
    // expects.
    const double scaleX = device.logicalDpiX() / kMmPerInch;
    const double scaleY = device.logicalDpiY() / kMmPerInch;
    bool whole = true;
    // The loop stops after the page on which progress returned false. Pages already drawn stay on
    // the device.
    for (int i = first; i <= last && whole; ++i) {
        // Each page after the first starts a new sheet. Calling newPage before the first page
        // would leave a blank sheet.
        if (i > first && !device.newPage())
            throw PaintError("o dispositivo de saída falhou");
        const Page page = source.page(i);
        painter.save();
        painter.scale(scaleX, scaleY);
        paintPage(painter, page);
        painter.restore();
        // The count starts at one within the range. For first 2 and last 4, progress is told 1/3,
        // 2/3 and 3/3.
        if (progress)
            whole = progress(i - first + 1, last - first + 1);
    }
    // A failed end is reported only for a complete output. After a cancel, false is returned
    // whatever end did.
    if (!painter.end() && whole)
        throw PaintError("o dispositivo de saída falhou");
    return whole;
}

PageRange selectedPages(const PageSource& source, const QPrinter& printer) {
    const int count = source.pageCount();
    PageRange range{0, count - 1};
    // The range is used only when a from-page was set. Otherwise all pages are used, and an empty
    // source gives {0, -1}.
    if (count > 0 && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // Qt's page numbers are 1-based. From 12 with 10 pages gives first = 9, the last page.
        range.first = std::min(printer.fromPage(), count) - 1;
        // A to-page of 0 means up to the end. The clamp keeps last between first and the end: for
        // 10 pages, 3 to 0 gives 2..9, and 5 to 2 gives 4..4.
        range.last =
            std::clamp(printer.toPage() > 0 ? printer.toPage() : count, range.first + 1, count) - 1;
    }
    return range;
}

void printPages(const PageSource& source, QPrinter& printer, const PageProgress& progress) {
    // An empty source paints nothing, so no job is started at all.
    if (source.pageCount() == 0)
        return;
    const PageRange range = selectedPages(source, printer);
    // A job for a system printer goes to its CUPS queue when painting ends.
    std::optional<PrintQueue> queue;
    // Only native output to a named printer goes through CUPS. PDF output and an unnamed printer
    // have no queue.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        queue.emplace(printer.printerName());
    PageProgress told;
    if (progress) {
        // The wrapper holds the job at the moment of cancelling, before paintPages ends the
        // painting and so sends it.
        told = [&](int done, int total) {
            if (progress(done, total))
                return true;
            // Qt cannot abort a job: ending the painting sends it. Held, no
            // page of it prints before it is cancelled.
            if (queue)
                holdJob(printer);
            return false;
        };
    }
    // After a cancel, the held job is taken out of the queue again.
    if (!paintPages(source, printer, range.first, range.last, told)) {
        if (queue)
            queue->cancelSentJob();
        throw OutputCancelled();
    }
    // Qt reports some failures only through the printer state, after painting has ended.
    switch (printer.printerState()) {
        case QPrinter::Error:
            throw PaintError("a impressora informou um erro");
        case QPrinter::Aborted:
            throw PaintError("a impressão foi cancelada");
        default:
            break;
    }
    // Runs last, so cupsLastError still reflects Qt's hand-over of the job.
    if (queue)
        queue->confirmJobSent();
}

}  // namespace report
