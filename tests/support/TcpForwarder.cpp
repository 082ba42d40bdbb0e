/*
 * Forwards TCP connections on loopback from a port of its own to a target port, optionally
 * delaying each byte and able to reset every connection at once. An acceptor thread polls the
 * listener, refuses clients while cut or stopping, and gives each accepted client a thread running
 * serve(). serve() connects to the target, records both sockets in sockets_ under mutex_, and runs
 * two Pipes, one per direction. Each Pipe has a reader and a writer thread sharing a queue of
 * time-stamped chunks, so every connection uses four threads. cut() and the destructor reset the
 * recorded sockets, which makes every Pipe end and serve() clean up. LoopbackListener and
 * freeLoopbackPort are smaller loopback helpers.
 */
#include "TcpForwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Each direction holds at most this much; a sender beyond it waits, as it
// would on a full link.
constexpr std::size_t kMaxHeld = 64u << 20;

// Disables Nagle's algorithm, so small pieces such as single bytes are sent at once and the only
// added latency is the configured delay.
void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Ends the connection at once; closed afterwards, the peer reads a reset,
// not an orderly end.
void reset(int socket) {
    // Linger on with a zero timeout makes close send a reset. The shutdown also wakes any recv or
    // send blocked on this socket in another thread.
    linger hard{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::shutdown(socket, SHUT_RDWR);
}

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
};

// One direction of one connection: a reader that stamps what arrives and a
// writer that sends each chunk once its time has come. An end read is passed
// on as an end written.
class Pipe {
  public:
    using Watcher = std::function<void(std::string_view)>;
    // The Pipe does not own `from` or `to`; serve() closes them after both Pipes have finished.
    Pipe(int from, int to, std::chrono::microseconds delay, Watcher watcher = {})
        : from_(from), to_(to), delay_(delay), watcher_(std::move(watcher)) {}

    // Reads on the calling thread and writes on a new one, returning only after both have
    // finished.
    void run() {
        std::thread writer([this] { write(); });
        read();
        writer.join();
    }

  private:
    void read() {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            // Both an orderly end (0) and an error such as a reset (<0) end the reader the same
            // way, through ended_.
            const ssize_t n = ::recv(from_, buffer.data(), buffer.size(), 0);
            // The watcher sees the bytes outside the lock and before any wait for room, in the
            // order they arrive.
            if (n > 0 && watcher_)
                watcher_(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            std::unique_lock lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                changed_.notify_all();
                return;
            }
            // The check comes before the push, so held_ can exceed kMaxHeld by less than one 256
            // KiB read. failed_ means the writer has given up, so there is no point reading
            // further.
            changed_.wait(lock, [&] { return held_ < kMaxHeld || failed_; });
            if (failed_)
                return;
            // Each chunk's due time is stamped on arrival. With a 40 ms delay, a chunk read at t
            // is sent no earlier than t + 40 ms, and chunks keep their order in the queue.
            queue_.push_back(
                {Clock::now() + delay_, std::vector<char>(buffer.begin(), buffer.begin() + n)});
            held_ += static_cast<std::size_t>(n);
            changed_.notify_all();
        }
    }

    void write() {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || ended_; });
                // The end is passed on only when the queue is empty, so every byte already read is
                // sent before the half-close.
                if (queue_.empty()) {
                    ::shutdown(to_, SHUT_WR);
                    return;
                }
                chunk = std::move(queue_.front());
                queue_.pop_front();
                // Freeing room wakes a reader that may be waiting at the limit.
                held_ -= chunk.bytes.size();
                changed_.notify_all();
            }
            // A due time already past returns at once.
            std::this_thread::sleep_until(chunk.due);
            std::size_t sent = 0;
            while (sent < chunk.bytes.size()) {
                const ssize_t n =
                    ::send(to_, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                // On a failed send, failed_ stops the reader at its next wait, and SHUT_RD makes
                // its blocked recv return 0. Chunks still queued are dropped.
                if (n <= 0) {
                    const std::lock_guard lock(mutex_);
                    failed_ = true;
                    changed_.notify_all();
                    ::shutdown(from_, SHUT_RD);
                    return;
                }
                sent += static_cast<std::size_t>(n);
            }
        }
    }

    int from_;
    int to_;
    std::chrono::microseconds delay_;
    Watcher watcher_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;
    std::size_t held_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace

