#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

// The address of `port` on 127.0.0.1.
sockaddr_in loopbackAddress(int port);

// A free TCP port on 127.0.0.1 at the time of the call.
int freeLoopbackPort();

// A socket listening on a free port of 127.0.0.1 for as long as the object
// lives. A connection waits in its queue until accepted: never accepted, it
// is taken and never answered, as by a server behind a broken link.
class LoopbackListener {
  public:
    // Throws std::runtime_error when it cannot listen.
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const noexcept { return port_; }
    // Whether a connection waits, within `wait`.
    bool pending(std::chrono::milliseconds wait) const;
    // The next connection, within `wait`; -1 when none came. The caller closes it.
    int accept(std::chrono::milliseconds wait);

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A TCP link on loopback from a port of its own to 127.0.0.1:`targetPort`,
// for as long as the object lives. It can hold every byte for `delay` in each
// direction before passing it on (a link with latency: the round trip grows by
// twice the delay), and it can be cut as a failing network would be: every
// open connection is reset and new ones are refused until it is restored.
class TcpForwarder {
  public:
    // Listens on 127.0.0.1:`listenPort`, or on a free port when it is 0.
    // Throws std::runtime_error when it cannot listen.
    explicit TcpForwarder(int targetPort, std::chrono::microseconds delay = {}, int listenPort = 0);
    ~TcpForwarder();
    TcpForwarder(const TcpForwarder&) = delete;
    TcpForwarder& operator=(const TcpForwarder&) = delete;

    int port() const noexcept { return port_; }
    void cut();
    void restore();

    // Told of every piece that arrives from a client, as it arrives, with the
    // connection's number (from 1, in the order accepted). Set before the
    // first connection; called on the connections' threads.
    using Watcher = std::function<void(int connection, std::string_view bytes)>;
    void watchRequests(Watcher watcher) { watcher_ = std::move(watcher); }

  private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(int client, int number, Connection& connection);
    void joinEnded(bool all);

    int targetPort_;
    std::chrono::microseconds delay_;
    Watcher watcher_;
    int accepted_ = 0;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cut_{false};
    std::mutex mutex_;
    std::vector<int> sockets_;           // both ends of every open connection
    std::list<Connection> connections_;  // touched by the acceptor only, until it ends
    std::thread acceptor_;
};

}  // namespace testsupport
