#pragma once

#include "Pesquisa.h"

#include "dataset/RowStore.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QAction;
class QAbstractItemView;
class NewEntriesReader;

namespace dataset {
class ResultSet;
}
namespace firebird {
class SqlConnection;
}  // namespace firebird

// Follows the log as it grows: while its command is on, the entries of the
// last search written after the last one in the result are added at its end,
// checked for by one small query every interval. The query runs on a thread
// and an attachment of its own, so a slow link never holds the window; the
// window only takes the rows it brought. The grid's current entry stays where
// it is, unless it is the last one: then it moves to the newest. Any failure
// turns following off.
class LogFollower : public QObject {
    Q_OBJECT
  public:
    LogFollower(dataset::ResultSet& set, firebird::SqlConnection& connection,
                QAbstractItemView* grid, QObject* parent = nullptr);
    ~LogFollower() override;

    // The checkable command that turns following on and off.
    QAction* action() const noexcept { return action_; }
    bool following() const noexcept;
    // The search whose result is followed from now on; turns following off.
    void setSearch(const PesquisaMontada& search);
    void stop();
    // Looks for new entries once, now, and waits for them, letting events
    // through. A failure turns following off and is thrown.
    void check();

    // Told when a check could not reach the server or lost its connection,
    // before the failure is shown: the search's connection goes to the same
    // server, so the window applies its policy for a lost connection.
    std::function<void()> onServerLost;

    static constexpr int kIntervalMs = 1000;

  signals:
    // Entries were added; the result now holds `count`.
    void appended(std::size_t count);

  private:
    void toggled(bool on);
    double lastId() const;
    // Starts a check on the reader's thread unless one runs or rows wait.
    bool startCheck();
    // On the window's thread, when the reader's thread has ended.
    void checked(unsigned generation, std::optional<dataset::RowStore> rows,
                 std::exception_ptr error, bool serverLost);
    // Adds rows that came to the result, unless a modal window reads it.
    void takePending();
    void endWorker() noexcept;

    dataset::ResultSet* set_;
    firebird::SqlConnection* connection_;
    QAbstractItemView* grid_;
    QAction* action_;
    QTimer timer_;
    PesquisaMontada search_;
    std::size_t listener_ = 0;

    std::shared_ptr<NewEntriesReader> reader_;
    std::shared_ptr<NewEntriesReader> runningReader_;  // the one `worker_` uses
    std::thread worker_;
    bool running_ = false;  // a check runs on `worker_`
    // Bumped when following stops: a check of an earlier generation brings
    // nothing to the result.
    unsigned generation_ = 0;
    std::optional<dataset::RowStore> pending_;
    bool waited_ = false;        // check() waits: it throws a failure itself
    std::exception_ptr failed_;  // of the check that check() waited for
};
