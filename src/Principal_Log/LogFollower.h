#pragma once

#include "Pesquisa.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <functional>

class QAction;
class QAbstractItemView;

namespace dataset {
class ResultSet;
}
namespace firebird {
class DatabaseError;
class SqlDataSet;
}  // namespace firebird

// Follows the log as it grows: while its command is on, the entries of the
// last search written after the last one in the result are added at its end,
// checked for by one small query every interval on a statement of its own.
// The grid's current entry stays where it is, unless it is the last one: then
// it moves to the newest. Any failure turns following off.
class LogFollower : public QObject {
    Q_OBJECT
  public:
    LogFollower(dataset::ResultSet& set, firebird::SqlDataSet& statement, QAbstractItemView* grid,
                QObject* parent = nullptr);
    ~LogFollower() override;

    // The checkable command that turns following on and off.
    QAction* action() const noexcept { return action_; }
    bool following() const noexcept;
    // The search whose result is followed from now on; turns following off.
    void setSearch(const PesquisaMontada& search);
    void stop();
    // Looks for new entries once, now. A failure turns following off, is
    // told to onFailure and then thrown.
    void check();

    // Told of a failed check before it is thrown, so the window can apply its
    // policy for a lost connection.
    std::function<void(const firebird::DatabaseError&)> onFailure;

    static constexpr int kIntervalMs = 1000;

  signals:
    // Entries were added; the result now holds `count`.
    void appended(std::size_t count);

  private:
    void toggled(bool on);
    double lastId() const;

    dataset::ResultSet* set_;
    firebird::SqlDataSet* statement_;
    QAbstractItemView* grid_;
    QAction* action_;
    QTimer timer_;
    PesquisaMontada search_;
    std::size_t listener_ = 0;
    bool checking_ = false;
};
