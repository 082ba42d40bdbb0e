#include "PagePainter.h"

#include "CharWidths.h"
#include "PrintQueue.h"
#include "Units.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace report {

void paintPage(QPainter& painter, const Page& page) {
    painter.save();
    // Drawing units are hundredths of a point: the fonts are sized in them.
    painter.scale(kMmPerUnit, kMmPerUnit);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setBrush(Qt::NoBrush);

    for (const LineItem& line : page.lines) {
        QPen pen(Qt::black, line.weightPt * kUnitsPerPoint);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(line.from * kUnitsPerMm, line.to * kUnitsPerMm);
    }

    painter.setPen(Qt::black);
    for (const TextItem& text : page.texts) {
        const CharWidths& widths = CharWidths::of(text.font);
        painter.setFont(widths.drawingFont());
        const QPointF baseline(text.pos.x(), text.pos.y() + widths.ascent());
        painter.drawText(baseline * kUnitsPerMm, text.text);
    }
    painter.restore();
}

void paintPages(const PageSource& source, QPagedPaintDevice& device, int first, int last) {
    QPainter painter;
    if (!painter.begin(&device))
        throw PaintError("o dispositivo de saída não pôde ser aberto");
    const double scaleX = device.logicalDpiX() / kMmPerInch;
    const double scaleY = device.logicalDpiY() / kMmPerInch;
    for (int i = first; i <= last; ++i) {
        if (i > first && !device.newPage())
            throw PaintError("o dispositivo de saída falhou");
        const Page page = source.page(i);
        painter.save();
        painter.scale(scaleX, scaleY);
        paintPage(painter, page);
        painter.restore();
    }
    if (!painter.end())
        throw PaintError("o dispositivo de saída falhou");
}

PageRange selectedPages(const PageSource& source, const QPrinter& printer) {
    const int count = source.pageCount();
    PageRange range{0, count - 1};
    if (count > 0 && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        range.first = std::min(printer.fromPage(), count) - 1;
        range.last =
            std::clamp(printer.toPage() > 0 ? printer.toPage() : count, range.first + 1, count) - 1;
    }
    return range;
}

void printPages(const PageSource& source, QPrinter& printer) {
    if (source.pageCount() == 0)
        return;
    const PageRange range = selectedPages(source, printer);
    // A job for a system printer goes to its CUPS queue when painting ends.
    std::optional<PrintQueue> queue;
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        queue.emplace(printer.printerName());
    paintPages(source, printer, range.first, range.last);
    switch (printer.printerState()) {
        case QPrinter::Error:
            throw PaintError("a impressora informou um erro");
        case QPrinter::Aborted:
            throw PaintError("a impressão foi cancelada");
        default:
            break;
    }
    if (queue)
        queue->confirmJobSent();
}

}  // namespace report
