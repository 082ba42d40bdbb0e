#include "FetchCancel.h"

#include "firebird/DatabaseError.h"

#include <algorithm>

namespace dataset {

namespace {

void setCancel(isc_db_handle* db, int mode) noexcept {
    firebird::StatusVector sv;
    fb_cancel_operation(sv.get(), db, static_cast<ISC_USHORT>(mode));
}

// Disabling drops a cancel that arrived after the work it was meant for.
void clearPendingCancel(isc_db_handle* db) noexcept {
    setCancel(db, fb_cancel_disable);
    setCancel(db, fb_cancel_enable);
}

}  // namespace

void FetchCancel::cancel() noexcept {
    requested_ = true;
    const std::lock_guard lock(mutex_);
    for (isc_db_handle* db : attachments_)
        setCancel(db, fb_cancel_raise);
}

void FetchCancel::add(isc_db_handle* db) noexcept {
    clearPendingCancel(db);
    const std::lock_guard lock(mutex_);
    attachments_.push_back(db);
}

void FetchCancel::remove(isc_db_handle* db) noexcept {
    {
        const std::lock_guard lock(mutex_);
        attachments_.erase(std::remove(attachments_.begin(), attachments_.end(), db),
                           attachments_.end());
    }
    clearPendingCancel(db);
}

void FetchCancel::throwCancelled() const {
    // The server may not have seen the request yet; it must not hit the
    // release of the statement instead.
    {
        const std::lock_guard lock(mutex_);
        for (isc_db_handle* db : attachments_)
            clearPendingCancel(db);
    }
    firebird::StatusVector sv;
    sv.status[0] = isc_arg_gds;
    sv.status[1] = isc_cancelled;
    sv.status[2] = isc_arg_end;
    throw sv.error();
}

}  // namespace dataset
