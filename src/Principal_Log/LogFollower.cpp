#include "LogFollower.h"

#include "NewEntriesReader.h"

#include "dataset/ResultSet.h"
#include "firebird/SqlConnection.h"
#include "widgets/Application.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

LogFollower::LogFollower(dataset::ResultSet& set, firebird::SqlConnection& connection,
                         QAbstractItemView* grid, QObject* parent)
    : QObject(parent), set_(&set), connection_(&connection), grid_(grid) {
    action_ = new QAction(QIcon::fromTheme(QStringLiteral("go-bottom")),
                          QStringLiteral("&Acompanhar novos registros"), this);
    action_->setCheckable(true);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    action_->setShortcutContext(Qt::WidgetShortcut);
    action_->setEnabled(false);
    connect(action_, &QAction::toggled, this, &LogFollower::toggled);

    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, widgets::guarded([this] {
                takePending();
                startCheck();
            }));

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
    endWorker();
}

void LogFollower::endWorker() noexcept {
    if (!worker_.joinable())
        return;
    // Closing the window waits for no link: the check's attachment is
    // closed on our side and its thread ends at once; one still being made
    // first, within the reader's connect timeout.
    if (running_ && runningReader_)
        runningReader_->abandon();
    worker_.join();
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
        // One attachment for every following of the session, kept between
        // them: made and closed on the window's thread, it would wait for the link.
        if (!reader_ || reader_->params() != connection_->connectionParams())
            reader_ = std::make_shared<NewEntriesReader>(connection_->connectionParams());
        timer_.start();
        return;
    }
    timer_.stop();
    if (on) {
        action_->setChecked(false);
        return;
    }
    // What a running check brings belongs to the result that was followed.
    ++generation_;
    pending_.reset();
    if (running_ && runningReader_)
        runningReader_->cancel();
}

double LogFollower::lastId() const {
    // The result is in ID order, so its last entry has the highest.
    const int id = set_->fieldIndex("ID");
    if (id < 0)
        throw std::logic_error("the result has no ID");
    const std::size_t n = set_->recordCount();
    return n == 0 ? 0.0 : set_->floatValue(n - 1, id);
}

bool LogFollower::startCheck() {
    // Rows still waiting to be added would be asked for again.
    if (!following() || running_ || pending_ || !set_->active() || !reader_)
        return false;
    if (worker_.joinable())
        worker_.join();  // ended: it told us so before returning
    const std::string sql = pesquisaApos(search_, lastId());
    const std::vector<dataset::FieldDef> fields = set_->fields();
    running_ = true;
    runningReader_ = reader_;
    worker_ = std::thread([this, reader = reader_, sql, fields, generation = generation_] {
        auto rows = std::make_shared<std::optional<dataset::RowStore>>();
        std::exception_ptr error;
        try {
            rows->emplace(reader->read(sql, fields));
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, rows, error, lost = reader->serverLost()] {
                checked(generation, std::move(*rows), error, lost);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void LogFollower::checked(unsigned generation, std::optional<dataset::RowStore> rows,
                          std::exception_ptr error, bool serverLost) {
    running_ = false;
    runningReader_.reset();
    worker_.join();
    if (generation != generation_)
        return;
    if (error) {
        // Turned off first, so that the error box shown for it is the only one.
        stop();
        if (serverLost && onServerLost)
            onServerLost();
        if (waited_)
            failed_ = error;
        else
            widgets::runGuarded([&] { std::rethrow_exception(error); });
        return;
    }
    if (rows && rows->size() > 0) {
        pending_ = std::move(rows);
        takePending();
    }
}

void LogFollower::takePending() {
    // A modal window (the report's preview, an error box) or a long sort
    // reads the result as it is: the rows wait for it to end.
    if (!pending_ || QApplication::activeModalWidget() != nullptr || set_->beingRead())
        return;
    // At the end of the grid (or with nothing in it) the operator follows the newest.
    const int shown = grid_->model()->rowCount();
    const bool atEnd = shown == 0 || grid_->currentIndex().row() == shown - 1;
    set_->append(*pending_);
    pending_.reset();
    if (atEnd)
        set_->moveTo(set_->recordCount() - 1);
    emit appended(set_->recordCount());
}

void LogFollower::check() {
    if (!following() || !set_->active())
        return;
    const auto waitForCheck = [this] {
        while (running_)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    waited_ = true;
    failed_ = nullptr;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{waited_};
    // One already running may have started before what is looked for was written.
    waitForCheck();
    takePending();
    if (startCheck())
        waitForCheck();
    if (failed_)
        std::rethrow_exception(std::exchange(failed_, nullptr));
}
