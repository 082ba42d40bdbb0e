#pragma once

#include "RowStore.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace firebird {
class Attachment;
class Statement;
class Transaction;
}  // namespace firebird

namespace dataset {

class FetchCancel;
class RowHandover;

struct RowFetchOptions {
    // Short texts come inline up to this many bytes; longer ones as blobs. 0
    // reads every text blob as a blob.
    std::size_t inlineLimit = 0;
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
// and transaction given. Returns whether short texts came inline.
bool fetchRows(firebird::Attachment& attachment, firebird::Transaction& transaction,
               const std::string& sql, firebird::Statement& described, RowStore& rows,
               const RowFetchOptions& options, const FetchCancel& cancel);

}  // namespace dataset
