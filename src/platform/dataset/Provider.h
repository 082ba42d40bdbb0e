#pragma once

#include "LateTexts.h"
#include "PacketParams.h"
#include "ResultSet.h"
#include "RowStore.h"
#include "TableKeys.h"
#include "fetch/FetchCancel.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace firebird {
class SqlDataSet;
class Transaction;
}  // namespace firebird

namespace dataset {

class RowHandover;
class TextStream;

// Fills a result set with every row of a statement component's query, with
// the field definitions of its description and the packet attributes of its
// ordering, its table's keys and the connection's locale code. The rows come
// by the fetch plan chosen for the link and the statement (FetchPlan), on a
// thread of their own when the caller waits (BackgroundFetch), and stop at
// the operator's cancel (FetchCancel).
class Provider {
  public:
    // Short texts come inline up to this many bytes; longer ones as blobs.
    static constexpr std::size_t kDefaultInlineLimit = 1000;
    // More than a screen of a grid holds.
    static constexpr std::size_t kFirstRows = 1000;
    static constexpr std::size_t kRowsPerWait = 1000000;

    // Runs the component's command text on its connection; both must outlive it.
    explicit Provider(firebird::SqlDataSet& statement);
    // Ends the texts' stream.
    ~Provider();
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // Closes the target, runs the query and opens the target with all its rows.
    // Any failure, a cancel included, throws a DatabaseError and leaves the
    // target closed. While waiting (see setWaiting), the target opens as soon
    // as the query is described and the rows read so far are appended to it
    // before each call of `waiting`.
    void open(ResultSet& target);

    // Called with the number of rows fetched so far, every `every` rows, on
    // the thread that fetches them.
    void setProgress(std::function<void(std::size_t)> progress, std::size_t every = 5000);
    // When set, open() fetches on a thread of its own and calls `waiting` on
    // the calling thread at once and then every `interval` until the fetch
    // ends, with the rows fetched so far: the caller stays responsive (it may
    // cancel) also while the server works on its first row. The caller must
    // not use the connection meanwhile. The first kFirstRows rows are
    // appended as soon as a call finds them, the later ones at most every
    // `appendEvery`: each append costs the caller's views a repaint, and over
    // loopback one every `interval` would take the processor the fetch needs.
    // Each kRowsPerWait rows appended add `appendEvery` to the wait, since a
    // grid places every row it holds anew after each append (Qt's header
    // views: 2.3 ms per million rows on this project's machines).
    void setWaiting(std::function<void(std::size_t)> waiting,
                    std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                    std::chrono::milliseconds appendEvery = std::chrono::milliseconds(0));
    // 0 reads every text blob as a blob.
    void setInlineTextLimit(std::size_t bytes) noexcept { inlineLimit_ = bytes; }

    // Takes this round trip for the link instead of measuring it, to choose
    // the fetch plan (chooseFetchPlan); empty measures again. The local
    // engine has no link: the plan for it takes no round trip.
    void setRoundTrip(std::optional<std::chrono::microseconds> roundTrip) noexcept {
        givenRoundTrip_ = roundTrip;
    }

    // Whether the last open brought texts inline or packed instead of
    // reading every blob.
    bool inlinedTexts() const noexcept { return inlined_; }
    // How many texts the last open read as blobs, those that came after the rows too.
    std::size_t blobsRead() const;

    // Asks a running open to stop; safe from another thread while open() runs.
    void cancel() noexcept;

    // When set, and the texts come packed, open() returns once the rows are
    // in and the texts keep arriving (textsProgress), on a thread of their
    // own; a text asked for before it has come is read ahead of the others.
    // Else open() waits for them too.
    void setTextsAfterRows(bool after) noexcept { textsAfterRows_ = after; }
    // The texts still arriving; empty when none are.
    std::optional<LateTexts::Progress> textsProgress() const;
    // Waits at most `timeout` for the texts; the progress then.
    std::optional<LateTexts::Progress> waitForTexts(std::chrono::milliseconds timeout) const;
    // Once they are all in, or failed: ends their stream and its transaction,
    // and throws what it failed with.
    void finishTexts();
    // Stops the texts' stream: those not in never come.
    void endTexts() noexcept;

  private:
    struct Fetched {
        RowStore rows;
        PacketParams params;
        std::unique_ptr<TextStream> texts;  // the texts still to come
    };
    Fetched fetch(firebird::Transaction& transaction, RowHandover* handover);
    // Whether open() waits for the texts of what was fetched.
    bool textsInOpen(const Fetched& fetched) const;
    std::optional<std::chrono::microseconds> linkRoundTrip();
    TableKeys tableKeys(firebird::Transaction& transaction, std::string_view table);

    firebird::SqlDataSet* statement_;
    std::function<void(std::size_t)> progress_;
    std::size_t progressEvery_ = 5000;
    std::function<void(std::size_t)> waiting_;
    std::chrono::milliseconds waitInterval_{100};
    std::chrono::milliseconds appendEvery_{0};
    std::atomic<std::size_t> fetchedRows_{0};
    std::size_t inlineLimit_ = kDefaultInlineLimit;
    bool inlined_ = false;
    std::size_t blobsRead_ = 0;
    std::optional<std::chrono::microseconds> givenRoundTrip_;
    std::optional<std::pair<isc_db_handle, std::chrono::microseconds>> roundTrip_;
    // The keys of the last table searched, read once for each attachment:
    // over a slow link the read is three round trips before the first rows.
    struct KnownKeys {
        isc_db_handle attachment;
        std::string database;
        std::string table;
        TableKeys keys;
    };
    std::optional<KnownKeys> knownKeys_;
    FetchCancel cancel_;
    bool textsAfterRows_ = false;
    std::unique_ptr<TextStream> texts_;
    // While the rows arrive, the stream of their texts, made on the fetching
    // thread: the window may ask for a text meanwhile.
    std::mutex streamingMutex_;
    TextStream* streaming_ = nullptr;
    // Reads a text ahead of its stream, on the calling thread.
    void readAhead(std::uint64_t number);
    ResultSet::TextLoader loader();
};

}  // namespace dataset
