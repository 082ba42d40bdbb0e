#pragma once

#include "PackedTexts.h"

#include "firebird/Attachment.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace dataset {

class FetchCancel;

// The packed texts of a fetch (PackedTexts.h), read on an attachment of their
// own while the rows arrive on the main one. That attachment sees its own
// snapshot, so a text is handed over only for the record version the row
// itself names; for any other the caller reads the row's blob instead.
class PackedTextFetch {
  public:
    // With `attachAtOnce` it attaches at once, so that over a slow link the
    // attachment is made while the rows' statements are prepared; else once
    // started, so that the attachment's work on both ends does not take the
    // processors from rows that come first. The reading waits for start().
    // The operator's cancel reaches the attachment too.
    PackedTextFetch(firebird::ConnectionParams params, FetchCancel& cancel, bool attachAtOnce);
    // Starts reading `sql`, the packing block of PackedTextQueries; once.
    void start(std::string sql);
    // Stops the reading and waits for it; the attachment is gone after.
    ~PackedTextFetch();
    // Asks the reading to stop without waiting: take() brings nothing more.
    void stop() noexcept;
    PackedTextFetch(const PackedTextFetch&) = delete;
    PackedTextFetch& operator=(const PackedTextFetch&) = delete;

    // The text of the record with this key as of `version`; empty when the
    // packed texts do not bring that one. Waits while it may still come.
    // Throws what the reading failed with.
    std::optional<std::string> take(const std::string& recordKey, std::int64_t version);

  private:
    struct Text {
        std::int64_t version;
        std::optional<std::string> bytes;
    };
    void run() noexcept;
    void read();
    // False once asked to stop.
    bool publish(std::vector<PackedText>& texts);

    firebird::ConnectionParams params_;
    bool attachAtOnce_;
    std::string sql_;
    FetchCancel& cancel_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<std::string, Text> ready_;
    std::size_t buffered_ = 0;
    bool full_ = false;  // the reader waits for room
    bool ended_ = false;
    bool started_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    isc_db_handle* running_ = nullptr;  // the attachment while it reads
    std::thread thread_;
};

}  // namespace dataset
