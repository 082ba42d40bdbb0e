#include "Provider.h"

#include "ResultDescription.h"
#include "fetch/BackgroundFetch.h"
#include "fetch/FetchPlan.h"
#include "fetch/PackedTextFetch.h"
#include "fetch/PlainSelect.h"
#include "fetch/RowFetch.h"
#include "fetch/RowHandover.h"
#include "fetch/TextStream.h"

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

Provider::Provider(firebird::SqlDataSet& statement) : statement_(&statement) {}

Provider::~Provider() {
    endTexts();
}

void Provider::setProgress(std::function<void(std::size_t)> progress, std::size_t every) {
    progress_ = std::move(progress);
    progressEvery_ = every == 0 ? 1 : every;
}

void Provider::setWaiting(std::function<void(std::size_t)> waiting,
                          std::chrono::milliseconds interval,
                          std::chrono::milliseconds appendEvery) {
    waiting_ = std::move(waiting);
    waitInterval_ = interval;
    appendEvery_ = appendEvery;
}

void Provider::cancel() noexcept {
    cancel_.cancel();
}

void Provider::open(ResultSet& target) {
    endTexts();
    target.close();
    firebird::SqlConnection& connection = statement_->connection();
    isc_db_handle* db = connection.attachment().handle();
    cancel_.reset();
    inlined_ = false;
    blobsRead_ = 0;

    // One snapshot for the whole fetch: rows committed meanwhile stay out. It
    // lives on with the texts that come after the rows, which read in it too.
    firebird::TransactionOptions options = connection.transactionOptions();
    options.isolation = firebird::TransactionOptions::Isolation::Concurrency;
    auto transaction = std::make_unique<firebird::Transaction>(
        firebird::Transaction::start(connection.attachment(), options));
    std::optional<Fetched> fetched;
    cancel_.add(db);
    try {
        if (waiting_) {
            // The target opens as soon as the rows are described and takes
            // them as they come, so the operator can read the first ones.
            RowHandover handover;
            bool shown = false;
            std::optional<std::chrono::steady_clock::time_point> appended;
            auto publish = [&](bool last) {
                if (!shown) {
                    auto described = handover.description();
                    if (!described)
                        return;
                    target.open(RowStore(std::move(described->fields)),
                                std::move(described->params), loader());
                    shown = true;
                }
                const auto now = std::chrono::steady_clock::now();
                const auto wait =
                    appendEvery_ * static_cast<long>(1 + target.recordCount() / kRowsPerWait);
                if (!last && appended && target.recordCount() >= kFirstRows &&
                    now - *appended < wait)
                    return;
                for (const RowStore& rows : handover.take()) {
                    target.append(rows);
                    appended = now;
                }
            };
            fetchedRows_.store(0, std::memory_order_relaxed);
            runWhileWaiting([&] { fetched.emplace(fetch(*transaction, &handover)); },
                            [&] {
                                publish(false);
                                waiting_(fetchedRows_.load(std::memory_order_relaxed));
                            },
                            waitInterval_, [&] { cancel(); });
            if (!textsInOpen(*fetched))
                cancel_.remove(db);
            if (!fetched->texts)
                transaction->commit();
            publish(true);
            target.append(fetched->rows);
            fetched->rows = RowStore(fetched->rows.fields());
            // The handed-over stores are copied and gone: give their pages back.
            ::malloc_trim(0);
        } else {
            fetched.emplace(fetch(*transaction, nullptr));
            if (!textsInOpen(*fetched))
                cancel_.remove(db);
            if (!fetched->texts)
                transaction->commit();
            target.open(std::move(fetched->rows), std::move(fetched->params), loader());
        }
    } catch (...) {
        {
            const std::lock_guard lock(streamingMutex_);
            streaming_ = nullptr;
        }
        // Before the transaction is released, so neither a cancel still
        // pending nor a server that stopped reading can fail its rollback.
        cancel_.abandonIfLost(std::current_exception());
        cancel_.remove(db);
        target.close();
        if (std::exception_ptr first = cancel_.lost())
            std::rethrow_exception(first);
        throw;
    }
    if (!fetched->texts)
        return;
    fetched->texts->adopt(std::move(transaction));
    texts_ = std::move(fetched->texts);
    {
        const std::lock_guard lock(streamingMutex_);
        streaming_ = nullptr;
    }
    if (textsAfterRows_)
        return;
    try {
        finishTexts();
    } catch (...) {
        cancel_.remove(db);
        target.close();
        throw;
    }
    cancel_.remove(db);
}

// The texts that open() waits for keep the rows' attachment under the cancel:
// a text may be read there as its blob, and a lost link on the texts' own
// attachment must end the rows' one too, whether it comes before the last row
// or after it.
bool Provider::textsInOpen(const Fetched& fetched) const {
    return fetched.texts && !textsAfterRows_;
}

ResultSet::TextLoader Provider::loader() {
    return [this](std::uint64_t number) { readAhead(number); };
}

