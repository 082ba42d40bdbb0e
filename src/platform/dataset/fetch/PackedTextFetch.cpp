#include "PackedTextFetch.h"

#include "FetchCancel.h"

#include "firebird/DatabaseError.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <cstring>
#include <stdexcept>

namespace dataset {

namespace {

// Texts read ahead of the rows that need them are held up to this many bytes.
// The texts come in the rows' order, so a little room keeps the reading going;
// more only raised the peak: a reading that outran the rows over 20 ms, or the
// stream on loopback, held some 8 MB more for no gain in time.
constexpr std::size_t kMaxBuffered = 1u << 20;

// What a text held costs beyond its bytes: its key, twice, and the nodes that
// hold it. Short texts are most of a log, and their bytes alone would let the
// texts held grow to twice the bound.
std::size_t heldCost(const std::string& recordKey, const std::optional<std::string>& bytes) {
    constexpr std::size_t kNodes = 128;
    return kNodes + 2 * recordKey.size() + (bytes ? bytes->size() : 0);
}

// The packing block as this attachment's server prepares it; none when the
// server refuses it or describes it otherwise than promised.
std::optional<firebird::Statement> preparePackingBlock(firebird::Attachment& attachment,
                                                       firebird::Transaction& transaction,
                                                       const std::string& sql) {
    try {
        firebird::Statement block = firebird::Statement::prepare(attachment, transaction, sql);
        if (describesPackingBlock(block.columns()))
            return block;
    } catch (const firebird::DatabaseError& e) {
        if (e.connectionLost() || e.hasCode(isc_cancelled))
            throw;
    }
    return {};
}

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

void PackedTextFetch::start(firebird::Statement texts, bool running) {
    if (attachAtOnce_)
        throw std::logic_error("texts by place are read once the rows are in");
    const std::lock_guard lock(mutex_);
    places_.emplace(std::move(texts));
    placesRunning_ = running;
    byPlace_ = true;
    started_ = true;
    changed_.notify_all();
}

PackedTextFetch::~PackedTextFetch() {
    end();
}

void PackedTextFetch::end() noexcept {
    stop();
    if (thread_.joinable())
        thread_.join();
    // Not started, or stopped before it started: freed before the rows'
    // transaction ends all the same.
    places_.reset();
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

bool PackedTextFetch::byPlace() const {
    const std::lock_guard lock(mutex_);
    return byPlace_;
}

std::optional<std::string> PackedTextFetch::take(std::uint64_t number,
                                                 const LateTexts::Source& source) {
    // By place the reading is started once the rows are in, and the rows ask
    // for their first texts before that: how the texts are named is known
    // only then.
    bool places = false;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ || stop_ || ended_; });
        places = byPlace_;
    }
    if (places)
        return take(std::to_string(number), 0);
    return take(source.recordKey, source.version);
}

std::optional<std::string> PackedTextFetch::take(const std::string& recordKey,
                                                 std::int64_t version) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (const auto it = ready_.find(recordKey); it != ready_.end()) {
            Text text = std::move(it->second);
            buffered_ -= heldCost(it->first, text.bytes);
            ready_.erase(it);
            dropPassed(text.arrival);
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
        if (byPlace_) {
            lock.unlock();
            readPlaces();
            return;
        }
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
        // Without the block no text comes packed, and each row reads its blob.
        if (auto block = preparePackingBlock(attachment, transaction, sql)) {
            block->execute();
            readRows(*block, PackedTextKeys::RecordVersions);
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

// On the rows' attachment, which serves the window too: never cancelled
// here, it stops after the request under way.
void PackedTextFetch::readPlaces() {
    try {
        if (!placesRunning_)
            places_->execute();
        readRows(*places_, PackedTextKeys::Places);
    } catch (...) {
        cancel_.abandonIfLost(std::current_exception());
        places_.reset();
        throw;
    }
    // Closed before the rows' transaction can end.
    places_.reset();
}

PackedTextFetch::Hold::Hold(PackedTextFetch& fetch) : fetch_(fetch) {
    const std::lock_guard lock(fetch_.mutex_);
    ++fetch_.holds_;
}

PackedTextFetch::Hold::~Hold() {
    const std::lock_guard lock(fetch_.mutex_);
    --fetch_.holds_;
    fetch_.changed_.notify_all();
}

bool PackedTextFetch::mayFetch() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holds_ == 0 || !byPlace_ || stop_; });
    return !stop_;
}

void PackedTextFetch::readRows(firebird::Statement& statement, PackedTextKeys keys) {
    const int columns = static_cast<int>(statement.columns().size());
    PackedTextReader reader(keys);
    std::vector<PackedText> texts;
    bool going = true;
    while (going && mayFetch() && statement.fetch()) {
        for (int c = 0; c < columns && going; ++c) {
            // Packed texts out of form end here: the rows read the rest as blobs.
            if (!statement.isNull(c))
                going = reader.feed(statement.textValue(c), texts);
        }
        going = publish(texts) && going;
        texts.clear();
    }
}

// The texts come in the rows' order, and the rows take them in it. A text that
// came before the one taken now, and is still here, belongs to no row: a
// record the rows' snapshot does not hold, or one whose row read its blob
// already. Kept, such texts would fill the room and stop the reading for good.
// Where the order has ties the two snapshots may break them apart; a row whose
// text was dropped for that reads its blob, so nothing is lost.
void PackedTextFetch::dropPassed(std::uint64_t arrival) {
    while (!arrivals_.empty() && arrivals_.front().first <= arrival) {
        const auto& [came, key] = arrivals_.front();
        if (came < arrival) {
            const auto it = ready_.find(key);
            if (it != ready_.end() && it->second.arrival == came) {
                buffered_ -= heldCost(it->first, it->second.bytes);
                ready_.erase(it);
            }
        }
        arrivals_.pop_front();
    }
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
        buffered_ += heldCost(t.recordKey, t.bytes);
        auto [it, added] = ready_.try_emplace(std::move(t.recordKey));
        // The same key twice is out of form; the later one is kept, and the
        // count must not keep the earlier one.
        if (!added)
            buffered_ -= heldCost(it->first, it->second.bytes);
        it->second = Text{t.version, std::move(t.bytes), ++arrived_};
        arrivals_.emplace_back(arrived_, it->first);
    }
    if (!texts.empty())
        changed_.notify_all();
    return true;
}

}  // namespace dataset
