#pragma once

#include <QList>
#include <QObject>

#include <cstddef>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPoint;
class QTableView;
class MemoHighlight;
class TimelineStrip;

namespace Ui {
class TfrmPrincipal_Log;
}
namespace dataset {
class ResultSet;
}
namespace widgets {
class ResultSetModel;
}

// The main window's commands on the result of the last search: selecting and
// copying entries, sorting the grid by a column, the timeline over the grid
// and the highlighting of the text filter in the detail memo. The grid and
// the memo offer them in a context menu.
class ResultViewCommands : public QObject {
    Q_OBJECT
  public:
    ResultViewCommands(Ui::TfrmPrincipal_Log& ui, widgets::ResultSetModel& model,
                       dataset::ResultSet& set, QObject* parent = nullptr);
    ~ResultViewCommands() override;

    // The last search's text filter, as sent to the server; empty for none.
    void setTextFilter(const std::string& filter);
    // Adds a command at the end of both context menus; its shortcut works in the grid.
    void addCommand(QAction* action);

    void copySelection();
    // The set's rows of the grid's selected entries in the grid's order, or the
    // current entry when none is selected.
    std::vector<std::size_t> selectedRows() const;

    QAction* copyAction() const noexcept { return copy_; }
    QMenu* gridMenu() const noexcept { return gridMenu_; }
    TimelineStrip* timeline() const noexcept { return timeline_; }

    // More entries than this are copied in steps, with a progress window.
    static constexpr std::size_t kCopyStep = 50000;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refreshTimeline();
    void showGridMenu(QPoint globalPos);
    void showMemoMenu(QPoint pos, QPoint globalPos);

    QTableView* grid_;
    class QPlainTextEdit* memo_;
    widgets::ResultSetModel* model_;
    dataset::ResultSet* set_;
    std::size_t listener_ = 0;
    QAction* copy_;
    QAction* selectAll_;
    QAction* copyEntries_;  // the memo's: Ctrl+C there copies its selected text
    QMenu* gridMenu_;
    QList<QAction*> added_;
    TimelineStrip* timeline_;
    MemoHighlight* highlight_;
};
