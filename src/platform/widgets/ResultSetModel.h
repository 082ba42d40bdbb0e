#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace dataset {
class ResultSet;
}

namespace widgets {

// A read-only table over some fields of a result set, computed on demand: a
// grid of a million rows costs nothing until its cells are drawn. Text is the
// log's 8-bit Windows-1252, decoded for display only; dates dd/MM/yyyy, times
// HH:mm:ss. Sorting is a view: the rows are shown through an order of their
// own while the set keeps its order and its current row. Rows appended to the
// set are inserted at the end of the grid, also when it is sorted: what the
// operator is reading does not move.
class ResultSetModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    ResultSetModel(dataset::ResultSet& set, QStringList columns, QObject* parent = nullptr);
    ~ResultSetModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A column out of range shows the set's own order again.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The set's row shown at a view row, and the view row that shows a set's row.
    std::size_t setRow(int viewRow) const {
        return order_.empty() ? static_cast<std::size_t>(viewRow)
                              : order_[static_cast<std::size_t>(viewRow)];
    }
    int viewRow(std::size_t setRow) const {
        return static_cast<int>(order_.empty() ? setRow : position_[setRow]);
    }
    // The set's field shown in a column; -1 when it has none.
    int field(int column) const;

    // The text a view shows for a field of a row.
    static QString displayText(const dataset::ResultSet& set, std::size_t row, int field);

  private:
    void refresh();
    void rowsAppended();

    dataset::ResultSet* set_;
    QStringList columns_;
    std::vector<int> fields_;  // the set's field of each column; -1 when absent
    std::size_t listener_ = 0;
    int shown_ = 0;                        // rows the views were told of
    std::vector<std::uint32_t> order_;     // view row to set row; empty: the set's order
    std::vector<std::uint32_t> position_;  // set row to view row
};

}  // namespace widgets