void Provider::readAhead(std::uint64_t number) {
    if (texts_) {
        texts_->readAhead(number);
        return;
    }
    const std::lock_guard lock(streamingMutex_);
    if (streaming_ != nullptr)
        streaming_->readAhead(number);
}

std::optional<LateTexts::Progress> Provider::textsProgress() const {
    if (!texts_)
        return {};
    return texts_->texts()->progress();
}

std::optional<LateTexts::Progress> Provider::waitForTexts(std::chrono::milliseconds timeout) const {
    if (!texts_)
        return {};
    return texts_->texts()->wait(timeout);
}

void Provider::finishTexts() {
    if (!texts_)
        return;
    for (;;) {
        const LateTexts::Progress progress = texts_->texts()->wait(std::chrono::hours(1));
        if (progress.error || progress.complete())
            break;
    }
    std::unique_ptr<TextStream> ending = std::move(texts_);
    blobsRead_ += ending->blobsRead();
    ending->finish();
}

std::size_t Provider::blobsRead() const {
    return blobsRead_ + (texts_ ? texts_->blobsRead() : 0);
}

void Provider::endTexts() noexcept {
    texts_.reset();
}

Provider::Fetched Provider::fetch(firebird::Transaction& transaction, RowHandover* handover) {
    firebird::SqlConnection& connection = statement_->connection();
    firebird::Attachment& attachment = connection.attachment();
    const std::string& sql = statement_->commandText();
    const std::optional<std::chrono::microseconds> roundTrip = linkRoundTrip();

    // The packed texts' attachment. When the texts are read alongside the
    // rows, over a slow link, its round trips are made while the statements
    // are prepared; else it is made once the rows are in.
    const bool alongside = readsTextsAlongsideRows(roundTrip);
    std::unique_ptr<PackedTextFetch> attachedTexts;
    if (packsTextsOver(roundTrip))
        attachedTexts =
            std::make_unique<PackedTextFetch>(connection.connectionParams(), cancel_, alongside);
    // The rows then come without waiting for their texts, which arrive
    // meanwhile and after them.
    std::unique_ptr<TextStream> texts;
    if (attachedTexts) {
        texts =
            std::make_unique<TextStream>(std::make_shared<LateTexts>(), std::move(attachedTexts),
                                         attachment, transaction, cancel_);
        const std::lock_guard lock(streamingMutex_);
        streaming_ = texts.get();
    }
    // A stream that goes with the fetch is forgotten before it is destroyed;
    // one handed over is forgotten once open() has it.
    struct Forget {
        Provider& provider;
        const std::unique_ptr<TextStream>& texts;
        ~Forget() {
            if (texts) {
                const std::lock_guard lock(provider.streamingMutex_);
                provider.streaming_ = nullptr;
            }
        }
    } forget{*this, texts};

    try {
        firebird::Statement described = firebird::Statement::prepare(attachment, transaction, sql);
        Fetched out{
            RowStore(fieldDefs(described.columns())),
            packetParams([&](std::string_view table) { return tableKeys(transaction, table); }, sql,
                         described.columns(), connection.params()),
            {}};
        if (handover != nullptr)
            handover->describe(out.rows.fields(), out.params);
        // The plan may name texts by their place when the rows are ordered by
        // the table's primary key. The keys are those packetParams read.
        std::vector<std::string> primaryKey;
        if (!described.columns().empty() && plainSelect(sql, described.columns()))
            primaryKey = tableKeys(transaction, described.columns().front().relation).primaryKey;
        const FetchPlan plan =
            chooseFetchPlan(roundTrip, sql, described.columns(), inlineLimit_, primaryKey);
        if (texts && plan.packed)
            texts->readOneWith(plan.packed->one, plan.packed->keys);
        RowFetchOptions options;
        options.connection = connection.connectionParams();
        options.attachedTexts = texts ? &texts->packed() : nullptr;
        if (texts)
            options.late = texts->texts();
        options.textsAlongside = alongside;
        options.pause = texts ? &texts->rowsPause() : nullptr;
        options.handover = handover;
        options.progress = progress_;
        options.progressEvery = progressEvery_;
        options.fetchedRows = &fetchedRows_;
        options.blobsRead = &blobsRead_;
        const TextWay way =
            fetchRows(plan, attachment, transaction, described, out.rows, options, cancel_);
        inlined_ = way != TextWay::Blobs;
        if (way == TextWay::Packed)
            out.texts = std::move(texts);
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

TableKeys Provider::tableKeys(firebird::Transaction& transaction, std::string_view table) {
    firebird::SqlConnection& connection = statement_->connection();
    firebird::Attachment& attachment = connection.attachment();
    const std::string database = connection.connectionParams().database;
    if (!knownKeys_ || knownKeys_->attachment != *attachment.handle() ||
        knownKeys_->database != database || knownKeys_->table != table)
        knownKeys_.emplace(KnownKeys{*attachment.handle(), database, std::string(table),
                                     readTableKeys(attachment, transaction, table)});
    return knownKeys_->keys;
}

}  // namespace dataset
