#include "GridLook.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPolygon>
#include <QTableView>

namespace widgets {

RowIndicator::RowIndicator(QTableView* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize RowIndicator::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setWidth(kWidth);
    return size;
}

void RowIndicator::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QHeaderView::currentChanged(current, previous);
    viewport()->update();
}

void RowIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The section's frame without its number, then the arrow.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text.clear();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    if (grid_->currentIndex().isValid() && grid_->currentIndex().row() == logicalIndex) {
        const int h = 4;
        const QPoint c = rect.center();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->drawPolygon(QPolygon({QPoint(c.x() - 2, c.y() - h), QPoint(c.x() + 2, c.y()),
                                       QPoint(c.x() - 2, c.y() + h)}));
        painter->restore();
    }
}

void ColumnLinesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

void applyGridLook(QTableView* grid) {
    auto* indicator = new RowIndicator(grid);
    indicator->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setFixedWidth(RowIndicator::kWidth);
    grid->setVerticalHeader(indicator);
    grid->setShowGrid(false);
    grid->setItemDelegate(new ColumnLinesDelegate(grid));
}
}  // namespace widgets
