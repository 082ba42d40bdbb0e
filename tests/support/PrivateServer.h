#pragma once

#include "Process.h"

#include <optional>
#include <string>

namespace testsupport {

// A Firebird server of the test's own, on a port of its own, that the test
// may stop, kill and start again without disturbing the shared test server.
// Its root (configuration, security database with the administrator's
// account) lives in a temporary directory made by the project's
// embedded-root script.
class PrivateServer {
  public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Starts the server and waits until it answers; throws when it does not.
    void start();
    // Stops it as an administrator would (SIGTERM) and waits for it to end.
    void stop();
    // Ends it at once, as a crash would.
    void kill();
    // Stops it answering, as a server that hangs would, and lets it go on.
    void freeze();
    void thaw();
    bool running() const noexcept { return process_.has_value(); }

    // "localhost/port", as the viewer's server setting names it.
    std::string host() const;
    int port() const noexcept { return port_; }

  private:
    void end(int signal);

    std::string root_;
    int port_ = 0;
    std::optional<Process> process_;
};

}  // namespace testsupport
