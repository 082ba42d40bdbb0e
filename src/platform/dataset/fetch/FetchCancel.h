#pragma once

#include <ibase.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace dataset {

// The operator's cancel of a running fetch: a flag the fetching loops look at
// between rows, and the server's own cancel raised on every attachment the
// fetch uses, so a statement the server is still working on stops too.
// It also ends those attachments when the server ends one of them.
class FetchCancel {
  public:
    // Forgets an earlier request and loss; called as a new fetch starts.
    void reset() noexcept;
    // Safe from any thread while the fetch runs.
    void cancel() noexcept;
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

    // The attachments the server's cancel reaches while the fetch runs. Adding
    // drops a cancel left pending on it; removing drops one that arrived after
    // the work it was meant for, so it cannot fail what follows (a rollback).
    void add(isc_db_handle* db) noexcept;
    void remove(isc_db_handle* db) noexcept;

    // When `error` says the server ended a connection, every attachment of
    // the fetch, those added later too, is abandoned (Attachment::abandon):
    // the fetch is over, and no request of its cleaning up may wait for ever
    // on a server that stopped reading. The first such error is kept: the
    // others it causes say less to the operator.
    void abandonIfLost(const std::exception_ptr& error) noexcept;
    std::exception_ptr lost() const;
    // Ends every attachment of the fetch, those added later too, until the
    // next reset: its owner is going away and cannot wait for a link that
    // may not answer.
    void abandon() noexcept;

    // Throws the server's cancel error when a cancel was asked for.
    void check() const {
        if (requested())
            throwCancelled();
    }
    [[noreturn]] void throwCancelled() const;

  private:
    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    std::vector<isc_db_handle*> attachments_;
    std::exception_ptr lost_;
    bool abandoned_ = false;
};

}  // namespace dataset
