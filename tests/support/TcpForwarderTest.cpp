/*
 * Tests TcpForwarder end to end on loopback between a test client and a far end the test accepts
 * itself. Socket wraps a descriptor with a 10 s receive timeout so that no test hangs, and
 * Listener turns LoopbackListener::accept into a Socket. The tests check bulk transfer both ways
 * with half-close, the delay in each direction, and cut and restore, including refusing new
 * connections during a cut.
 */
#include "TcpForwarder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::TcpForwarder;

// A socket whose reads give up after 10 s, so that no test waits for ever.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {
        // With SO_RCVTIMEO, a recv that times out returns -1 with EAGAIN or EWOULDBLOCK.
        const timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    static Socket connectTo(int port) {
        Socket s(::socket(AF_INET, SOCK_STREAM, 0));
        const sockaddr_in a = testsupport::loopbackAddress(port);
        // A failed connect is recorded and the socket is still returned, so the test goes on and
        // fails at its later checks.
        if (::connect(s.fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
            ADD_FAILURE() << "cannot connect to port " << port;
        return s;
    }
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The moved-from object gets -1, so only one destructor closes the descriptor.
    Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    void send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void endWriting() { ::shutdown(fd_, SHUT_WR); }
    // Up to `size` bytes; fewer when the connection ends first.
    std::string receive(std::size_t size) {
        std::string out;
        char buffer[64 * 1024];
        while (out.size() < size) {
            // Asking for no more than what remains means the read never takes bytes beyond `size`.
            const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, size - out.size()), 0);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // True when the connection has ended (an end or a reset), not when the read timed out.
    bool ended() {
        char c = 0;
        const ssize_t n = ::recv(fd_, &c, 1, 0);
        // EAGAIN or EWOULDBLOCK here is the 10 s timeout, so it does not count as ended. A reset
        // (ECONNRESET) does count, and a received byte gives false.
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

  private:
    int fd_;
};

// The far end of the link, which the test accepts from itself.
class Listener : public testsupport::LoopbackListener {
  public:
    Socket accept() {
        const int fd = LoopbackListener::accept(10s);
        EXPECT_GE(fd, 0) << "the link did not connect";
        return Socket(fd);
    }
};

std::string pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + seed + i / 4093) % 251);
    return s;
}

TEST(TcpForwarder, PassesEveryByteEachWayAndTheEndOfEach) {
    Listener server;
    TcpForwarder link(server.port());
    Socket client = Socket::connectTo(link.port());
    Socket far = server.accept();
    // More than the link reads at once and than a socket buffers.
    const std::string up = pattern(3 << 20, 1), down = pattern(3 << 20, 2);
    client.send(up);
    client.endWriting();
    // Asking for one byte more returns only once the end arrives, so equality proves both all the
    // bytes and the end.
    EXPECT_EQ(far.receive(up.size() + 1), up) << "the bytes, then the end";
    far.send(down);
    far.endWriting();
    EXPECT_EQ(client.receive(down.size() + 1), down);
}

TEST(TcpForwarder, HoldsEachByteForTheDelayInEachDirection) {
    // The 0 ms case checks that nothing is held back without delay; the 40 ms case checks that
    // each one-way trip takes at least the delay.
    for (const auto delay : {0ms, 40ms}) {
        SCOPED_TRACE(delay.count());
        Listener server;
        TcpForwarder link(server.port(), delay);
        Socket client = Socket::connectTo(link.port());
        Socket far = server.accept();
        for (int i = 0; i < 3; ++i) {
            auto sent = Clock::now();
            client.send("?");
            ASSERT_EQ(far.receive(1), "?");
            EXPECT_GE(Clock::now() - sent, delay) << "up";
            sent = Clock::now();
            far.send("!");
            ASSERT_EQ(client.receive(1), "!");
            EXPECT_GE(Clock::now() - sent, delay) << "down";
        }
    }
}

TEST(TcpForwarder, ACutEndsEveryConnectionAndRefusesNewOnesUntilRestored) {
    for (const auto delay : {0ms, 20ms}) {
        SCOPED_TRACE(delay.count());
        Listener server;
        TcpForwarder link(server.port(), delay);
        Socket client = Socket::connectTo(link.port());
        Socket far = server.accept();
        client.send("a");
        ASSERT_EQ(far.receive(1), "a");

        link.cut();
        // true here means a reset or end; a 10 s timeout would give false.
        EXPECT_TRUE(client.ended());
        EXPECT_TRUE(far.ended());
        // The kernel completes the TCP handshake into the listener's queue, so connect succeeds,
        // and the acceptor then resets the connection because of the cut.
        Socket refused = Socket::connectTo(link.port());
        EXPECT_TRUE(refused.ended());
        // The acceptor refuses before it ever connects to the target, so nothing may be waiting at
        // the server.
        EXPECT_FALSE(server.pending(100ms)) << "a connection during the cut reached the server";

        link.restore();
        Socket again = Socket::connectTo(link.port());
        Socket farAgain = server.accept();
        again.send("b");
        EXPECT_EQ(farAgain.receive(1), "b");
        farAgain.send("c");
        EXPECT_EQ(again.receive(1), "c");
        // Left open: the link ends it when it goes.
    }
}

}  // namespace
