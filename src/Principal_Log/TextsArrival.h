#pragma once

#include <QObject>
#include <QTimer>

class QLabel;

namespace dataset {
class Provider;
class ResultSet;
}  // namespace dataset

// The texts of a search that arrive after its rows: the status line's second
// panel shows how far they have come, and the commands that need the whole
// result wait for them.
class TextsArrival : public QObject {
  public:
    TextsArrival(dataset::Provider& provider, dataset::ResultSet& result, QLabel* panel,
                 QObject* parent);

    // Called once a search has its rows.
    void watch();
    // Waits for every text, showing the progress; Esc gives up. True when
    // the result is whole, false when the operator gave up or the texts failed.
    bool waitForAll();
    // Ends the texts' stream (a new search, the window closed); a result whose
    // texts did not all come is closed, since it could only be printed or
    // exported with texts missing.
    void end();

  private:
    // Shows the progress; once the texts are in or failed, ends their stream
    // and throws what it failed with.
    void check();

    dataset::Provider* provider_;
    dataset::ResultSet* result_;
    QLabel* panel_;
    QTimer timer_;
};
