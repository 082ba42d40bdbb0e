#include "ScratchDatabase.h"

#include "DatabaseError.h"

#include <unistd.h>

#include <atomic>

namespace firebird {

namespace {

bool dropLeftover(const std::string& database, const std::string& user,
                  const std::string& password) noexcept {
    try {
        ConnectionParams params;
        params.database = database;
        params.user = user;
        params.password = password;
        Attachment leftover = Attachment::attach(params);
        leftover.drop();
        return true;
    } catch (...) {
        return false;
    }
}

std::string otherName(const std::string& database) {
    static std::atomic<unsigned> counter{0};
    return database + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

ScratchDatabase::ScratchDatabase(const std::string& database, const std::string& user,
                                 const std::string& password)
    : database_(database) {
    try {
        attachment_ = Attachment::create(database_, user, password);
        return;
    } catch (const DatabaseError& e) {
        if (!e.hasCode(isc_io_error))
            throw;
        if (dropLeftover(database_, user, password)) {
            attachment_ = Attachment::create(database_, user, password);
            return;
        }
        // Not a database: leave the file alone and use a name of our own.
        try {
            const std::string other = otherName(database);
            attachment_ = Attachment::create(other, user, password);
            database_ = other;
        } catch (const DatabaseError&) {
            throw e;
        }
    }
}

ScratchDatabase::~ScratchDatabase() {
    try {
        attachment_.drop();
    } catch (...) {
        // The handle is released either way; a file that outlives a lost
        // connection is dropped by the next run.
    }
}

}  // namespace firebird
