/*
 * Lists the store's sets in two columns. fill() builds the list from store_->filters(), so an
 * item's row is its set's index in the store. use() copies the current set into chosen_ and
 * accepts the dialog. deleteCurrent() asks first, saves a copy of the store without that set, and
 * only then replaces the store and refills the list. The caller's store is changed through the
 * pointer, so a deletion outlives the dialog.
 */
#include "SavedFiltersDialog.h"

#include "widgets/Application.h"
#include "widgets/MessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

SavedFiltersDialog::SavedFiltersDialog(SavedFilters& store, QWidget* parent)
    : QDialog(parent), store_(&store) {
    setWindowTitle(QStringLiteral("Filtros salvos"));
    resize(560, 320);

    list_ = new QTreeWidget(this);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Filtros")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->header()->setStretchLastSection(true);
    // A double click goes through use(), which reads the current item.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { use(); });

    use_ = new QPushButton(QStringLiteral("&Usar"), this);
    use_->setDefault(true);  // Enter in the list
    delete_ = new QPushButton(QStringLiteral("&Excluir"), this);
    delete_->setShortcut(QKeySequence::Delete);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    close->setAutoDefault(false);
    // Only Usar is the default, so Enter never presses Excluir or Fechar.
    delete_->setAutoDefault(false);
    connect(use_, &QPushButton::clicked, this, [this] { use(); });
    connect(delete_, &QPushButton::clicked, this, widgets::guarded([this] { deleteCurrent(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(use_);
    buttons->addWidget(delete_);
    buttons->addWidget(close);
    empty_ = new QLabel(QStringLiteral("Nenhum filtro salvo ainda: \"Salvar filtros...\" (Ctrl+S) "
                                       "guarda os filtros da pesquisa sob um nome."),
                        this);
    empty_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(empty_);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    // Row 0 starts current; the first column is sized only after fill() has put in the items.
    fill(0);
    list_->resizeColumnToContents(0);
    list_->setFocus();
}

void SavedFiltersDialog::fill(int current) {
    list_->clear();
    for (const SavedFilter& f : store_->filters()) {
        const QString summary = filterSummary(f.filtros);
        auto* item = new QTreeWidgetItem(list_, {f.name, summary});
        item->setToolTip(0, summary);
        item->setToolTip(1, summary);
    }
    const int count = list_->topLevelItemCount();
    if (count > 0)
        list_->setCurrentItem(list_->topLevelItem(std::min(current, count - 1)));
    empty_->setVisible(count == 0);
    use_->setEnabled(count > 0);
    delete_->setEnabled(count > 0);
}

void SavedFiltersDialog::use() {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (row < 0)
        return;
    // chosen_ is a copy, so it outlives later changes to the store.
    chosen_ = store_->filters()[static_cast<std::size_t>(row)];
    accept();
}

void SavedFiltersDialog::deleteCurrent() {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (row < 0)
        return;
    const QString name = store_->filters()[static_cast<std::size_t>(row)].name;
    if (!widgets::askYesNo(windowTitle(), QStringLiteral("Excluir os filtros \"%1\"?").arg(name)))
        return;
    // The store changes only once the file holds the change.
    SavedFilters changed = *store_;
    changed.remove(name);
    // save() throws when the file cannot be written, leaving the store and the list as they were.
    changed.save();
    *store_ = std::move(changed);
    // Refilling at the same row makes the set that followed the deleted one current.
    fill(row);
}
