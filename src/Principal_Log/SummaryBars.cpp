/*
 * Shows a section's bars through a list model that holds only a count and a function reading one
 * bar by row, so the view asks for a bar's label, length and state each time it draws or reads
 * one. setBars resets the model and puts the current row back, cut to the new count. The delegate
 * draws each bar as a rectangle whose width is its length times the item's width, with the label
 * painted over it. A click, or Enter on a valid current item, emits barActivated with its row, and
 * sizeHint makes the list as tall as its rows, up to visibleRows.
 */
#include "SummaryBars.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace {

// Roles the delegate reads besides the display role; the model answers them with the bar's length
// and whether it is active.
constexpr int kLengthRole = Qt::UserRole;
constexpr int kActiveRole = Qt::UserRole + 1;

// The bar under its label: the label stays readable over it, and the current
// bar is marked by a stronger colour and the focus frame instead of a
// selection that would hide the bar's length.
class BarDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // One pixel in at the sides and two at the top and bottom, then cut to the bar's part: an
        // item 200 wide with length 0.25 gets a bar of qRound(198 * 0.25) = 50 pixels.
        QRect bar = option.rect.adjusted(1, 2, -1, -2);
        bar.setWidth(
            qRound(bar.width() * std::clamp(index.data(kLengthRole).toDouble(), 0.0, 1.0)));
        QColor colour = option.palette.color(index.data(kActiveRole).toBool() ? QPalette::Highlight
                                                                              : QPalette::Mid);
        // A selected bar is drawn more opaque rather than in the selection colour, so its length
        // stays visible.
        colour.setAlpha(selected ? 150 : 70);
        painter->fillRect(bar, colour);
        // The label is painted over the bar with the selected state cleared, so the style fills no
        // selection background over it; the other state flags, focus among them, are left as they
        // are.
        QStyleOptionViewItem plain = option;
        plain.state.setFlag(QStyle::State_Selected, false);
        QStyledItemDelegate::paint(painter, plain, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Four pixels more than the label needs, matching the two-pixel inset above and below the
        // bar.
        s.setHeight(s.height() + 4);
        return s;
    }
};

}  // namespace

class SummaryBars::Model : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // A reset rather than row inserts: the view drops what it held and reads the new count, so the
    // source is called only for the rows it then draws.
    void set(int count, Source source) {
        beginResetModel();
        count_ = count;
        source_ = std::move(source);
        endResetModel();
    }
    // Rows outside 0 to count-1 give a default Bar instead of calling the source, so an empty
    // source is never called while the count is 0.
    Bar bar(int row) const { return row >= 0 && row < count_ ? source_(row) : Bar{}; }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: only the root has rows.
        return parent.isValid() ? 0 : count_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        switch (role) {
            // The label serves as display text, screen-reader text and tool tip alike.
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
            case Qt::ToolTipRole:
                return bar(index.row()).label;
            case kLengthRole:
                return bar(index.row()).length;
            case kActiveRole:
                return bar(index.row()).active;
            default:
                return {};
        }
    }

  private:
    int count_ = 0;
    Source source_;
};

// The model and the delegate are children of the view, so both are deleted with it.
SummaryBars::SummaryBars(const QString& name, int visibleRows, QWidget* parent)
    : QListView(parent), model_(new Model(this)), visibleRows_(visibleRows) {
    setModel(model_);
    setItemDelegate(new BarDelegate(this));
    setAccessibleName(name);
    // Uniform sizes let the view measure one row instead of every row, which keeps a long list
    // cheap.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Bars fit the width: the view scrolls only vertically, and its height is fixed by sizeHint.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { emit barActivated(index.row()); });
}

void SummaryBars::setBars(int count, Source source) {
    // The current row is read before the reset clears it, then put back at the same row or at the
    // last one if the list shrank: row 7 with 5 new bars becomes row 4.
    const int current = currentIndex().row();
    model_->set(count, std::move(source));
    if (current >= 0 && count > 0)
        setCurrentIndex(model_->index(std::min(current, count - 1)));
    // The height depends on the count, so the layout is told to ask for sizeHint again.
    updateGeometry();
}

int SummaryBars::count() const {
    return model_->rowCount();
}

SummaryBars::Bar SummaryBars::bar(int index) const {
    return model_->bar(index);
}

QSize SummaryBars::sizeHint() const {
    // Between one and visibleRows rows high: 3 bars with visibleRows 11 give 3 rows, 30 bars give
    // 11 rows and a scroll bar, and no bars give room for one.
    const int rows = std::clamp(count(), 1, visibleRows_);
    // With no rows there is nothing to measure, so the height of a line of text plus eight pixels
    // stands in for a row.
    const int rowHeight = count() > 0 ? sizeHintForRow(0) : fontMetrics().height() + 8;
    return {QListView::sizeHint().width(), rows * rowHeight + 2 * frameWidth()};
}

QSize SummaryBars::minimumSizeHint() const {
    // The minimum height equals the preferred height, so a layout never squeezes the section below
    // its visible rows.
    return {QListView::minimumSizeHint().width(), sizeHint().height()};
}

void SummaryBars::keyPressEvent(QKeyEvent* event) {
    // Enter on the current bar activates it as a click does; other keys, the arrows among them, go
    // to the list view.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        emit barActivated(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
