#pragma once

#include "dataset/FieldDef.h"
#include "dataset/RowStore.h"
#include "dataset/fetch/FetchCancel.h"

#include "firebird/Attachment.h"

#include <atomic>
#include <string>
#include <vector>

// Reads entries on an attachment of its own: those a follower looks for, so
// the check can run on a thread of its own while the window goes on using the
// search's connection, and those around an entry, apart from the search.
// Attached at the first read; one read at a time.
class NewEntriesReader {
  public:
    explicit NewEntriesReader(firebird::ConnectionParams params) : params_(std::move(params)) {}
    NewEntriesReader(const NewEntriesReader&) = delete;
    const firebird::ConnectionParams& params() const noexcept { return params_; }
    NewEntriesReader& operator=(const NewEntriesReader&) = delete;

    // Every row of `sql`, whose columns must be `fields`, texts whole, read
    // in a transaction of its own that sees what others committed; `params`
    // are the values of its "?" placeholders. A failure throws; after a lost
    // connection the next read attaches again.
    dataset::RowStore read(const std::string& sql, const std::vector<dataset::FieldDef>& fields,
                           const std::vector<std::string>& params = {});

    // Whether the last read failed because the server could not be reached
    // or ended the connection.
    bool serverLost() const noexcept { return serverLost_; }

    // Safe from another thread while a read runs: it ends soon with the
    // server's cancel error.
    void cancel() noexcept { cancel_.cancel(); }
    // As cancel, and the attachment is closed without waiting for the server,
    // which may not answer; no read runs afterwards. For the owner going away.
    void abandon() noexcept;

  private:
    firebird::ConnectionParams params_;
    firebird::Attachment attachment_;
    dataset::FetchCancel cancel_;
    std::atomic<bool> closing_{false};
    bool serverLost_ = false;
};
