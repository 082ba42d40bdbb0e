/*
 * Wraps a ReportLayout as a PageSource: the pages are counted once on construction, and each page
 * is built from its recorded start when asked for, stamped with the same printedAt.
 */
#include "ReportPages.h"

#include "PageBuilder.h"

#include <limits>
#include <stdexcept>

namespace report {

ReportPages::ReportPages(ReportDefinition definition, const DataPipeline& pipeline,
                         QDateTime printedAt, const ReportLayout::PassRunner& runCountingPass)
    : layout_(std::move(definition), pipeline, runCountingPass),
      printedAt_(std::move(printedAt)) {
    // PageSource counts pages with an int, so a larger count is refused here, before pageCount's
    // cast could wrap it.
    if (layout_.pageCount() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("too many pages");
    }
}

int ReportPages::pageCount() const {
    return static_cast<int>(layout_.pageCount());
}

Page ReportPages::page(int index) const {
    if (index < 0 || index >= pageCount())
        throw std::out_of_range("no such page");
    return buildPage(layout_, static_cast<std::size_t>(index), printedAt_);
}

}  // namespace report
