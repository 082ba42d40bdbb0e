/*
 * Gives a table view the look of a data-bound grid. applyGridLook replaces its vertical header
 * with a RowIndicator and its delegate with ColumnLinesDelegate, and turns off the grid's own
 * lines. The indicator draws each section's frame without a number, plus an arrow at the grid's
 * current row, and repaints on each current-index change so the arrow moves.
 */
#include "GridLook.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QTableView>

namespace widgets {

RowIndicator::RowIndicator(QTableView* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {
    // Not clickable and not highlighted: the indicator shows the current row but does not select.
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize RowIndicator::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    // The width is kWidth, whatever the header's text would need.
    size.setWidth(kWidth);
    return size;
}

void RowIndicator::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QHeaderView::currentChanged(current, previous);
    // The whole viewport is repainted, so the old row's arrow is erased and the new one is drawn.
    viewport()->update();
}

void RowIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The section's frame without its number, then the arrow.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // The text is cleared so the style draws no row number.
    option.text.clear();
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
    // Sections are logical rows; the arrow goes on the current one only.
    if (grid_->currentIndex().isValid() && grid_->currentIndex().row() == logicalIndex) {
        // A small solid triangle pointing right, drawn line by line.
        painter->save();
        painter->setClipRect(rect);
        painter->setPen(palette().color(QPalette::WindowText));
        const QPoint c = rect.center();
        // Four vertical lines, 7, 5, 3 and 1 pixels tall, step right from c.x()-2 to c.x()+1 and
        // form the triangle.
        for (int i = 0; i <= 3; ++i)
            painter->drawLine(c.x() - 2 + i, c.y() - 3 + i, c.x() - 2 + i, c.y() + 3 - i);
        painter->restore();
    }
}

void ColumnLinesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    // Only the right edge is drawn: with setShowGrid(false) there are no horizontal lines.
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

void applyGridLook(QTableView* grid) {
    auto* indicator = new RowIndicator(grid);
    // Copies the old header's row height so the rows keep their size.
    indicator->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setFixedWidth(RowIndicator::kWidth);
    grid->setVerticalHeader(indicator);
    grid->setShowGrid(false);
    grid->setItemDelegate(new ColumnLinesDelegate(grid));
}
}  // namespace widgets
