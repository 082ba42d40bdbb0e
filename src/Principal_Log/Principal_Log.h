#pragma once

#include "LogReport.h"
#include "Pesquisa.h"
#include "SearchHistory.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class TfrmPrincipal_Log;
}
class GridCommands;
class LogFollower;
class MemoHighlight;
class SummaryWindow;
class TdmLog;
class TextsArrival;
class TimelineStrip;
namespace widgets {
class DataSource;
class ResultSetModel;
}  // namespace widgets

// The main window: filters, the result of the last search and its detail.
class TfrmPrincipal_Log : public QMainWindow {
    Q_OBJECT
  public:
    // Runs FormCreate while it is constructed; when that refuses the start, the
    // application is told to terminate and the window must not be shown.
    explicit TfrmPrincipal_Log(QWidget* parent = nullptr);
    ~TfrmPrincipal_Log() override;

    // Binds the grid and the detail to the module's result and makes the
    // commands on it. The module does not exist while the window is built,
    // since FormCreate may end the program first: start-up hands it over
    // once, right after creating it and before showing the window.
    void bindDataModule(TdmLog& module);

    // The executable's file version as "a.b.c.d"; empty when the file carries none.
    static QString VersaoExe();

    void FormCreate();
    void FormShow();
    // Enter and Down move to the next field, Up to the previous; the key goes on.
    void edData1KeyDown(QWidget* Sender, int Key);
    void BitBtn1Click();  // search
    void BitBtn2Click();  // new search
    void BitBtn3Click();  // print
    void BitBtn4Click();  // export XML
    void SpeedButton1Click();

    // The eight filter fields' texts, and setting them without searching.
    FiltrosPesquisa filtros() const;
    void setFiltros(const FiltrosPesquisa& filtros);
    // Puts a value of the result into its field's filter and searches again;
    // a value no filter holds exactly is refused with a message.
    void filterByValue(const QString& field, const QString& value);
    // The same with the grid's current cell.
    void filterByCurrentCell();
    // The entries around the current one in a window of their own; none
    // when there is no current entry.
    class ContextWindow* showContext();
    // The searches before and after the one shown, searched again.
    void searchBack();
    void searchForward();

    std::unique_ptr<Ui::TfrmPrincipal_Log> ui;
    // Writes the count line, which grows to hold its text whole.
    void showCount(const QString& text);
    // What the last print put into the report's six filter labels.
    const LogReportCaptions& lastReportCaptions() const noexcept { return lastReportCaptions_; }
    widgets::DataSource* dsLog;
    // The result's entries by day or hour, over the grid.
    TimelineStrip* timeline() const noexcept { return timeline_; }
    // Copy, select all and the grid's menu; made by bindDataModule.
    GridCommands* gridCommands() const noexcept { return gridCommands_; }
    // Following the log as it grows; made by bindDataModule.
    LogFollower* follower() const noexcept { return follower_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void layOutFilters();
    void layOutResult();
    void sortByColumnTitles();
    void runSearch();
    // Searches with the filters in the fields; a search the operator made,
    // not one gone back or forward to, is remembered.
    void search(bool remember);
    void applyValueFilter(const QString& field, const std::optional<QString>& value);
    void makeInvestigationCommands();
    void fillList(class QComboBox* list, const char* statement);
    bool shown_ = false;
    LogReportCaptions lastReportCaptions_;
    TimelineStrip* timeline_ = nullptr;
    SummaryWindow* summary_ = nullptr;
    std::size_t timelineRows_ = 0;  // the result's rows the timeline has counted
    MemoHighlight* highlight_ = nullptr;
    widgets::ResultSetModel* gridModel_ = nullptr;
    GridCommands* gridCommands_ = nullptr;
    LogFollower* follower_ = nullptr;
    TextsArrival* texts_ = nullptr;
    SearchHistory history_;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
};

extern TfrmPrincipal_Log* frmPrincipal_Log;

inline constexpr const char* kLaunchToken = "Quarzit_Bemmelsk";
