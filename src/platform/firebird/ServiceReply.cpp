#include "ServiceReply.h"

#include "DatabaseError.h"

#include <ibase.h>

#include <cstddef>
#include <cstdint>

namespace firebird {

namespace {

DatabaseError malformed(const char* what) {
    return DatabaseError(std::string("Malformed reply from the service manager: ") + what, 0, 0);
}

// Reads a 2-byte little-endian length at `pos` and checks that it and the
// bytes it counts lie inside `bytes`; returns where the bytes start.
std::size_t lengthAt(std::string_view bytes, std::size_t pos, std::size_t& length) {
    if (bytes.size() - pos < 2)
        throw malformed("length cut off");
    length = static_cast<unsigned char>(bytes[pos]) |
             (static_cast<std::size_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8);
    pos += 2;
    if (bytes.size() - pos < length)
        throw malformed("length runs past the end");
    return pos;
}

}  // namespace

ServiceChunk parseServiceChunk(std::string_view reply, char item) {
    ServiceChunk chunk;
    std::size_t pos = 0;
    while (pos < reply.size()) {
        const char tag = reply[pos++];
        if (tag == item) {
            std::size_t length = 0;
            pos = lengthAt(reply, pos, length);
            chunk.data.append(reply.substr(pos, length));
            pos += length;
        } else if (tag == isc_info_truncated) {
            chunk.truncated = true;
            return chunk;  // nothing meaningful follows
        } else if (tag == isc_info_data_not_ready || tag == isc_info_svc_timeout) {
            chunk.notReady = true;
        } else if (tag == isc_info_end) {
            return chunk;
        } else {
            throw malformed("unexpected item");
        }
    }
    // The buffer ended without isc_info_end: the server had more to say.
    chunk.truncated = true;
    return chunk;
}

std::vector<std::string> parseUserList(std::string_view stream) {
    std::vector<std::string> users;
    std::size_t pos = 0;
    while (pos < stream.size()) {
        const char tag = stream[pos++];
        switch (tag) {
            case isc_spb_sec_username:
            case isc_spb_sec_firstname:
            case isc_spb_sec_middlename:
            case isc_spb_sec_lastname: {
                std::size_t length = 0;
                pos = lengthAt(stream, pos, length);
                if (tag == isc_spb_sec_username)
                    users.emplace_back(stream.substr(pos, length));
                pos += length;
                break;
            }
            case isc_spb_sec_userid:
            case isc_spb_sec_groupid:
            case isc_spb_sec_admin:
                if (stream.size() - pos < 4)
                    throw malformed("number cut off");
                pos += 4;
                break;
            case isc_info_end:
                return users;
            default:
                // A list we cannot read to its end may lack the account sought.
                throw malformed("unexpected tag in the user list");
        }
    }
    return users;
}

}  // namespace firebird
