#include "Provider.h"

#include "BackgroundFetch.h"
#include "ResultDescription.h"
#include "RowFetch.h"
#include "RowHandover.h"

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
            // The target opens as soon as the rows are described and takes
            // them as they come, so the operator can read the first ones.
            RowHandover handover;
            bool shown = false;
            auto publish = [&] {
                if (!shown) {
                    auto described = handover.description();
                    if (!described)
                        return;
                    target.open(RowStore(std::move(described->fields)),
                                std::move(described->params));
                    shown = true;
                }
                for (const RowStore& rows : handover.take())
                    target.append(rows);
            };
            fetchedRows_.store(0, std::memory_order_relaxed);
            runWhileWaiting([&] { fetched.emplace(fetch(transaction, &handover)); },
                            [&] {
                                publish();
                                waiting_(fetchedRows_.load(std::memory_order_relaxed));
                            },
                            waitInterval_, [&] { cancel(); });
            cancel_.remove(db);
            transaction.commit();
            publish();
            target.append(fetched->rows);
            return;
        }
        fetched.emplace(fetch(transaction, nullptr));
    } catch (...) {
        // Before the transaction is released, so a cancel still pending
        // cannot fail its rollback.
        cancel_.remove(db);
        target.close();
        throw;
    }
    cancel_.remove(db);
    transaction.commit();
    target.open(std::move(fetched->rows), std::move(fetched->params));
}

Provider::Fetched Provider::fetch(firebird::Transaction& transaction, RowHandover* handover) {
    firebird::SqlConnection& connection = statement_->connection();
    const std::string& sql = statement_->commandText();
    firebird::Statement described =
        firebird::Statement::prepare(connection.attachment(), transaction, sql);
    Fetched out{RowStore(fieldDefs(described.columns())),
                packetParams(connection.attachment(), transaction, sql, described.columns(),
                             connection.params())};
    if (handover != nullptr)
        handover->describe(out.rows.fields(), out.params);
    RowFetchOptions options;
    options.handover = handover;
    options.inlineLimit = inlineLimit_;
    options.progress = progress_;
    options.progressEvery = progressEvery_;
    options.fetchedRows = &fetchedRows_;
    inlined_ =
        fetchRows(connection.attachment(), transaction, sql, described, out.rows, options, cancel_);
    return out;
}

}  // namespace dataset
