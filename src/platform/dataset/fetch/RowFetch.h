#pragma once

#include "FetchPlan.h"

#include "dataset/RowStore.h"

#include "firebird/Attachment.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace firebird {
class Statement;
class Transaction;
}  // namespace firebird

namespace dataset {

class FetchCancel;
class LateTexts;
class PackedTextFetch;
class RowHandover;

// Held by a request of another thread's on the rows' attachment while the rows
// arrive, such as a text read ahead of the others: the rows' reading waits
// before its next row, so the request goes out at once rather than after the
// rows' next one, a round trip later.
class RowsPause {
  public:
    class Hold {
      public:
        explicit Hold(RowsPause& pause) noexcept : pause_(pause) { ++pause_.held_; }
        ~Hold() {
            --pause_.held_;
            pause_.held_.notify_all();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        RowsPause& pause_;
    };
    void waitWhileHeld() const noexcept {
        for (int held = held_.load(); held > 0; held = held_.load())
            held_.wait(held);
    }

  private:
    std::atomic<int> held_{0};
};

struct RowFetchOptions {
    // The packed texts' attachment is made with these.
    firebird::ConnectionParams connection;
    // When set, that attachment made ahead: started when the texts come
    // packed, else left for its owner to end.
    PackedTextFetch* attachedTexts = nullptr;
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
    // When set, texts that come packed are not waited for: each row holds
    // its text's number (RowStore::setLateText) and its source goes here.
    std::shared_ptr<LateTexts> late;
    // Whether those texts start with the rows rather than after them.
    bool textsAlongside = true;
    // When set, the rows wait while it is held.
    const RowsPause* pause = nullptr;
};

// Carries out a fetch plan: reads every row of the statement `described`
// into `rows`, its texts by the first of the plan's ways that the server takes
// (see FetchPlan), on the attachment and in the transaction it was prepared
// with. A text the packed texts do not bring for the row's record version is
// read as a blob. Returns the way the texts came; with `options.late`, the
// rows end there too.
TextWay fetchRows(const FetchPlan& plan, firebird::Attachment& attachment,
                  firebird::Transaction& transaction, firebird::Statement& described,
                  RowStore& rows, const RowFetchOptions& options, FetchCancel& cancel);

}  // namespace dataset
