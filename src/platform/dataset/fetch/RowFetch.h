#pragma once

#include "dataset/RowStore.h"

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
// this machine through a delaying proxy (100,000 rows, texts of ~170 bytes,
// one in 500 of 24-80 KB): a row carrying its text inline travels in batches
// several times smaller than a row without it, and each batch costs a round
// trip; texts packed many to a row travel ten wide rows to a round trip. Over
// a fast link what is left is processor time, of the server's packing and of
// both ends' encoding: the client library's wire compression added to it and
// a second stream for the texts gained nothing, at 2 ms and at 20 ms alike,
// so neither is chosen.
struct LinkChoice {
    bool textsBeside = false;     // texts packed on an attachment of their own
    bool compressedRows = false;  // the rows too on an attachment of their own, compressed
    int textStreams = 1;          // attachments for the texts
};
LinkChoice chooseForLink(std::chrono::microseconds roundTrip);

struct RowFetchOptions {
    // Short texts come inline up to this many bytes; longer ones as blobs. 0
    // reads every text blob as a blob.
    std::size_t inlineLimit = 0;
    // When set, the texts come beside the rows, packed, on `textStreams`
    // attachments made with these parameters (see splitTextQueries).
    std::optional<firebird::ConnectionParams> beside;
    int textStreams = 1;
    std::size_t slotCount = 8;
    std::size_t slotBytes = 4000;
    // Called with the rows fetched so far every `progressEvery` rows.
    std::function<void(std::size_t)> progress;
    std::size_t progressEvery = 5000;
    // When set, counts the texts read as blobs, one round trip or more each.
    std::size_t* blobsRead = nullptr;
    // When set, holds the rows fetched so far, for another thread to read.
    std::atomic<std::size_t>* fetchedRows = nullptr;
    // When set, the rows read so far are given to it whenever it asks, and
    // `rows` holds only those read since.
    RowHandover* handover = nullptr;
};

// The fetch strategy: how every row of a query comes from the server into a
// row store. `described` is the query prepared from `sql` on the attachment
// and transaction given. Reading a blob costs round trips for every row, so
// over a link with latency the texts come beside the rows, packed, when the
// statement allows it; else texts up to the inline limit come inline with
// their rows and longer ones as blobs. Returns whether texts came other than
// as blobs.
bool fetchRows(firebird::Attachment& attachment, firebird::Transaction& transaction,
               const std::string& sql, firebird::Statement& described, RowStore& rows,
               const RowFetchOptions& options, FetchCancel& cancel);

}  // namespace dataset
