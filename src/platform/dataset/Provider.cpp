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

namespace {

// "host:path" or "host/port:path"; a bare path is the local engine's.
bool overNetwork(const std::string& database) {
    const auto colon = database.find(':');
    return colon != std::string::npos && colon > 1 && database[0] != '/';
}

}  // namespace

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

    // One snapshot for the whole fetch: rows committed meanwhile stay out.
    firebird::TransactionOptions options = connection.transactionOptions();
    options.isolation = firebird::TransactionOptions::Isolation::Concurrency;
    firebird::Transaction transaction =
        firebird::Transaction::start(connection.attachment(), options);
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
    // Over the network a long text read as a blob costs round trips of its
    // own; a second attachment brings them all in one statement instead.
    firebird::ConnectionParams params = connection.connectionParams();
    if (besideTexts_ && overNetwork(params.database) && out.params.primaryKey.size() == 1) {
        params.config = "WireCompression=true";
        options.beside = std::move(params);
        options.key =
            described.columns()[static_cast<std::size_t>(out.params.primaryKey[0] - 1)].name;
    }
    inlined_ =
        fetchRows(connection.attachment(), transaction, sql, described, out.rows, options, cancel_);
    return out;
}

}  // namespace dataset
