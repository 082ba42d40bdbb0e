/*
 * Talks to the server's service manager through the isc_service_* calls. attach builds a parameter
 * block of credentials and opens the handle. Each operation then builds a request of one action
 * byte followed by tagged arguments, and start sends it. drain or listUsers then queries the
 * service until it has no more output. Every operation goes through start, which throws unless
 * attach has succeeded. The handle belongs to one object at a time: a move hands it over and
 * leaves zero behind, and detach, which the destructor also runs, releases it.
 */
#include "ServiceManager.h"

#include "ClientSignals.h"
#include "DatabaseError.h"
#include "ServiceReply.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace firebird {

namespace {

// Parameter-block entries carry a single length byte, hence the 255 limit: a user name "admin"
// becomes the tag, 5, then its five bytes.
void addSpbString(std::string& spb, char tag, const std::string& value) {
    if (value.size() > 255)
        throw DatabaseError("Service parameter longer than 255 bytes", 0, 0);
    spb += tag;
    spb += static_cast<char>(value.size());
    spb += value;
}

// Request arguments carry a two-byte little-endian length: a 300-byte value is written as the tag,
// 0x2C, 0x01, then the bytes.
void addRequestString(std::string& request, char tag, const std::string& value) {
    if (value.size() > 0xFFFF)
        throw DatabaseError("Service argument too long", 0, 0);
    request += tag;
    request += static_cast<char>(value.size() & 0xFF);
    request += static_cast<char>((value.size() >> 8) & 0xFF);
    request += value;
}

// Writes the tag and then the value's four bytes least significant first, so dialect 3 becomes the
// tag, 3, 0, 0, 0.
void addRequestInt(std::string& request, char tag, std::uint32_t value) {
    request += tag;
    for (int shift = 0; shift < 32; shift += 8)
        request += static_cast<char>((value >> shift) & 0xFF);
}

std::uint16_t read16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      (static_cast<unsigned char>(p[1]) << 8));
}

}  // namespace

// Taking the handle with exchange leaves the source at zero, so the source's destructor finds
// nothing to detach.
ServiceManager::ServiceManager(ServiceManager&& other) noexcept
    : protocol(other.protocol),
      serverName(std::move(other.serverName)),
      userName(std::move(other.userName)),
      password(std::move(other.password)),
      databaseName(std::move(other.databaseName)),
      queryBufferSize(other.queryBufferSize),
      handle_(std::exchange(other.handle_, 0)) {}

