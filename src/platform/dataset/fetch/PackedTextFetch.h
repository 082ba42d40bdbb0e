#pragma once

#include "PackedTexts.h"

#include "dataset/LateTexts.h"

#include "firebird/Attachment.h"
#include "firebird/Statement.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace dataset {

class FetchCancel;

// The packed texts of a fetch (PackedTexts.h), read on a thread of their own.
// By record version they are read on an attachment of their own while the rows
// arrive on the main one. That attachment sees its own snapshot, so a text is
// handed over only for the record version the row itself names; for any other
// the caller reads the row's blob instead. By place they are read once the
// rows are in, in the rows' own transaction.
class PackedTextFetch {
  public:
    // With `attachAtOnce` it attaches at once, so that over a slow link the
    // attachment is made while the rows' statements are prepared; else once
    // started, so that the attachment's work on both ends does not take the
    // processors from rows that come first. The reading waits for start().
    // The operator's cancel reaches the attachment too.
    PackedTextFetch(firebird::ConnectionParams params, FetchCancel& cancel, bool attachAtOnce);
    // Starts reading `sql`, the packing block of PackedTextQueries, on the
    // attachment of its own; once. A block that attachment's server refuses,
    // or describes otherwise than promised, brings no text.
    void start(std::string sql);
    // Starts reading by place with `texts`, the packing block prepared in the
    // rows' transaction, which must stay until end(), and already running when
    // `running`; once, instead of the other start(), and only when not
    // attaching at once: no attachment is made.
    void start(firebird::Statement texts, bool running);
    ~PackedTextFetch();
    // Asks the reading to stop without waiting: take() brings nothing more.
    // The rows' attachment is not cancelled: its reading stops after the
    // request under way.
    void stop() noexcept;
    // Stops the reading and waits for it; its attachment is gone after, and
    // the rows' transaction free to end.
    void end() noexcept;
    // Whether it was started by place.
    bool byPlace() const;

    // While one lives, a reading by place asks the server for no more packed
    // rows: a request of the caller's on the rows' attachment then waits at
    // most for the rows under way, not also behind the reading's next ones,
    // which would take the attachment again at once.
    class Hold {
      public:
        explicit Hold(PackedTextFetch& fetch);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        PackedTextFetch& fetch_;
    };
    PackedTextFetch(const PackedTextFetch&) = delete;
    PackedTextFetch& operator=(const PackedTextFetch&) = delete;

    // The text of the record with this key as of `version`; empty when the
    // packed texts do not bring that one. Waits while it may still come.
    // Throws what the reading failed with.
    std::optional<std::string> take(const std::string& recordKey, std::int64_t version);
    // The same for the late text `number` (LateTexts) from this source.
    std::optional<std::string> take(std::uint64_t number, const LateTexts::Source& source);

  private:
    struct Text {
        std::int64_t version = 0;
        std::optional<std::string> bytes;
        std::uint64_t arrival = 0;
    };
    void run() noexcept;
    void read();
    void readPlaces();
    // Reads the packed rows of the running statement, until the end or a stop.
    void readRows(firebird::Statement& statement, PackedTextKeys keys);
    // False once asked to stop.
    bool publish(std::vector<PackedText>& texts);
    // Waits while held; false once asked to stop.
    bool mayFetch();
    // With `mutex_` held: drops the texts that came before the one that
    // arrived `arrival`-th and were not taken.
    void dropPassed(std::uint64_t arrival);

    firebird::ConnectionParams params_;
    bool attachAtOnce_;
    std::string sql_;
    std::optional<firebird::Statement> places_;  // by place, the prepared block
    bool placesRunning_ = false;
    bool byPlace_ = false;
    FetchCancel& cancel_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<std::string, Text> ready_;
    // The keys of ready_ as they came, with their arrival.
    std::deque<std::pair<std::uint64_t, std::string>> arrivals_;
    std::uint64_t arrived_ = 0;
    std::size_t buffered_ = 0;
    bool full_ = false;  // the reader waits for room
    bool ended_ = false;
    bool started_ = false;
    bool stop_ = false;
    int holds_ = 0;
    std::exception_ptr error_;
    isc_db_handle* running_ = nullptr;  // the attachment while it reads
    std::thread thread_;
};

}  // namespace dataset
