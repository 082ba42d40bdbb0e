// The services' replies: any bytes give a chunk or a DatabaseError, never a
// read past the end; and a user list written by the rules reads back whole.

#include "FuzzSupport.h"

#include "firebird/DatabaseError.h"
#include "firebird/ServiceReply.h"

#include <ibase.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

namespace {

void putLength(std::string& out, std::size_t n) {
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
}

// Tags that carry a counted text, and those that carry four bytes.
constexpr char kTextTags[] = {isc_spb_sec_username, isc_spb_sec_firstname, isc_spb_sec_middlename,
                              isc_spb_sec_lastname};
constexpr char kNumberTags[] = {isc_spb_sec_userid, isc_spb_sec_groupid, isc_spb_sec_admin};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Raw bytes as a reply of either query and as a user stream.
    for (const char item :
         {static_cast<char>(isc_info_svc_get_users), static_cast<char>(isc_info_svc_line)}) {
        try {
            const firebird::ServiceChunk chunk = firebird::parseServiceChunk(bytes, item);
            fuzz::check(chunk.data.size() + 3 <= size || chunk.data.empty(),
                        "a chunk holds more than the reply");
        } catch (const firebird::DatabaseError&) {
        }
    }
    try {
        std::size_t total = 0;
        for (const std::string& user : firebird::parseUserList(bytes))
            total += user.size() + 3;
        fuzz::check(total <= size, "the names hold more than the stream");
    } catch (const firebird::DatabaseError&) {
    }

    // A well-formed stream of the input's choosing, cut into replies of any
    // sizes: put together again it gives back every name, in order.
    FuzzedDataProvider in(data, size);
    std::string stream;
    std::vector<std::string> names;
    while (in.remaining_bytes() > 0 && names.size() < 64) {
        const int kind = in.ConsumeIntegralInRange(0, 2);
        if (kind == 2) {
            stream += kNumberTags[in.ConsumeIntegralInRange<std::size_t>(0, 2)];
            stream += in.ConsumeBytesAsString(4).append(4, '\0').substr(0, 4);
            continue;
        }
        const char tag =
            kind == 0 ? kTextTags[0] : kTextTags[in.ConsumeIntegralInRange<std::size_t>(1, 3)];
        const std::string text = in.ConsumeRandomLengthString(300);
        stream += tag;
        putLength(stream, text.size());
        stream += text;
        if (tag == kTextTags[0])
            names.push_back(text);
    }
    stream += static_cast<char>(isc_info_end);

    std::string joined;
    std::size_t at = 0;
    int replies = 0;
    while (at < stream.size()) {
        const std::size_t piece = 1 + (stream[at] & 0xFF) % 97;
        const std::string part = stream.substr(at, piece);
        at += part.size();
        std::string reply;
        reply += static_cast<char>(isc_info_svc_get_users);
        putLength(reply, part.size());
        reply += part;
        if (++replies % 3 == 0)
            reply += static_cast<char>(isc_info_data_not_ready);
        reply += static_cast<char>(isc_info_end);
        const auto chunk = firebird::parseServiceChunk(reply, isc_info_svc_get_users);
        fuzz::check(chunk.data == part, "a reply's bytes came back changed", fuzz::hex(part));
        joined += chunk.data;
    }
    fuzz::check(joined == stream, "the replies put together are not the stream");
    const auto got = firebird::parseUserList(joined);
    fuzz::check(got == names, "the user list read back differs",
                std::to_string(got.size()) + " of " + std::to_string(names.size()) + " names");
    return 0;
}
