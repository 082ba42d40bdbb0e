#include "PackedTextFetch.h"

#include "FetchCancel.h"

#include "firebird/DatabaseError.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <cstring>

namespace dataset {

namespace {

// Texts read ahead of the rows that need them are held up to this many bytes.
constexpr std::size_t kMaxBuffered = 8u << 20;

}  // namespace

PackedTextFetch::PackedTextFetch(firebird::ConnectionParams params, FetchCancel& cancel,
                                 bool attachAtOnce)
    : params_(std::move(params)), attachAtOnce_(attachAtOnce), cancel_(cancel) {
    thread_ = std::thread([this] { run(); });
}

void PackedTextFetch::start(std::string sql) {
    const std::lock_guard lock(mutex_);
    sql_ = std::move(sql);
    started_ = true;
    changed_.notify_all();
}

PackedTextFetch::~PackedTextFetch() {
    stop();
    thread_.join();
}

void PackedTextFetch::stop() noexcept {
    const std::lock_guard lock(mutex_);
    if (stop_)
        return;
    stop_ = true;
    if (running_ != nullptr) {
        firebird::StatusVector sv;
        fb_cancel_operation(sv.get(), running_, fb_cancel_raise);
    }
    changed_.notify_all();
}

std::optional<std::string> PackedTextFetch::take(const std::string& recordKey,
                                                 std::int64_t version) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (const auto it = ready_.find(recordKey); it != ready_.end()) {
            Text text = std::move(it->second);
            ready_.erase(it);
            if (text.bytes)
                buffered_ -= text.bytes->size();
            if (full_) {
                full_ = false;
                changed_.notify_all();
            }
            if (text.version != version)
                return {};
            return std::move(text.bytes);
        }
        if (error_)
            std::rethrow_exception(error_);
        // Ended, stopped, or held up by texts no row has asked for yet: it will not come.
        if (ended_ || full_ || stop_)
            return {};
        changed_.wait(lock);
    }
}

void PackedTextFetch::run() noexcept {
    try {
        read();
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!stop_)
            error_ = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void PackedTextFetch::read() {
    if (!attachAtOnce_) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ || stop_; });
        if (stop_)
            return;
    }
    firebird::Attachment attachment = firebird::Attachment::attach(params_);
    isc_db_handle* db = attachment.handle();
    cancel_.add(db);
    std::string sql;
    {
        std::unique_lock lock(mutex_);
        running_ = db;
        changed_.wait(lock, [&] { return started_ || stop_; });
        // Stopped while attaching, or before the statement was known.
        if (stop_) {
            running_ = nullptr;
            cancel_.remove(db);
            return;
        }
        sql = sql_;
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
        firebird::Statement statement = firebird::Statement::prepare(attachment, transaction, sql);
        statement.execute();
        const int columns = static_cast<int>(statement.columns().size());
        PackedTextReader reader;
        std::vector<PackedText> texts;
        bool going = true;
        while (going && statement.fetch()) {
            for (int c = 0; c < columns && going; ++c) {
                // Packed texts out of form end here: the rows read the rest as blobs.
                if (!statement.isNull(c))
                    going = reader.feed(statement.textValue(c), texts);
            }
            going = publish(texts) && going;
            texts.clear();
        }
    } catch (...) {
        cancel_.abandonIfLost(std::current_exception());
        // A cancel still pending must not fail the rollback, nor leave the
        // attachment open for want of it.
        release();
        throw;
    }
    release();
    if (transaction.active())
        transaction.rollback();
}

bool PackedTextFetch::publish(std::vector<PackedText>& texts) {
    std::unique_lock lock(mutex_);
    while (buffered_ > kMaxBuffered && !stop_) {
        full_ = true;
        changed_.notify_all();
        changed_.wait(lock);
    }
    full_ = false;
    if (stop_)
        return false;
    for (PackedText& t : texts) {
        if (t.bytes)
            buffered_ += t.bytes->size();
        ready_.insert_or_assign(std::move(t.recordKey), Text{t.version, std::move(t.bytes)});
    }
    if (!texts.empty())
        changed_.notify_all();
    return true;
}

}  // namespace dataset
