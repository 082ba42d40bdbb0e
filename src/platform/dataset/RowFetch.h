#pragma once

#include "RowStore.h"

#include "firebird/Attachment.h"

#include <atomic>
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
    // Called with the rows fetched so far every `progressEvery` rows.
    std::function<void(std::size_t)> progress;
    std::size_t progressEvery = 5000;
    // When set, holds the rows fetched so far, for another thread to read.
    std::atomic<std::size_t>* fetchedRows = nullptr;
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
