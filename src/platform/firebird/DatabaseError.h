#pragma once

#include <ibase.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace firebird {

// Every failure reported by the client library. The message is the server's own
// text; the codes let callers tell failures apart without parsing it.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int sqlCode, long engineCode)
        : std::runtime_error(message), sqlCode_(sqlCode), engineCode_(engineCode) {}

    int sqlCode() const noexcept { return sqlCode_; }
    long engineCode() const noexcept { return engineCode_; }
    // Whether the engine code or one of the codes that follow it is `code`.
    bool hasCode(long code) const noexcept;
    // The operating system said the file does not exist (the local engine
    // gives its number, a server its text).
    bool noSuchFile() const noexcept { return noSuchFile_; }
    // The network or the server ended the connection: the attachment is of no
    // more use, and a request on it may wait for ever for its answer.
    bool connectionLost() const noexcept;

private:
    friend struct StatusVector;
    int sqlCode_;
    long engineCode_;
    std::vector<long> codes_;
    bool noSuchFile_ = false;
};

// The standard 20-entry status vector of the C API.
struct StatusVector {
    ISC_STATUS_ARRAY status{};

    ISC_STATUS* get() noexcept { return status; }
    bool failed() const noexcept { return status[0] == 1 && status[1] != 0; }
    long engineCode() const noexcept { return failed() ? static_cast<long>(status[1]) : 0; }
    int sqlCode() const noexcept;
    // The server's messages for this vector, one per line.
    std::string message() const;
    DatabaseError error() const;
    // Throws the vector's error when the call it was handed to failed.
    void check() const {
        if (failed()) throw error();
    }
};

}  // namespace firebird
