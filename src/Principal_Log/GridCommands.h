#pragma once

#include <QList>
#include <QObject>

#include <functional>

#include <cstddef>
#include <vector>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QTableView;

namespace dataset {
class ResultSet;
}
namespace widgets {
class ResultSetModel;
}

// The grid's commands on the entries of the result: copying the selected
// entries, selecting them all, and the context menus that offer them: the
// grid's, and the detail memo's after the memo's own commands on its text.
class GridCommands : public QObject {
    Q_OBJECT
  public:
    GridCommands(QTableView* grid, QPlainTextEdit* memo, const widgets::ResultSetModel& model,
                 const dataset::ResultSet& set, QObject* parent = nullptr);

    // Adds a command at the end of both context menus; its shortcut works in the grid.
    void addCommand(QAction* action);

    // The selected entries, or the current one when none is selected, as text
    // and HTML on the clipboard.
    void copySelection();
    // The set's rows of the grid's selected entries in the grid's order, or the
    // current entry when none is selected.
    std::vector<std::size_t> selectedRows() const;

    QMenu* gridMenu() const noexcept { return gridMenu_; }

    // Called before a command that needs the texts of many entries, which may
    // still be arriving; false stops the command. None: the texts are whole.
    std::function<bool()> wholeResult;

    // More entries than this are copied in steps, with a progress window.
    static constexpr std::size_t kCopyStep = 50000;
    // The most memory a copy may take (RowCopy::memoryFor): a quarter of the
    // machine's. A larger copy is refused with a message.
    static std::size_t copyMemoryLimit;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showGridMenu(QPoint globalPos);
    void showMemoMenu(QPoint pos, QPoint globalPos);

    QTableView* grid_;
    QPlainTextEdit* memo_;
    const widgets::ResultSetModel* model_;
    const dataset::ResultSet* set_;
    QAction* copy_;
    QAction* selectAll_;
    QAction* copyEntries_;  // the memo's: Ctrl+C there copies its selected text
    QMenu* gridMenu_;
    QList<QAction*> added_;
};
