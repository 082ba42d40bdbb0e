/*
 * Opens, creates, drops and closes Firebird attachments through the C API, and builds the
 * parameter buffer that attach sends from ConnectionParams. Each call fills a StatusVector, and a
 * failure becomes a thrown DatabaseError. Calls that may make the client library's first
 * connection reclaim the signal handlers before checking the status, so a refused connection
 * reclaims them too. The handle is 0 whenever nothing is attached, and each release path resets it
 * so the destructor never releases it twice.
 */
#include "Attachment.h"

#include "ClientSignals.h"
#include "DatabaseError.h"
#include "Transaction.h"

#include <algorithm>
#include <utility>

namespace firebird {

namespace {

// Each string item is its tag, one length byte, then the bytes, so a length above 255 cannot be
// written.
void addString(std::string& dpb, char tag, const std::string& value) {
    if (value.size() > 255) {
        throw DatabaseError("Connection parameter longer than 255 bytes", 0, 0);
    }
    dpb += tag;
    dpb += static_cast<char>(value.size());
    dpb += value;
}

// An integer goes as its tag, a length of 4 and four value bytes with the lowest first: dialect 3
// becomes 3, 0, 0, 0.
void addInteger(std::string& dpb, char tag, int value) {
    dpb += tag;
    dpb += static_cast<char>(4);
    for (int shift = 0; shift < 32; shift += 8)
        dpb += static_cast<char>((static_cast<unsigned>(value) >> shift) & 0xFF);
}

}  // namespace

std::string buildDpb(const ConnectionParams& params) {
    // The version byte must lead the buffer. User, password and dialect are always written, even
    // when empty; the other items are written only when set.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    addString(dpb, isc_dpb_user_name, params.user);
    addString(dpb, isc_dpb_password, params.password);
    if (!params.role.empty())
        addString(dpb, isc_dpb_sql_role_name, params.role);
    if (!params.charset.empty())
        addString(dpb, isc_dpb_lc_ctype, params.charset);
    if (!params.config.empty())
        addString(dpb, isc_dpb_config, params.config);
    addInteger(dpb, isc_dpb_sql_dialect, params.dialect);
    if (params.connectTimeout > 0)
        addInteger(dpb, isc_dpb_connect_timeout, params.connectTimeout);
    return dpb;
}

Attachment Attachment::attach(const ConnectionParams& params) {
    // The path length is passed as a short, so 32767 bytes is the most it can carry.
    if (params.database.size() > 32767) {
        throw DatabaseError("Database path too long", 0, 0);
    }
    const std::string dpb = buildDpb(params);
    StatusVector sv;
    Attachment result;
    isc_attach_database(sv.get(), static_cast<short>(params.database.size()),
                        params.database.c_str(), &result.handle_, static_cast<short>(dpb.size()),
                        dpb.data());
    reclaimSignals();
    sv.check();
    // The dialect is kept only after a successful attach, for later statements to pass.
    result.dialect_ = params.dialect;
    return result;
}

std::chrono::microseconds Attachment::roundTrip() {
    using Clock = std::chrono::steady_clock;
    auto least = std::chrono::microseconds::max();
    // Asks three times and keeps the fastest answer, so one slow reply does not skew the result;
    // the reply is never read, and a failed call throws.
    for (int i = 0; i < 3; ++i) {
        const char items[] = {isc_info_attachment_id, isc_info_end};
        char reply[32];
        StatusVector sv;
        const auto start = Clock::now();
        isc_database_info(sv.get(), &handle_, sizeof items, items, sizeof reply, reply);
        sv.check();
        least = std::min(
            least, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
    }
    return least;
}

Attachment Attachment::adopt(isc_db_handle handle) noexcept {
    Attachment result;
    result.handle_ = handle;
    return result;
}

// The source is left with handle 0, so its destructor detaches nothing.
Attachment::Attachment(Attachment&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), dialect_(other.dialect_) {}

Attachment& Attachment::operator=(Attachment&& other) noexcept {
    if (this != &other) {
        // The current attachment is detached first, with its errors ignored, since this operator
        // cannot throw.
        if (handle_ != 0) {
            StatusVector sv;
            isc_detach_database(sv.get(), &handle_);
        }
        handle_ = std::exchange(other.handle_, 0);
        dialect_ = other.dialect_;
    }
    return *this;
}

Attachment::~Attachment() {
    if (handle_ != 0) {
        StatusVector sv;
        isc_detach_database(sv.get(), &handle_);
    }
}

void Attachment::detach() {
    if (handle_ == 0)
        return;
    StatusVector sv;
    isc_detach_database(sv.get(), &handle_);
    if (sv.failed()) {
        // A lost connection cannot be detached cleanly; drop the handle anyway.
        handle_ = 0;
        throw sv.error();
    }
    handle_ = 0;
}

void Attachment::abandon() noexcept {
    if (handle_ == 0)
        return;
    StatusVector sv;
    // Only asks the library to abort; the handle stays set for detach or the destructor to
    // release.
    fb_cancel_operation(sv.get(), &handle_, fb_cancel_abort);
}

Attachment Attachment::create(const std::string& database, const std::string& user,
                              const std::string& password) {
    // Single quotes inside the names would end their literals: double them.
    auto quoted = [](const std::string& text) {
        // For example, O'Brien becomes 'O''Brien'.
        std::string q = "'";
        for (char c : text) {
            q += c;
            if (c == '\'')
                q += c;
        }
        return q + "'";
    };
    const std::string sql = "CREATE DATABASE " + quoted(database) + " USER " + quoted(user) +
                            " PASSWORD " + quoted(password);
    StatusVector sv;
    Attachment result;
    isc_tr_handle tr = 0;
    // No transaction is passed and dialect 3 is given; CREATE DATABASE attaches the new database
    // into result's handle.
    isc_dsql_execute_immediate(sv.get(), &result.handle_, &tr, 0, sql.c_str(), 3, nullptr);
    reclaimSignals();
    if (sv.failed()) {
        result.handle_ = 0;
        throw sv.error();
    }
    return result;
}

void Attachment::drop() {
    if (handle_ == 0)
        return;
    StatusVector sv;
    isc_drop_database(sv.get(), &handle_);
    // If the drop fails, the handle is detached with errors ignored and then cleared, and the
    // drop's own error is thrown.
    if (sv.failed()) {
        StatusVector ignored;
        isc_detach_database(ignored.get(), &handle_);
        handle_ = 0;
        throw sv.error();
    }
    handle_ = 0;
}

void Attachment::executeImmediate(const std::string& sql) {
    // The commit is reached only when the statement succeeded.
    Transaction tr = Transaction::start(*this);
    StatusVector sv;
    isc_dsql_execute_immediate(sv.get(), &handle_, tr.handle(), 0, sql.c_str(),
                               static_cast<unsigned short>(dialect_), nullptr);
    sv.check();
    tr.commit();
}

}  // namespace firebird
