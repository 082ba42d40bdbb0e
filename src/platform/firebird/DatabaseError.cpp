/*
 * Turns a C API status vector into a DatabaseError that carries its text, its SQL code, every
 * engine code and whether the system reported a missing file.
 */
#include "DatabaseError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace firebird {

bool DatabaseError::hasCode(long code) const noexcept {
    return code == engineCode_ || std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

// Only the first engine code is checked here, not the codes that follow it.
bool DatabaseError::connectionLost() const noexcept {
    switch (engineCode_) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_shutdown:
        case isc_att_shutdown:
        case isc_conn_lost:
            return true;
        default:
            return false;
    }
}

int StatusVector::sqlCode() const noexcept {
    return static_cast<int>(isc_sqlcode(status));
}

std::string StatusVector::message() const {
    std::string text;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    // fb_interpret moves the cursor past each message it formats, giving one line per message.
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!text.empty()) text += '\n';
        text += buffer;
    }
    return text;
}

DatabaseError StatusVector::error() const {
    DatabaseError e(message(), sqlCode(), engineCode());
    // Every argument takes two slots, its tag and value, except a counted string, which takes
    // three: tag, length and pointer.
    for (int i = 0; i < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
        const ISC_STATUS tag = status[i];
        if (tag == isc_arg_cstring) {
            i += 3;
            continue;
        }
        // Stops before reading a value past the end of the array.
        if (i + 1 >= ISC_STATUS_LENGTH)
            break;
        const ISC_STATUS value = status[i + 1];
        if (tag == isc_arg_gds) {
            e.codes_.push_back(static_cast<long>(value));
        } else if (tag == isc_arg_unix) {
            e.noSuchFile_ = e.noSuchFile_ || value == ENOENT;
        } else if (tag == isc_arg_interpreted) {
            // A server reports the missing file as text, so it is compared with the system's
            // message for ENOENT.
            const std::string_view text(reinterpret_cast<const char*>(value));
            e.noSuchFile_ = e.noSuchFile_ || text == "No such file or directory" ||
                            text == std::strerror(ENOENT);
        }
        i += 2;
    }
    return e;
}

}  // namespace firebird
