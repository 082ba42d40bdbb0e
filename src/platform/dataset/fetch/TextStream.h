#pragma once

#include "PackedTexts.h"
#include "RowFetch.h"

#include "dataset/LateTexts.h"

#include "firebird/Statement.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dataset {

class FetchCancel;
class PackedTextFetch;

// The texts of a fetch whose rows come first: a thread takes each row's text,
// in the rows' order, from the packed texts, or reads its blob in the rows'
// own transaction when they do not bring it for the row's record version. It
// runs while the rows arrive and after them, until every text is in.
class TextStream {
  public:
    // `packed` has its attachment under way; `transaction` is the rows' and
    // must stay active until finish() or the stream's end.
    TextStream(std::shared_ptr<LateTexts> late, std::unique_ptr<PackedTextFetch> packed,
               firebird::Attachment& attachment, firebird::Transaction& transaction,
               FetchCancel& cancel);
    // Stops and waits: the texts not in by then never come.
    ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    PackedTextFetch& packed() noexcept { return *packed_; }
    // Held while a text is read ahead on the rows' attachment.
    const RowsPause& rowsPause() const noexcept { return rowsPause_; }
    const std::shared_ptr<LateTexts>& texts() const noexcept { return late_; }
    // Keeps the rows' transaction, once the rows are in, until every text is
    // in: it then ends, so the stream holds nothing on the server.
    void adopt(std::unique_ptr<firebird::Transaction> transaction);

    // The statement that reads one text by its record's key
    // (PackedTextQueries::one), prepared once the rows are in, or when a
    // text is asked for before. By place there is none: the text's key is
    // its blob's id, and it is read as that blob.
    void readOneWith(std::string sql, PackedTextKeys keys);
    // Reads one text now on the calling thread, ahead of the stream, by that
    // statement. A failure is the stream's: progress() reports it.
    void readAhead(std::uint64_t number) noexcept;

    // Waits for the thread, which has ended or failed (see LateTexts::progress),
    // and ends the transaction; throws what the stream failed with.
    void finish();
    // How many texts the stream read as blobs.
    std::size_t blobsRead() const noexcept { return blobsRead_.load(); }

  private:
    void run() noexcept;
    void halt() noexcept;
    // With `mutex_` held: commits the adopted transaction once every text is in.
    void endTransactionIfDone();
    // With `mutex_` held: prepares the statement that reads one text; false
    // when there is none.
    bool prepareOne();

    std::shared_ptr<LateTexts> late_;
    std::unique_ptr<PackedTextFetch> packed_;
    firebird::Attachment& attachment_;
    firebird::Transaction* transaction_;
    std::unique_ptr<firebird::Transaction> owned_;
    // Held while the transaction is used from the calling thread or ended.
    std::mutex mutex_;
    bool done_ = false;  // every text is in
    std::string oneSql_;
    bool oneByBlob_ = false;
    std::optional<firebird::Statement> one_;
    RowsPause rowsPause_;
    FetchCancel& cancel_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> blobsRead_{0};
    std::thread thread_;
};

}  // namespace dataset
