/*
 * Reads long texts on a thread and a connection of its own, and hands each text to the row that
 * asks for it by key. read runs the statement and joins consecutive rows that share a key, and
 * publish stores each result in ready_ under the mutex. take waits on the same condition variable
 * for its key and removes the text. buffered_ and full_ bound what is held, while stop_ and
 * running_ let the destructor cancel the server's work and end the thread.
 */
#include "LongTextStream.h"

#include "FetchCancel.h"

#include "firebird/DatabaseError.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <cstring>

namespace dataset {

namespace {

// Texts read ahead of the rows that need them are held up to this many bytes.
constexpr std::size_t kMaxBuffered = 16u << 20;

}  // namespace

std::string rowKey(const firebird::Statement& statement, int column) {
    using firebird::ColumnType;
    if (statement.isNull(column))
        return {};
    std::string key(1, '\1');  // apart from the null key
    // Dates, times and any other column go through integerValue; floats and texts append their own
    // bytes.
    switch (statement.columns()[static_cast<std::size_t>(column)].type) {
        case ColumnType::Float:
        case ColumnType::Double: {
            const double d = statement.doubleValue(column);
            key.append(reinterpret_cast<const char*>(&d), sizeof d);
            break;
        }
        case ColumnType::Char:
        case ColumnType::Varchar:
            key += statement.textValue(column);
            break;
        default: {
            const std::int64_t i = statement.integerValue(column);
            key.append(reinterpret_cast<const char*>(&i), sizeof i);
            break;
        }
    }
    return key;
}

LongTextStream::LongTextStream(firebird::ConnectionParams params, std::string sql,
                               FetchCancel& cancel)
    : params_(std::move(params)), sql_(std::move(sql)), cancel_(cancel) {
    thread_ = std::thread([this] { run(); });
}

LongTextStream::~LongTextStream() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        if (running_ != nullptr) {
            firebird::StatusVector sv;
            // Stops a statement the server is still running, so join need not wait for the query
            // to finish.
            fb_cancel_operation(sv.get(), running_, fb_cancel_raise);
        }
        changed_.notify_all();
    }
    thread_.join();
}

std::optional<std::string> LongTextStream::take(const std::string& key, std::int64_t version) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (const auto it = ready_.find(key); it != ready_.end()) {
            Text text = std::move(it->second);
            ready_.erase(it);
            buffered_ -= text.bytes.size();
            full_ = false;
            changed_.notify_all();
            // A text read for another version of the row than the one the caller holds is dropped,
            // not returned.
            if (text.version != version)
                return {};
            return std::move(text.bytes);
        }
        // Texts published before the error can still be taken; only a miss rethrows.
        if (error_)
            std::rethrow_exception(error_);
        // Ended, or held up by texts no row has asked for yet: it will not come.
        if (ended_ || full_)
            return {};
        changed_.wait(lock);
    }
}

void LongTextStream::run() noexcept {
    try {
        read();
    } catch (...) {
        const std::lock_guard lock(mutex_);
        // An error after stop_ comes from the destructor's own cancel and is not reported.
        if (!stop_)
            error_ = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void LongTextStream::read() {
    firebird::Attachment attachment = firebird::Attachment::attach(params_);
    isc_db_handle* db = attachment.handle();
    cancel_.add(db);
    {
        const std::lock_guard lock(mutex_);
        running_ = db;
        // Stopped while attaching: the cancel above came too early to reach it.
        if (stop_) {
            running_ = nullptr;
            cancel_.remove(db);
            return;
        }
    }
    auto release = [&] {
        {
            const std::lock_guard lock(mutex_);
            running_ = nullptr;
        }
        cancel_.remove(db);
    };

    firebird::Transaction transaction;
    try {
        firebird::TransactionOptions options;
        options.isolation = firebird::TransactionOptions::Isolation::Concurrency;
        transaction = firebird::Transaction::start(attachment, options);
        firebird::Statement statement = firebird::Statement::prepare(attachment, transaction, sql_);
        statement.execute();
        std::string key, text;
        std::int64_t version = 0;
        bool any = false;
        bool going = true;
        // Column 0 is the key, column 1 the version and column 2 a piece of text, and the rows of
        // one key must come one after another. For example, rows (k1,5,"ab"), (k1,5,"cd"),
        // (k2,7,"x") publish "abcd" under k1 with version 5, then "x" under k2.
        while (going && statement.fetch()) {
            std::string k = rowKey(statement, 0);
            if (any && k != key) {
                going = publish(std::move(key), version, std::move(text));
                text = {};
            }
            any = true;
            key = std::move(k);
            version = statement.integerValue(1);
            text += statement.textValue(2);
        }
        if (going && any)
            publish(std::move(key), version, std::move(text));
    } catch (...) {
        // A cancel still pending must not fail the rollback, nor leave the
        // attachment open for want of it.
        release();
        throw;
    }
    release();
    // The work only reads, so the transaction is rolled back, after release has dropped any cancel
    // still pending.
    if (transaction.active())
        transaction.rollback();
}

bool LongTextStream::publish(std::string key, std::int64_t version, std::string text) {
    std::unique_lock lock(mutex_);
    // full_ tells take to give up on a key it lacks instead of waiting, since this thread stays
    // blocked until some held text is taken. The test comes before adding, so one text can pass
    // the limit: 15 MiB held plus a 10 MiB text makes 25 MiB, and the next publish waits.
    while (buffered_ > kMaxBuffered && !stop_) {
        full_ = true;
        changed_.notify_all();
        changed_.wait(lock);
    }
    full_ = false;
    if (stop_)
        return false;
    buffered_ += text.size();
    ready_.insert_or_assign(std::move(key), Text{version, std::move(text)});
    changed_.notify_all();
    return true;
}

}  // namespace dataset
