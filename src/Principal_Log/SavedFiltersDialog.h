#pragma once

#include "SavedFilters.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Filtros salvos": the saved sets by name with a summary of each. Usar (also
// Enter or a double click) chooses the current one and closes; Excluir
// deletes it from the store after asking, and saves the store.
class SavedFiltersDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SavedFiltersDialog(SavedFilters& store, QWidget* parent = nullptr);

    // The set chosen with Usar, once exec() returned Accepted.
    const SavedFilter& chosen() const noexcept { return chosen_; }

    QTreeWidget* list() const noexcept { return list_; }
    QPushButton* useButton() const noexcept { return use_; }
    QPushButton* deleteButton() const noexcept { return delete_; }

  private:
    void fill(int current);
    void use();
    void deleteCurrent();

    SavedFilters* store_;
    SavedFilter chosen_;
    QTreeWidget* list_;
    QLabel* empty_;  // said instead of an empty list
    QPushButton* use_;
    QPushButton* delete_;
};