ServiceManager& ServiceManager::operator=(ServiceManager&& other) noexcept {
    if (this != &other) {
        // The handle held before is released first, since overwriting it would leave that
        // connection attached on the server.
        detach();
        protocol = other.protocol;
        serverName = std::move(other.serverName);
        userName = std::move(other.userName);
        password = std::move(other.password);
        databaseName = std::move(other.databaseName);
        queryBufferSize = other.queryBufferSize;
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

ServiceManager::~ServiceManager() {
    detach();
}

std::string ServiceManager::serviceName() const {
    return protocol == Protocol::Tcp ? serverName + ":service_mgr" : std::string("service_mgr");
}

// A manager that is already attached is left as it is, even if the credentials have changed since.
void ServiceManager::attach() {
    if (active())
        return;
    std::string spb;
    // The block opens with the version pair before any tagged entry.
    spb += static_cast<char>(isc_spb_version);
    spb += static_cast<char>(isc_spb_current_version);
    addSpbString(spb, isc_spb_user_name, userName);
    addSpbString(spb, isc_spb_password, password);
    const std::string name = serviceName();
    StatusVector sv;
    isc_service_attach(sv.get(), static_cast<unsigned short>(name.size()), name.c_str(), &handle_,
                       static_cast<unsigned short>(spb.size()), spb.data());
    // Runs right after the attach call and before the failure check, so it also happens when
    // attaching failed.
    reclaimSignals();
    if (sv.failed()) {
        // A failed attach must not leave a value that active() would take for a live handle.
        handle_ = 0;
        throw sv.error();
    }
}

void ServiceManager::detach() noexcept {
    if (handle_ == 0)
        return;
    StatusVector sv;
    // The status is not checked, because detach is noexcept; the handle is dropped either way.
    isc_service_detach(sv.get(), &handle_);
    handle_ = 0;
}

void ServiceManager::start(const std::string& request) {
    if (!active())
        throw DatabaseError("Service is not attached", 0, 0);
    StatusVector sv;
    isc_service_start(sv.get(), &handle_, nullptr, static_cast<unsigned short>(request.size()),
                      request.data());
    sv.check();
}

void ServiceManager::drain() {
    // Asks for one line per query and discards it. A reply whose first byte is not that item, or
    // whose line length is 0, means the service has finished its output.
    const char items[] = {isc_info_svc_line};
    char reply[4096];
    for (;;) {
        StatusVector sv;
        isc_service_query(sv.get(), &handle_, nullptr, 0, nullptr, sizeof items, items,
                          sizeof reply, reply);
        sv.check();
        if (reply[0] != isc_info_svc_line)
            return;
        if (read16(reply + 1) == 0)
            return;
    }
}

std::vector<std::string> ServiceManager::listUsers() {
    start(std::string(1, static_cast<char>(isc_action_svc_display_user)));
    // The service hands the list over in as many replies as it takes: each
    // carries what fits, the rest waits for the next query, and an empty one
    // ends it. A reply too small for even the item's header says truncated.
    const char items[] = {isc_info_svc_get_users};
    // At least 16 bytes, so a zero setting still leaves room for the item's header.
    std::size_t size = std::max<std::size_t>(queryBufferSize, 16);
    std::vector<char> reply(size);
    std::string stream;
    for (;;) {
        StatusVector sv;
        isc_service_query(sv.get(), &handle_, nullptr, 0, nullptr, sizeof items, items,
                          static_cast<unsigned short>(reply.size()), reply.data());
        sv.check();
        const ServiceChunk chunk =
            parseServiceChunk(std::string_view(reply.data(), reply.size()), isc_info_svc_get_users);
        if (chunk.finished())
            break;
        if (chunk.truncated && chunk.data.empty()) {
            // Doubling stops at kMaxQueryBuffer: from the default 32768 the next size is
            // min(65536, 65535) = 65535, and a reply still truncated at that size throws instead
            // of looping.
            if (reply.size() == kMaxQueryBuffer)
                throw DatabaseError("The service manager's reply does not fit its buffer", 0, 0);
            reply.resize(std::min<std::size_t>(reply.size() * 2, kMaxQueryBuffer));
            continue;
        }
        // A chunk that is merely not ready adds nothing, and the loop queries again.
        stream += chunk.data;
    }
    return parseUserList(stream);
}

void ServiceManager::addUser(const std::string& name, const std::string& userPassword) {
    std::string request(1, static_cast<char>(isc_action_svc_add_user));
    addRequestString(request, isc_spb_sec_username, name);
    addRequestString(request, isc_spb_sec_password, userPassword);
    start(request);
    drain();
}

void ServiceManager::deleteUser(const std::string& name) {
    std::string request(1, static_cast<char>(isc_action_svc_delete_user));
    addRequestString(request, isc_spb_sec_username, name);
    start(request);
    drain();
}

void ServiceManager::setWriteModeSync() {
    std::string request(1, static_cast<char>(isc_action_svc_properties));
    addRequestString(request, isc_spb_dbname, databaseName);
    // Write mode is a one-byte tag followed by a one-byte value, with no length.
    request += static_cast<char>(isc_spb_prp_write_mode);
    request += static_cast<char>(isc_spb_prp_wm_sync);
    start(request);
    drain();
}

void ServiceManager::setSqlDialect(int dialect) {
    std::string request(1, static_cast<char>(isc_action_svc_properties));
    addRequestString(request, isc_spb_dbname, databaseName);
    addRequestInt(request, isc_spb_prp_set_sql_dialect, static_cast<std::uint32_t>(dialect));
    start(request);
    drain();
}

}  // namespace firebird
