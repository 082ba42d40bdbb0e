// A TCP proxy on loopback that holds every byte for a fixed time in each
// direction before passing it on: a link with latency for the benchmarks,
// since this kernel has no netem. The round trip grows by twice the delay.
//
//   delay_proxy --listen PORT --target PORT --delay-ms D
//
// It listens on 127.0.0.1:PORT and forwards to 127.0.0.1:TARGET, nowhere
// else. Prints "ready" once it accepts. Each direction holds at most
// kMaxHeld bytes; a sender beyond that waits, as it would on a full link.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxHeld = 64u << 20;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
};

// One direction of one connection: a reader that stamps what arrives and a
// writer that sends each chunk once its time has come.
class Pipe {
  public:
    Pipe(int from, int to, std::chrono::microseconds delay) : from_(from), to_(to), delay_(delay) {}

    void run() {
        std::thread writer([this] { write(); });
        read();
        writer.join();
    }

  private:
    void read() {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = ::recv(from_, buffer.data(), buffer.size(), 0);
            std::unique_lock lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                changed_.notify_all();
                return;
            }
            changed_.wait(lock, [&] { return held_ < kMaxHeld || failed_; });
            if (failed_)
                return;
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
                if (queue_.empty()) {
                    ::shutdown(to_, SHUT_WR);
                    return;
                }
                chunk = std::move(queue_.front());
                queue_.pop_front();
                held_ -= chunk.bytes.size();
                changed_.notify_all();
            }
            std::this_thread::sleep_until(chunk.due);
            std::size_t sent = 0;
            while (sent < chunk.bytes.size()) {
                const ssize_t n =
                    ::send(to_, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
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
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;
    std::size_t held_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void serve(int client, int targetPort, std::chrono::microseconds delay) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = loopback(targetPort);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        std::perror("delay_proxy: connect");
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    noDelay(client);
    noDelay(server);
    Pipe up(client, server, delay);
    Pipe down(server, client, delay);
    std::thread t([&] { down.run(); });
    up.run();
    t.join();
    ::close(client);
    ::close(server);
}

int number(const char* text, const char* name) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 65535) {
        std::fprintf(stderr, "delay_proxy: bad %s: %s\n", name, text);
        std::exit(2);
    }
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
    int listenPort = -1, targetPort = -1, delayMs = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--listen")
            listenPort = number(argv[i + 1], "port");
        else if (a == "--target")
            targetPort = number(argv[i + 1], "port");
        else if (a == "--delay-ms")
            delayMs = number(argv[i + 1], "delay");
    }
    if (listenPort <= 0 || targetPort <= 0 || delayMs < 0) {
        std::fprintf(stderr, "usage: delay_proxy --listen PORT --target PORT --delay-ms D\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in address = loopback(listenPort);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::perror("delay_proxy: listen");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const std::chrono::microseconds delay(static_cast<long>(delayMs) * 1000);
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::thread(serve, client, targetPort, delay).detach();
    }
}
