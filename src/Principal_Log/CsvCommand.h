#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>

class GridCommands;
class QAction;
class QWidget;

namespace dataset {
class ResultSet;
}
namespace widgets {
class ResultSetModel;
}

// Saving the whole result as a CSV file, in the grid's order: a command of
// the grid's menus (Ctrl+Shift+C in the grid), on while the result has
// entries. The operator chooses the file; a big result is written with a
// progress window that cancels; a failure keeps the previous file and says why.
class CsvCommand : public QObject {
    Q_OBJECT
  public:
    // Adds itself to `commands`; the dialogs belong to `window`, which owns it.
    CsvCommand(GridCommands& commands, const widgets::ResultSetModel& model,
               dataset::ResultSet& set, QWidget* window);
    ~CsvCommand() override;

    QAction* action() const noexcept { return action_; }
    void save();

    // The file's name, or empty text when the operator cancelled: the save
    // dialog, unless tests answer it.
    std::function<QString()> askFileName;

    // More entries than this are written in steps, with a progress window.
    static constexpr std::size_t kStep = 50000;

  private:
    QString chooseFile() const;

    GridCommands* commands_;
    const widgets::ResultSetModel* model_;
    dataset::ResultSet* set_;
    QWidget* window_;
    QAction* action_;
    std::size_t listener_ = 0;
};
