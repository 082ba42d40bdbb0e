/*
 * Presents chosen fields of a result set as a table and reads each cell from the set only when a
 * view asks for it. A subscription to the set turns appended rows into row insertions, and every
 * other event except RowChanged into a model reset. refresh rebuilds the column-to-field map and
 * the row count. sort builds order_, from view row to set row, and its inverse position_, then
 * remaps persistent indexes so that selections follow their rows.
 */
#include "ResultSetModel.h"

#include "BackgroundWork.h"

#include "dataset/ResultSet.h"
#include "dataset/SortOrder.h"
#include "dataset/ValueText.h"
#include "text/Windows1252.h"

namespace widgets {

ResultSetModel::ResultSetModel(dataset::ResultSet& set, QStringList columns, QObject* parent)
    : QAbstractTableModel(parent), set_(&set), columns_(std::move(columns)) {
    listener_ = set_->subscribe([this](dataset::ResultSetEvent e) {
        // RowChanged leaves the model alone; no reset or insertion follows it.
        if (e == dataset::ResultSetEvent::RowsAppended)
            rowsAppended();
        else if (e != dataset::ResultSetEvent::RowChanged)
            refresh();
    });
    refresh();
}

ResultSetModel::~ResultSetModel() {
    set_->unsubscribe(listener_);
}

void ResultSetModel::refresh() {
    // A reset drops the sort: order_ and position_ are cleared, so the set's own order shows
    // again.
    beginResetModel();
    order_.clear();
    position_.clear();
    fields_.clear();
    for (const QString& name : columns_) {
        // Field names are resolved once per reset; -1 marks a missing field or a closed set.
        fields_.push_back(set_->active() ? set_->fieldIndex(name.toStdString()) : -1);
    }
    shown_ = set_->active() ? static_cast<int>(set_->recordCount()) : 0;
    endResetModel();
}

void ResultSetModel::rowsAppended() {
    const auto total = set_->recordCount();
    // With no rows beyond those already shown, nothing is inserted.
    if (total <= static_cast<std::size_t>(shown_))
        return;
    beginInsertRows({}, shown_, static_cast<int>(total) - 1);
    // When sorted, appended rows go unsorted to the end of order_: with 100 rows shown, set rows
    // 100 to 104 become view rows 100 to 104 whatever the sort.
    if (!order_.empty()) {
        for (auto row = static_cast<std::uint32_t>(shown_); row < total; ++row) {
            position_.push_back(static_cast<std::uint32_t>(order_.size()));
            order_.push_back(row);
        }
    }
    shown_ = static_cast<int>(total);
    endInsertRows();
}

int ResultSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

int ResultSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString ResultSetModel::displayText(const dataset::ResultSet& set, std::size_t row, int field) {
    std::string scratch;
    return text::fromWindows1252(dataset::valueText(set, row, field, scratch));
}

QVariant ResultSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || !set_->active())
        return {};
    // The index's row is a view row, mapped through the sort order.
    return displayText(*set_, setRow(index.row()), field(index.column()));
}

int ResultSetModel::field(int column) const {
    return column >= 0 && column < static_cast<int>(fields_.size())
               ? fields_[static_cast<std::size_t>(column)]
               : -1;
}

void ResultSetModel::sort(int column, Qt::SortOrder order) {
    const int f = set_->active() ? field(column) : -1;
    // There is nothing to do when the model is unsorted and the column has no field.
    if (f < 0 && order_.empty())
        return;
    // The order is made before the views are told, since a long one is made
    // while the window goes on.
    std::vector<std::uint32_t> sorted;
    if (f >= 0) {
        // The sort runs before layoutAboutToBeChanged, so the views keep the old layout while it
        // runs.
        readInBackground(
            *set_, QStringLiteral("Ordenar"), QStringLiteral("Ordenando %1 registros..."),
            [&] { sorted = dataset::sortedRows(*set_, f, order == Qt::DescendingOrder); });
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as the grid's selection, are saved as set rows so that they can be
    // mapped to their new view rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> rows;  // the set's row behind each persistent index
    rows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before)
        rows.push_back(setRow(i.row()));

    if (f < 0) {
        order_.clear();
        position_.clear();
    } else {
        order_ = std::move(sorted);
        // position_ inverts order_: for an order_ of {2,0,1}, position_ becomes {1,2,0}.
        position_.resize(order_.size());
        for (std::size_t v = 0; v < order_.size(); ++v)
            position_[order_[v]] = static_cast<std::uint32_t>(v);
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(viewRow(rows[static_cast<std::size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QVariant ResultSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return columns_.value(section);
    return {};
}

}  // namespace widgets
