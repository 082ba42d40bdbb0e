/*
 * Keeps the list of attachments a fetch uses and drives the server's cancel on them. It raises a
 * cancel to stop the current request, aborts to end an attachment, and disables then re-enables to
 * drop a cancel left pending. Once lost_ or abandoned_ is set, each attachment added later is
 * aborted at once and none has its pending cancel cleared, until reset.
 */
#include "FetchCancel.h"

#include "firebird/DatabaseError.h"

#include <algorithm>

namespace dataset {

namespace {

void setCancel(isc_db_handle* db, int mode) noexcept {
    firebird::StatusVector sv;
    // The call's status is not looked at, so a cancel that fails goes unreported.
    fb_cancel_operation(sv.get(), db, static_cast<ISC_USHORT>(mode));
}

// Disabling drops a cancel that arrived after the work it was meant for.
void clearPendingCancel(isc_db_handle* db) noexcept {
    setCancel(db, fb_cancel_disable);
    setCancel(db, fb_cancel_enable);
}

}  // namespace

void FetchCancel::reset() noexcept {
    requested_ = false;
    const std::lock_guard lock(mutex_);
    lost_ = nullptr;
    abandoned_ = false;
}

void FetchCancel::cancel() noexcept {
    // The flag is set before the lock is taken, so the fetching loops see it even while another
    // thread holds the mutex.
    requested_ = true;
    const std::lock_guard lock(mutex_);
    for (isc_db_handle* db : attachments_)
        setCancel(db, fb_cancel_raise);
}

void FetchCancel::add(isc_db_handle* db) noexcept {
    const std::lock_guard lock(mutex_);
    if (lost_ || abandoned_)
        setCancel(db, fb_cancel_abort);
    else
        clearPendingCancel(db);
    attachments_.push_back(db);
}

void FetchCancel::remove(isc_db_handle* db) noexcept {
    const std::lock_guard lock(mutex_);
    attachments_.erase(std::remove(attachments_.begin(), attachments_.end(), db),
                       attachments_.end());
    if (!lost_ && !abandoned_)
        clearPendingCancel(db);
}

void FetchCancel::abandonIfLost(const std::exception_ptr& error) noexcept {
    if (!error)
        return;
    try {
        // Rethrowing is the only way to test the type an exception_ptr holds. Anything but a
        // lost-connection DatabaseError returns here.
        std::rethrow_exception(error);
    } catch (const firebird::DatabaseError& e) {
        if (!e.connectionLost())
            return;
    } catch (...) {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (lost_)
        return;
    lost_ = error;
    for (isc_db_handle* db : attachments_)
        setCancel(db, fb_cancel_abort);
}

void FetchCancel::abandon() noexcept {
    requested_ = true;
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    for (isc_db_handle* db : attachments_)
        setCancel(db, fb_cancel_abort);
}

std::exception_ptr FetchCancel::lost() const {
    const std::lock_guard lock(mutex_);
    return lost_;
}

void FetchCancel::throwCancelled() const {
    // The server may not have seen the request yet; it must not hit the
    // release of the statement instead.
    {
        const std::lock_guard lock(mutex_);
        if (!lost_ && !abandoned_)
            for (isc_db_handle* db : attachments_)
                clearPendingCancel(db);
    }
    firebird::StatusVector sv;
    // Builds the same status the server gives for a cancelled request, so callers treat both
    // alike.
    sv.status[0] = isc_arg_gds;
    sv.status[1] = isc_cancelled;
    sv.status[2] = isc_arg_end;
    throw sv.error();
}

}  // namespace dataset
