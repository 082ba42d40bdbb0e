/*
 * Connects the main window's save and list commands to a SavedFilters store. Each command builds a
 * fresh store from path_ through loaded(), then either changes and saves it or hands it to
 * SavedFiltersDialog. lastName_ carries the name last saved or chosen into the next save prompt.
 */
#include "SavedFiltersCommands.h"

#include "GridCommands.h"
#include "Principal_Log.h"
#include "SavedFiltersDialog.h"
#include "widgets/Application.h"
#include "widgets/MessageBox.h"

#include <QAction>
#include <QInputDialog>

namespace {

const QString kSaveTitle = QStringLiteral("Salvar filtros");

}  // namespace

SavedFiltersCommands::SavedFiltersCommands(TfrmPrincipal_Log& window, std::string path)
    : QObject(&window), window_(&window), path_(std::move(path)) {
    save_ = new QAction(QIcon::fromTheme(QStringLiteral("document-save")),
                        QStringLiteral("&Salvar filtros..."), this);
    save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    list_ = new QAction(QIcon::fromTheme(QStringLiteral("document-open")),
                        QStringLiteral("&Filtros salvos"), this);
    list_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(save_, &QAction::triggered, this, widgets::guarded([this] { saveFilters(); }));
    connect(list_, &QAction::triggered, this, widgets::guarded([this] { showSavedFilters(); }));
    for (QAction* a : {save_, list_}) {
        // In the filter fields as well as in the grid.
        a->setShortcutContext(Qt::WindowShortcut);
        window.addAction(a);
        // Added to the grid's context menu as well.
        window.gridCommands()->addCommand(a);
    }
}

SavedFilters SavedFiltersCommands::loaded() {
    SavedFilters store(path_);
    store.load();
    // damageTold_ shows the report only at the first damaged load in this object's life, though
    // each command loads the file again.
    if (!store.damage().isEmpty() && !damageTold_) {
        damageTold_ = true;
        widgets::showMessage(widgets::MessageIcon::Warning, QStringLiteral("Filtros salvos"),
                             store.damage());
    }
    return store;
}

void SavedFiltersCommands::saveFilters() {
    SavedFilters store = loaded();
    bool ok = false;
    // The name is trimmed before the emptiness check, so a name of spaces is refused here with a
    // message.
    const QString name = QInputDialog::getText(window_, kSaveTitle, QStringLiteral("Nome:"),
                                               QLineEdit::Normal, lastName_, &ok)
                             .trimmed();
    if (!ok)
        return;
    if (name.isEmpty()) {
        widgets::showMessage(widgets::MessageIcon::Information, kSaveTitle,
                             QStringLiteral("Informe um nome para os filtros."));
        return;
    }
    if (const SavedFilter* existing = store.find(name)) {
        // The question shows the stored spelling, which can differ in case from the typed name;
        // put() then stores the typed name.
        if (!widgets::askYesNo(kSaveTitle, QStringLiteral("Já existem filtros salvos com o nome "
                                                          "\"%1\".\nSubstituir?")
                                               .arg(existing->name)))
            return;
    }
    store.put(name, window_->filtros());
    // save() throws on failure, and lastName_ then stays unchanged.
    store.save();
    lastName_ = name;
}

void SavedFiltersCommands::showSavedFilters() {
    SavedFilters store = loaded();
    SavedFiltersDialog dialog(store, window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only the fields are filled; no search is started.
    window_->setFiltros(dialog.chosen().filtros);
    lastName_ = dialog.chosen().name;
}