sockaddr_in loopbackAddress(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binding to port 0 lets the kernel choose. The socket is then closed, so another process may take
// the port before the caller binds it.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("no free port on loopback");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

LoopbackListener::LoopbackListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is read before close(), which could change it.
        const std::string why = std::strerror(errno);
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot listen on loopback: " + why);
    }
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    ::close(fd_);
}

bool LoopbackListener::pending(std::chrono::milliseconds wait) const {
    pollfd p{fd_, POLLIN, 0};
    // Returns false on a timeout or on a poll error; a negative wait blocks with no limit.
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

int LoopbackListener::accept(std::chrono::milliseconds wait) {
    return pending(wait) ? ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

// SO_REUSEADDR lets a fixed listenPort be bound again while earlier connections on it linger in
// TIME_WAIT. The acceptor starts last, after port_ is known.
TcpForwarder::TcpForwarder(int targetPort, std::chrono::microseconds delay, int listenPort)
    : targetPort_(targetPort), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in address = loopbackAddress(listenPort);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string why = std::strerror(errno);
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(listenPort) + ": " +
                                 why);
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TcpForwarder::~TcpForwarder() {
    // stopping_ is set first, so a connection still being set up resets its own sockets in serve()
    // and the acceptor refuses new ones. The resets wake the Pipes, and the acceptor notices the
    // flag within one 100 ms poll, then joins every connection.
    stopping_ = true;
    {
        const std::lock_guard lock(mutex_);
        for (int s : sockets_)
            reset(s);
    }
    acceptor_.join();
    ::close(listener_);
}

void TcpForwarder::cut() {
    // The flag is set before the lock is taken, and serve() inserts its sockets and then checks
    // the flag under the same lock. Either cut() finds those sockets or serve() sees the flag, so
    // no connection escapes a cut.
    cut_ = true;
    const std::lock_guard lock(mutex_);
    for (int s : sockets_)
        reset(s);
}

void TcpForwarder::restore() {
    // Only clears the flag; connections reset by the cut stay ended.
    cut_ = false;
}

void TcpForwarder::acceptLoop() {
    while (!stopping_) {
        joinEnded(false);
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms timeout bounds how long the acceptor can go without seeing stopping_, and it
        // also paces the joining of ended connections.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A refused client is reset rather than just closed, so its peer reads a reset as from a
        // failed network, and nothing reaches the target.
        if (cut_ || stopping_) {
            reset(client);
            ::close(client);
            continue;
        }
        // std::list keeps this element's address stable while joinEnded erases others, which is
        // why the thread can hold a reference to it. `number` is computed on the acceptor thread,
        // so numbers follow the order of accept.
        Connection& connection = connections_.emplace_back();
        connection.thread = std::thread([this, client, number = ++accepted_, &connection] {
            serve(client, number, connection);
        });
    }
    joinEnded(true);
}

void TcpForwarder::joinEnded(bool all) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (all || it->done) {
            it->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void TcpForwarder::serve(int client, int number, Connection& connection) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = loopbackAddress(targetPort_);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        // If the target cannot be reached, the client is reset, so it sees the same failure as the
        // target would give it.
        std::fprintf(stderr, "%s: connect: %s\n", program_invocation_short_name,
                     std::strerror(errno));
        reset(client);
        ::close(client);
        if (server >= 0)
            ::close(server);
        connection.done = true;
        return;
    }
    noDelay(client);
    noDelay(server);
    {
        // A cut made while this connection was being set up did not see these sockets.
        const std::lock_guard lock(mutex_);
        sockets_.insert(sockets_.end(), {client, server});
        if (cut_ || stopping_) {
            reset(client);
            reset(server);
        }
    }
    Pipe::Watcher watcher;
    if (watcher_)
        watcher = [this, number](std::string_view bytes) { watcher_(number, bytes); };
    Pipe up(client, server, delay_, std::move(watcher));
    Pipe down(server, client, delay_);
    // `down` runs on an extra thread and `up` on this one, and each Pipe starts its own writer.
    std::thread back([&] { down.run(); });
    up.run();
    back.join();
    {
        const std::lock_guard lock(mutex_);
        // The sockets are removed from sockets_ before they are closed, so a cut or the destructor
        // never resets a descriptor number that has been closed and perhaps reused.
        for (int s : {client, server})
            sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), s), sockets_.end());
    }
    ::close(client);
    ::close(server);
    // done is set last, so joinEnded joins only a thread that has nothing left but to return.
    connection.done = true;
}

}  // namespace testsupport
