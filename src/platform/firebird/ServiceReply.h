#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace firebird {

// What one isc_service_query reply says about the single item it was asked for.
// Both functions take the server's bytes as they came and throw DatabaseError
// when they do not hold together; they never read past the end.
struct ServiceChunk {
    std::string data;        // the item's bytes in this reply, possibly none
    bool truncated = false;  // the buffer was too small for the item's header
    bool notReady = false;   // the service has produced nothing yet
    // The service has nothing more: an empty item that is not merely not ready.
    bool finished() const noexcept { return data.empty() && !truncated && !notReady; }
};

// Parses a reply of a query for `item` whose value is a byte stream (users,
// lines): the item tag, a 2-byte little-endian length, the bytes, then
// isc_info_truncated, isc_info_data_not_ready or isc_info_end.
ServiceChunk parseServiceChunk(std::string_view reply, char item);

// The account names in the byte stream of isc_info_svc_get_users, put
// together from every chunk of it.
std::vector<std::string> parseUserList(std::string_view stream);

}  // namespace firebird
