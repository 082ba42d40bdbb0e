#pragma once

#include "RowStore.h"

#include "firebird/Attachment.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace firebird {
class Attachment;
class Statement;
class Transaction;
}  // namespace firebird

namespace dataset {

class FetchCancel;
class RowHandover;

// What the latency of the link to the server asks of the fetch. Measured on
// this machine through a delaying proxy (100,000 rows, texts of ~200 bytes,
// one in 500 of 24-75 KB): each long text read as a blob costs ~2.7 round
// trips, while the rows stream at a roughly fixed number of bytes per round
// trip, which the client library's wire compression raises but pays for in
// processor time that a fast link does not give back.
struct LinkChoice {
    bool longTextsBeside = false;  // long texts on a second attachment
    bool compressedRows = false;   // the rows too on an attachment of their own, compressed
};
LinkChoice chooseForLink(std::chrono::microseconds roundTrip);

struct RowFetchOptions {
    // Short texts come inline up to this many bytes; longer ones as blobs. 0
    // reads every text blob as a blob.
    std::size_t inlineLimit = 0;
    // When set, long texts come beside the rows on a second attachment made
    // with these parameters, cut into inline pieces of `pieceBytes`, found by
    // the table's key column `key`.
    std::optional<firebird::ConnectionParams> beside;
    std::string key;
    std::size_t pieceBytes = 1000;
    // Whether the second attachment starts with the rows rather than at the
    // first long text: over a wide-area link its start costs several round
    // trips that the rows would otherwise wait for.
    bool besideAtOnce = false;
    // Called with the rows fetched so far every `progressEvery` rows.
    std::function<void(std::size_t)> progress;
    std::size_t progressEvery = 5000;
    // When set, holds the rows fetched so far, for another thread to read.
    std::atomic<std::size_t>* fetchedRows = nullptr;
    // When set, the rows read so far are given to it whenever it asks, and
    // `rows` holds only those read since.
    RowHandover* handover = nullptr;
};

// The fetch strategy: how every row of a query comes from the server into a
// row store. `described` is the query prepared from `sql` on the attachment
// and transaction given. Reading a blob costs round trips for every row, so
// texts up to the inline limit come inline with their rows; longer ones come
// beside them on a second attachment when the statement allows it, else as
// blobs. Returns whether short texts came inline.
bool fetchRows(firebird::Attachment& attachment, firebird::Transaction& transaction,
               const std::string& sql, firebird::Statement& described, RowStore& rows,
               const RowFetchOptions& options, FetchCancel& cancel);

}  // namespace dataset
