#include "Provider.h"

#include "BackgroundFetch.h"
#include "ResultDescription.h"
#include "RowFetch.h"

#include "firebird/SqlConnection.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <optional>

namespace dataset {

void Provider::setProgress(std::function<void(std::size_t)> progress, std::size_t every) {
    progress_ = std::move(progress);
    progressEvery_ = every == 0 ? 1 : every;
}

void Provider::setWaiting(std::function<void(std::size_t)> waiting,
                          std::chrono::milliseconds interval) {
    waiting_ = std::move(waiting);
    waitInterval_ = interval;
}

void Provider::cancel() noexcept {
    cancel_.cancel();
}

void Provider::open(ResultSet& target) {
    target.close();
    firebird::SqlConnection& connection = statement_->connection();
    isc_db_handle* db = connection.attachment().handle();
    cancel_.reset();
    inlined_ = false;

    firebird::Transaction transaction =
        firebird::Transaction::start(connection.attachment(), connection.transactionOptions());
    std::optional<Fetched> fetched;
    cancel_.add(db);
    try {
        if (waiting_) {
            fetchedRows_.store(0, std::memory_order_relaxed);
            runWhileWaiting([&] { fetched.emplace(fetch(transaction)); },
                            [&] { waiting_(fetchedRows_.load(std::memory_order_relaxed)); },
                            waitInterval_, [&] { cancel(); });
        } else {
            fetched.emplace(fetch(transaction));
        }
    } catch (...) {
        // Before the transaction is released, so a cancel still pending
        // cannot fail its rollback.
        cancel_.remove(db);
        throw;
    }
    cancel_.remove(db);
    transaction.commit();
    target.open(std::move(fetched->rows), std::move(fetched->params));
}

Provider::Fetched Provider::fetch(firebird::Transaction& transaction) {
    firebird::SqlConnection& connection = statement_->connection();
    const std::string& sql = statement_->commandText();
    firebird::Statement described =
        firebird::Statement::prepare(connection.attachment(), transaction, sql);
    Fetched out{RowStore(fieldDefs(described.columns())),
                packetParams(connection.attachment(), transaction, sql, described.columns(),
                             connection.params())};
    RowFetchOptions options;
    options.inlineLimit = inlineLimit_;
    options.progress = progress_;
    options.progressEvery = progressEvery_;
    options.fetchedRows = &fetchedRows_;
    inlined_ =
        fetchRows(connection.attachment(), transaction, sql, described, out.rows, options, cancel_);
    return out;
}

}  // namespace dataset
