#pragma once

#include "SavedFilters.h"

#include <QObject>
#include <QString>

#include <string>

class QAction;
class TfrmPrincipal_Log;

// The main window's saved filters: "Salvar filtros..." keeps the eight filter
// fields under a name, "Filtros salvos" lists the sets and fills the fields
// with the chosen one, without searching. Both are in the grid's menu and
// their shortcuts work anywhere in the window. The file is read afresh for
// each command; what was damaged in it is told once a session.
class SavedFiltersCommands : public QObject {
    Q_OBJECT
  public:
    explicit SavedFiltersCommands(TfrmPrincipal_Log& window,
                                  std::string path = SavedFilters::defaultPath());

    QAction* saveAction() const noexcept { return save_; }
    QAction* listAction() const noexcept { return list_; }

    void saveFilters();
    void showSavedFilters();

  private:
    SavedFilters loaded();

    TfrmPrincipal_Log* window_;
    std::string path_;
    QAction* save_;
    QAction* list_;
    bool damageTold_ = false;
    QString lastName_;  // offered when saving again
};
