#pragma once

#include "ResultSummary.h"

#include <QWidget>

#include <cstddef>

class QAction;
class QLabel;
class SummaryBars;

namespace dataset {
class ResultSet;
}

// "Resumo da pesquisa": the search's result counted by user, action, table,
// weekday and hour, as bars; for a result that is every entry of a period,
// also the gaps in its numbering and the entries whose times run backwards.
// A window of its own beside the main one, which stays usable. It follows the
// result: a new one is counted again, appended rows are only added; while it
// is hidden it counts nothing.
class SummaryWindow : public QWidget {
    Q_OBJECT
  public:
    // `set` must outlive the window.
    explicit SummaryWindow(dataset::ResultSet& set, QWidget* parent = nullptr);
    ~SummaryWindow() override;

    // "&Resumo" (Ctrl+R): shows the window and brings it to the front.
    QAction* action() const noexcept { return action_; }
    // Whether the next result is every entry of a period (its search filtered
    // by dates alone): then gaps and backward times are looked for.
    void setWholePeriod(bool whole);
    const ResultSummary& summary() const noexcept { return summary_; }

  signals:
    // A user, action or table bar was activated: `field` is "USUARIO", "ACAO"
    // or "TABELA", `value` the value as the grid shows it.
    void filterRequested(const QString& field, const QString& value);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void scheduleRefresh();
    void refresh();
    void showSummary();
    void requestFilter(const std::vector<SummaryBar>& bars, int index, const char* field);
    void makeCurrent(std::size_t row);

    dataset::ResultSet* set_;
    std::size_t listener_ = 0;
    QAction* action_;
    ResultSummary summary_;
    bool wholePeriod_ = false;
    bool stale_ = true;  // the summary is not of the set's result
    bool refreshQueued_ = false;

    QLabel* entries_;
    SummaryBars* users_;
    SummaryBars* actions_;
    SummaryBars* tables_;
    SummaryBars* weekdays_;
    SummaryBars* hours_;
    QWidget* checks_;  // gaps and backward times
    QLabel* gapsTitle_;
    SummaryBars* gaps_;
    QLabel* reversalsTitle_;
    SummaryBars* reversals_;
    QLabel* notChecked_;
};
