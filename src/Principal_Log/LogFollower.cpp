#include "LogFollower.h"

#include "dataset/ResultSet.h"
#include "dataset/RowStore.h"
#include "dataset/StatementRow.h"
#include "firebird/DatabaseError.h"
#include "firebird/SqlDataSet.h"
#include "widgets/Application.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

LogFollower::LogFollower(dataset::ResultSet& set, firebird::SqlDataSet& statement,
                         QAbstractItemView* grid, QObject* parent)
    : QObject(parent), set_(&set), statement_(&statement), grid_(grid) {
    action_ = new QAction(QIcon::fromTheme(QStringLiteral("go-bottom")),
                          QStringLiteral("&Acompanhar novos registros"), this);
    action_->setCheckable(true);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    action_->setShortcutContext(Qt::WidgetShortcut);
    action_->setEnabled(false);
    connect(action_, &QAction::toggled, this, &LogFollower::toggled);

    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, widgets::guarded([this] { check(); }));

    // Only an open result that a search produced can be followed.
    listener_ = set_->subscribe([this](dataset::ResultSetEvent e) {
        if (e == dataset::ResultSetEvent::Opened || e == dataset::ResultSetEvent::Closed) {
            stop();
            action_->setEnabled(set_->active() && !search_.conditions.isEmpty());
        }
    });
}

LogFollower::~LogFollower() {
    set_->unsubscribe(listener_);
}

bool LogFollower::following() const noexcept {
    return action_->isChecked();
}

void LogFollower::setSearch(const PesquisaMontada& search) {
    stop();
    search_ = search;
    action_->setEnabled(set_->active() && !search_.conditions.isEmpty());
}

void LogFollower::stop() {
    action_->setChecked(false);
}

void LogFollower::toggled(bool on) {
    if (on && set_->active() && !search_.conditions.isEmpty()) {
        timer_.start();
    } else {
        timer_.stop();
        if (on)
            action_->setChecked(false);
    }
}

double LogFollower::lastId() const {
    // The result is in ID order, so its last entry has the highest.
    const int id = set_->fieldIndex("ID");
    if (id < 0)
        throw std::logic_error("the result has no ID");
    const std::size_t n = set_->recordCount();
    return n == 0 ? 0.0 : set_->floatValue(n - 1, id);
}

void LogFollower::check() {
    // A modal window (the report's preview, an error box) reads the result as
    // it is; a check started from inside this one's events waits its turn.
    if (!following() || checking_ || !set_->active() ||
        QApplication::activeModalWidget() != nullptr)
        return;
    checking_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{checking_};

    std::optional<dataset::RowStore> more;
    try {
        statement_->setCommandText(pesquisaApos(search_, lastId()));
        statement_->open();
        std::vector<std::string> blobs;
        while (!statement_->eof()) {
            if (!more)
                more.emplace(set_->fields());
            dataset::appendCurrentRow(statement_->statement(), *more, blobs);
            statement_->next();
        }
        statement_->close();
    } catch (...) {
        // Turned off first, so that the error box shown for it is the only one.
        stop();
        try {
            statement_->close();
        } catch (...) {
        }
        try {
            throw;
        } catch (const firebird::DatabaseError& e) {
            if (onFailure)
                onFailure(e);
        } catch (...) {
        }
        throw;
    }
    if (!more)
        return;

    // At the end of the grid (or with nothing in it) the operator follows the newest.
    const int shown = grid_->model()->rowCount();
    const bool atEnd = shown == 0 || grid_->currentIndex().row() == shown - 1;
    set_->append(*more);
    more.reset();
    if (atEnd)
        set_->moveTo(set_->recordCount() - 1);
    emit appended(set_->recordCount());
}
