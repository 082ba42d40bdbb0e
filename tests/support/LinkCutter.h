#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A TCP link on loopback between the viewer and a server, that a test can cut
// as a failing network would: every open connection is reset and new ones are
// refused until the link is restored.
class LinkCutter {
  public:
    // Forwards a free local port to 127.0.0.1:`serverPort`.
    explicit LinkCutter(int serverPort);
    ~LinkCutter();
    LinkCutter(const LinkCutter&) = delete;
    LinkCutter& operator=(const LinkCutter&) = delete;

    int port() const noexcept { return port_; }
    void cut();
    void restore();

  private:
    void acceptLoop();
    void forward(int client);

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cut_{false};
    std::mutex mutex_;
    std::vector<int> sockets_;  // both ends of every open connection
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace testsupport
