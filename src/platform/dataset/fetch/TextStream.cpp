/*
 * Fills the rows' late texts on a thread of its own. run takes each source that LateTexts hands
 * out, gets its text from the packed texts or else reads its blob in the rows' transaction, and
 * fills it in. readAhead serves a text asked for early while holding the packed texts and the
 * rows. By place it reads the row's blob id, otherwise it uses the one statement. An adopted
 * transaction is committed when the stream is done or by finish, and halt joins the thread before
 * the packed texts end.
 */
#include "TextStream.h"

#include "FetchCancel.h"
#include "PackedTextFetch.h"

#include "firebird/DatabaseError.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace dataset {

TextStream::TextStream(std::shared_ptr<LateTexts> late, std::unique_ptr<PackedTextFetch> packed,
                       firebird::Attachment& attachment, firebird::Transaction& transaction,
                       FetchCancel& cancel)
    : late_(std::move(late)),
      packed_(std::move(packed)),
      attachment_(attachment),
      transaction_(&transaction),
      cancel_(cancel) {
    // The thread starts last, once every member it uses is set.
    thread_ = std::thread([this] { run(); });
}

TextStream::~TextStream() {
    halt();
    // A transaction left by a lost link must not wait on it to roll back.
    if (owned_ && owned_->active() && late_->progress().error)
        cancel_.abandonIfLost(late_->progress().error);
}

void TextStream::halt() noexcept {
    stopping_ = true;
    late_->stop();
    packed_->stop();
    if (thread_.joinable())
        thread_.join();
    // By place it reads in the rows' transaction, which ends after this.
    packed_->end();
}

void TextStream::adopt(std::unique_ptr<firebird::Transaction> transaction) {
    // Only the transaction the stream already reads in may be adopted; the stream then ends it.
    if (transaction.get() != transaction_)
        throw std::logic_error("not the rows' transaction");
    const std::lock_guard lock(mutex_);
    owned_ = std::move(transaction);
    endTransactionIfDone();
}

void TextStream::endTransactionIfDone() {
    if (done_ && owned_ && owned_->active())
        owned_->commit();
}

void TextStream::readOneWith(std::string sql, PackedTextKeys keys) {
    const std::lock_guard lock(mutex_);
    oneSql_ = std::move(sql);
    oneByBlob_ = keys == PackedTextKeys::Places;
}

bool TextStream::prepareOne() {
    // The statement is prepared at most once. A refused statement clears its text so it is not
    // tried again, and nothing is prepared once the stream is done.
    if (one_ || oneSql_.empty() || done_)
        return one_.has_value();
    try {
        one_.emplace(firebird::Statement::prepare(attachment_, *transaction_, oneSql_));
    } catch (const firebird::DatabaseError&) {
        // Refused: a text asked for comes with the others. A lost link
        // fails the stream at its next request.
        oneSql_.clear();
    }
    return one_.has_value();
}

void TextStream::run() noexcept {
    try {
        std::string blob;
        bool prepared = false;
        while (auto next = late_->nextSource()) {
            auto& [number, source] = *next;
            // The one statement is prepared once, after the rows have ended, under the mutex that
            // readAhead holds.
            if (!prepared && late_->progress().rowsEnded) {
                const std::lock_guard lock(mutex_);
                prepareOne();
                prepared = true;
            }
            std::optional<std::string> text = packed_->take(number, source);
            if (!text) {
                if (stopping_)
                    break;
                // Read ahead already, or the packed texts did not bring it.
                if (late_->text(number))
                    continue;
                blob.clear();
                firebird::readBlob(attachment_, *transaction_, source.blob, blob);
                ++blobsRead_;
                text = std::move(blob);
            }
            late_->fill(number, *text);
        }
        // After a halt, done_ stays false, so committing the transaction is left to finish.
        if (!stopping_) {
            // By place the packed texts are read in the transaction ended here.
            if (packed_->byPlace())
                packed_->end();
            const std::lock_guard lock(mutex_);
            done_ = true;
            endTransactionIfDone();
        }
    } catch (...) {
        if (!stopping_) {
            cancel_.abandonIfLost(std::current_exception());
            late_->fail(std::current_exception());
        }
    }
}

void TextStream::readAhead(std::uint64_t number) noexcept {
    try {
        // Holding both the packed texts and the rows pause frees the rows' attachment for this one
        // request.
        const PackedTextFetch::Hold hold(*packed_);
        const RowsPause::Hold rowsHeld(rowsPause_);
        const std::lock_guard lock(mutex_);
        if (done_ || late_->text(number))
            return;
        if (oneByBlob_) {
            const std::string key = late_->recordKey(number);
            ISC_QUAD blob;
            // By place, the record key is the blob id's bytes (lateSource). A key of any other
            // size is not a blob id, and nothing is read.
            if (key.size() != sizeof blob)
                return;
            std::memcpy(&blob, key.data(), sizeof blob);
            std::string bytes;
            firebird::readBlob(attachment_, *transaction_, blob, bytes);
            late_->fill(number, bytes);
            return;
        }
        if (!prepareOne() || !one_->executeSingleton({late_->recordKey(number)}))
            return;
        // A null column 0 means the text was too long to come inline, so it is read from the blob
        // in column 2.
        if (!one_->isNull(0)) {
            late_->fill(number, one_->textValue(0));
            return;
        }
        std::string longer;  // than the statement brings inline
        one_->readBlob(2, longer);
        late_->fill(number, longer);
    } catch (...) {
        late_->fail(std::current_exception());
    }
}

void TextStream::finish() {
    halt();
    // The stream's error is rethrown only after the thread has stopped; without an error, the
    // adopted transaction is committed.
    if (std::exception_ptr error = late_->progress().error) {
        cancel_.abandonIfLost(error);
        std::rethrow_exception(error);
    }
    const std::lock_guard lock(mutex_);
    if (owned_ && owned_->active())
        owned_->commit();
}

}  // namespace dataset
