#pragma once

#include <ibase.h>

#include <chrono>
#include <string>

namespace firebird {

struct ConnectionParams {
    std::string database;  // "host:path" over TCP, a bare path for the local engine
    std::string user;
    std::string password;
    std::string role;     // left out when empty
    std::string charset;  // lc_ctype; left out when empty
    int dialect = 3;
    // Per-attachment settings of the client library, as lines of its
    // configuration file ("WireCompression=true"); left out when empty.
    std::string config;
    // Seconds to wait for the server to take the connection; 0: the client
    // library's own (three minutes).
    int connectTimeout = 0;

    bool operator==(const ConnectionParams&) const = default;
};

// One database attachment. Move-only; the destructor detaches and never throws.
class Attachment {
  public:
    Attachment() = default;
    static Attachment attach(const ConnectionParams& params);
    // Takes over a handle that some other call (CREATE DATABASE) attached.
    static Attachment adopt(isc_db_handle handle) noexcept;
    // Creates a database owned by `user` and attaches to it.
    static Attachment create(const std::string& database, const std::string& user,
                             const std::string& password);

    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&& other) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment();

    bool attached() const noexcept { return handle_ != 0; }
    isc_db_handle* handle() noexcept { return &handle_; }
    int dialect() const noexcept { return dialect_; }
    void detach();
    // Closes our end of a connection the server has ended, without a word to
    // it: a server shutting the database down may stop reading the link, and
    // a request would then wait for ever. Requests fail at once afterwards;
    // the handle stays for detach to release.
    void abandon() noexcept;
    // Removes the attached database; the handle is released also when that fails.
    void drop();
    // The time of one call that the server answers, the least of a few: the
    // latency of the link to it.
    std::chrono::microseconds roundTrip();
    // Runs one statement in a transaction of its own and commits it.
    void executeImmediate(const std::string& sql);

  private:
    isc_db_handle handle_ = 0;
    int dialect_ = 3;
};

// Builds the database parameter buffer for the attach; exposed for tests.
std::string buildDpb(const ConnectionParams& params);

}  // namespace firebird
