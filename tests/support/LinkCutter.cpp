/*
 * Runs a loopback proxy for tests. The constructor binds an ephemeral port and starts an accepting
 * thread, which opens one forwarding thread per client to the server's port. cut sets a flag and,
 * under the mutex, resets every registered socket; while the flag is set the acceptor resets new
 * clients at once, and restore only clears it. The destructor stops the loops, joins every thread
 * and closes the listener.
 */
#include "LinkCutter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Resets the connection: the peer reads an error, not an orderly end.
void reset(int socket) {
    // Linger on with a zero timeout makes the later close send a reset instead of an orderly end.
    linger hard{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::shutdown(socket, SHUT_RDWR);
}

}  // namespace

LinkCutter::LinkCutter(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot open the link's port");
    }
    // getsockname reads back the port that bind chose for port 0.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LinkCutter::~LinkCutter() {
    stopping_ = true;
    cut();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& t : threads_)
        t.join();
    ::close(listener_);
}

void LinkCutter::cut() {
    cut_ = true;
    const std::lock_guard lock(mutex_);
    for (int s : sockets_)
        reset(s);
}

void LinkCutter::restore() {
    cut_ = false;
}

void LinkCutter::acceptLoop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms poll timeout lets the loop see stopping_ even when no connection arrives.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        if (cut_) {
            reset(client);
            ::close(client);
            continue;
        }
        // threads_ is changed only by this thread, and the destructor reads it only after joining
        // this thread, so it needs no lock.
        threads_.emplace_back([this, client] { forward(client); });
    }
}

void LinkCutter::forward(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(serverPort_);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        reset(client);
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // A cut that comes before this registration is caught by the loop's cut_ check, which ends
        // the link and resets both ends.
        sockets_.push_back(client);
        sockets_.push_back(server);
    }
    char buffer[64 * 1024];
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stopping_ && !cut_) {
        if (::poll(ends, 2, 100) <= 0)
            continue;
        bool open = true;
        // Each ready end is read and sent whole to the other. A read of 0 (an orderly end), an
        // error or a short send ends the link.
        for (int i = 0; i < 2 && open; ++i) {
            if (ends[i].revents == 0)
                continue;
            const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
            open = n > 0 && ::send(ends[1 - i].fd, buffer, static_cast<std::size_t>(n),
                                   MSG_NOSIGNAL) == n;
        }
        if (!open)
            break;
    }
    {
        const std::lock_guard lock(mutex_);
        for (int s : {client, server}) {
            reset(s);
            sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), s), sockets_.end());
        }
    }
    ::close(client);
    ::close(server);
}

}  // namespace testsupport
