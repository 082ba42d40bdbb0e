#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>

class QTableView;

namespace widgets {

// The data-bound grid's look on a table view: a narrow row indicator column
// whose arrow marks the current row, and lines between columns only.
void applyGridLook(QTableView* grid);

// The row indicator: an empty column with an arrow at the current row.
class RowIndicator : public QHeaderView {
    Q_OBJECT
  public:
    explicit RowIndicator(QTableView* grid);
    static constexpr int kWidth = 12;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sizeHint() const override;
    // The grid hands its selection model to its headers: the arrow follows it.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    QTableView* grid_;
};

// Draws each cell as usual, then a line at its right edge.
class ColumnLinesDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace widgets
