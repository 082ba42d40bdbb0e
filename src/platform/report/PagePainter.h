#pragma once

#include "Page.h"
#include "PageProgress.h"

#include <stdexcept>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace report {

// A device or printer that failed; the message says why, for the operator.
class PaintError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Draws a page with the painter's current transform taken as millimetres.
void paintPage(QPainter& painter, const Page& page);

// Draws pages first..last (0-based, inclusive) onto a paged device such as a PDF
// writer or a printer set to full-page mode, one sheet each, telling `progress`
// after each. Throws PaintError when the device cannot be painted on. False
// when `progress` stopped it: the painting is ended with the pages so far.
bool paintPages(const PageSource& source, QPagedPaintDevice& device, int first, int last,
                const PageProgress& progress = {});

struct PageRange {
    int first = 0;  // 0-based, inclusive
    int last = -1;
};
// The pages the printer's range selects (all of them when none is set).
PageRange selectedPages(const PageSource& source, const QPrinter& printer);

// Prints the pages the printer's range selects (all of them when none is set).
// Throws PaintError when the printer fails or reports the job aborted, or when
// a system printer's queue did not take the job or is stopped; OutputCancelled
// when `progress` stopped it, and then no page is printed.
void printPages(const PageSource& source, QPrinter& printer, const PageProgress& progress = {});

}  // namespace report
