/*
 * Keeps a grid and field editors on one result set's current row. setDataSet subscribes to the
 * set's events, and those events redraw through showCurrentRow. The grid's current-row signal
 * moves the set, mapped through the model's sort order. showCurrentRow fills every bound field,
 * then sets the grid's current row under syncing_ so that the grid's own signal does not move the
 * set back, and finally emits rowShown.
 */
#include "DataSource.h"

#include "ResultSetModel.h"
#include "dataset/ResultSet.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace widgets {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

// Drops the subscription so the set does not call back into a destroyed source; listener_ means
// something only while set_ is non-null.
DataSource::~DataSource() {
    if (set_ != nullptr)
        set_->unsubscribe(listener_);
}

void DataSource::setDataSet(dataset::ResultSet* set) {
    // Unsubscribes from the old set before switching, so one source never listens to two sets.
    if (set_ != nullptr)
        set_->unsubscribe(listener_);
    set_ = set;
    if (set_ != nullptr) {
        // Rows added at the end leave the current one, and the memo's scrolling, alone.
        listener_ = set_->subscribe([this](dataset::ResultSetEvent e) {
            // Other events, and an append whose first row is 0, redraw the fields and the grid.
            if (e != dataset::ResultSetEvent::RowsAppended || set_->firstAppended() == 0)
                showCurrentRow();
        });
    }
    // Shown at once, so views already bound reflect the new set, or blanks when it is null.
    showCurrentRow();
}

void DataSource::bindGrid(QAbstractItemView* grid, ResultSetModel* model) {
    grid_ = grid;
    model_ = model;
    grid->setModel(model);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // syncing_ skips the change that showCurrentRow itself makes; a closed set or an
                // invalid index has no row to move to.
                if (syncing_ || set_ == nullptr || !set_->active() || !current.isValid())
                    return;
                // The grid's row is a view row: with a sorted model, view row 0 may be set row 57,
                // so it is mapped back before moving.
                set_->moveTo(model_->setRow(current.row()));
            });
    // A reset model loses its selection model's current index: show the set's row again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { showCurrentRow(); });
}

void DataSource::bindField(QLineEdit* edit, const QString& field) {
    fields_.push_back({edit, nullptr, field});
    // Fills the new editor with the current row at once.
    showCurrentRow();
}

void DataSource::bindField(QPlainTextEdit* memo, const QString& field) {
    fields_.push_back({nullptr, memo, field});
    showCurrentRow();
}

void DataSource::showCurrentRow() {
    // With no set, a closed set or one past its end, every field gets an empty text.
    const bool hasRow = set_ != nullptr && set_->active() && !set_->eof();
    for (const Binding& b : fields_) {
        QString text;
        if (hasRow) {
            text = ResultSetModel::displayText(*set_, set_->currentRow(),
                                               set_->fieldIndex(b.field.toStdString()));
        }
        if (b.edit != nullptr) {
            b.edit->setText(text);
            // The cursor goes to 0 so a long value shows its start.
            b.edit->setCursorPosition(0);
        }
        if (b.memo != nullptr)
            b.memo->setPlainText(text);
    }
    if (grid_ != nullptr && model_ != nullptr) {
        syncing_ = true;
        // A row the grid already has current keeps the grid's selection of several rows.
        const int row = hasRow ? model_->viewRow(set_->currentRow()) : -1;
        if (hasRow && grid_->currentIndex().row() != row) {
            // Keeps the grid's current column; qMax guards the -1 column of an invalid index, as
            // before anything is current.
            const QModelIndex index = model_->index(row, qMax(0, grid_->currentIndex().column()));
            grid_->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        syncing_ = false;
    }
    emit rowShown(hasRow ? std::optional<std::size_t>(set_->currentRow()) : std::nullopt);
}

}  // namespace widgets
