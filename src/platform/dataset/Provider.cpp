#include "Provider.h"

#include "ResultDescription.h"
#include "fetch/BackgroundFetch.h"
#include "fetch/FetchPlan.h"
#include "fetch/PackedTextFetch.h"
#include "fetch/RowFetch.h"
#include "fetch/RowHandover.h"

#include "firebird/SqlConnection.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <malloc.h>

#include <memory>
#include <optional>
#include <utility>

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
    blobsRead_ = 0;

    // One snapshot for the whole fetch: rows committed meanwhile stay out.
    firebird::TransactionOptions options = connection.transactionOptions();
    options.isolation = firebird::TransactionOptions::Isolation::Concurrency;
    firebird::Transaction transaction =
        firebird::Transaction::start(connection.attachment(), options);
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
            fetched.reset();
            // The handed-over stores are copied and gone: give their pages back.
            ::malloc_trim(0);
            return;
        }
        fetched.emplace(fetch(transaction, nullptr));
    } catch (...) {
        // Before the transaction is released, so neither a cancel still
        // pending nor a server that stopped reading can fail its rollback.
        cancel_.abandonIfLost(std::current_exception());
        cancel_.remove(db);
        target.close();
        if (std::exception_ptr first = cancel_.lost())
            std::rethrow_exception(first);
        throw;
    }
    cancel_.remove(db);
    transaction.commit();
    target.open(std::move(fetched->rows), std::move(fetched->params));
}

Provider::Fetched Provider::fetch(firebird::Transaction& transaction, RowHandover* handover) {
    firebird::SqlConnection& connection = statement_->connection();
    firebird::Attachment& attachment = connection.attachment();
    const std::string& sql = statement_->commandText();
    const std::optional<std::chrono::microseconds> roundTrip = linkRoundTrip();

    // Over a slow link the packed texts' attachment, several round trips,
    // is made while the statements are prepared.
    std::unique_ptr<PackedTextFetch> attachedTexts;
    if (packsTextsOver(roundTrip))
        attachedTexts = std::make_unique<PackedTextFetch>(connection.connectionParams(), cancel_);

    try {
        firebird::Statement described = firebird::Statement::prepare(attachment, transaction, sql);
        Fetched out{
            RowStore(fieldDefs(described.columns())),
            packetParams(attachment, transaction, sql, described.columns(), connection.params())};
        if (handover != nullptr)
            handover->describe(out.rows.fields(), out.params);
        const FetchPlan plan = chooseFetchPlan(roundTrip, sql, described.columns(), inlineLimit_);
        RowFetchOptions options;
        options.connection = connection.connectionParams();
        options.attachedTexts = attachedTexts.get();
        options.handover = handover;
        options.progress = progress_;
        options.progressEvery = progressEvery_;
        options.fetchedRows = &fetchedRows_;
        options.blobsRead = &blobsRead_;
        inlined_ = fetchRows(plan, attachment, transaction, described, out.rows, options, cancel_) !=
                   TextWay::Blobs;
        return out;
    } catch (...) {
        // Before the texts' attachment is ended: it may be made on a
        // connection the server has ended.
        cancel_.abandonIfLost(std::current_exception());
        throw;
    }
}

std::optional<std::chrono::microseconds> Provider::linkRoundTrip() {
    firebird::SqlConnection& connection = statement_->connection();
    if (!overNetwork(connection.connectionParams().database))
        return {};
    if (givenRoundTrip_)
        return givenRoundTrip_;
    // Measured once for each attachment: it costs round trips itself.
    firebird::Attachment& attachment = connection.attachment();
    if (!roundTrip_ || roundTrip_->first != *attachment.handle())
        roundTrip_.emplace(*attachment.handle(), attachment.roundTrip());
    return roundTrip_->second;
}

}  // namespace dataset
