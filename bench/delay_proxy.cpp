// A TCP proxy on loopback that holds every byte for a fixed time in each
// direction before passing it on: a link with latency for the benchmarks,
// since this kernel has no netem. The round trip grows by twice the delay.
//
//   delay_proxy --listen PORT --target PORT --delay-ms D [--trace FILE]
//
// It listens on 127.0.0.1:PORT and forwards to 127.0.0.1:TARGET, nowhere
// else. Prints "ready" once it accepts. The link is the tests' TcpForwarder.
// With --trace, each piece a client sends is written to FILE as it arrives,
// one line each: the steady clock's nanoseconds, the connection's number,
// the bytes and the piece's first word (the wire protocol's operation when
// the piece starts a packet).

#include "TcpForwarder.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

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
    std::string trace;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--listen")
            listenPort = number(argv[i + 1], "port");
        else if (a == "--target")
            targetPort = number(argv[i + 1], "port");
        else if (a == "--delay-ms")
            delayMs = number(argv[i + 1], "delay");
        else if (a == "--trace")
            trace = argv[i + 1];
    }
    if (listenPort <= 0 || targetPort <= 0 || delayMs < 0) {
        std::fprintf(stderr, "usage: delay_proxy --listen PORT --target PORT --delay-ms D [--trace FILE]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        testsupport::TcpForwarder link(targetPort, std::chrono::milliseconds(delayMs), listenPort);
        std::FILE* out = trace.empty() ? nullptr : std::fopen(trace.c_str(), "w");
        if (!trace.empty() && out == nullptr)
            throw std::runtime_error("cannot write " + trace);
        std::mutex mutex;
        if (out != nullptr) {
            link.watchRequests([&](int connection, std::string_view bytes) {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::uint32_t word = 0;
                for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
                    word = word << 8 | static_cast<unsigned char>(bytes[i]);
                const std::lock_guard lock(mutex);
                std::fprintf(out, "%lld %d %zu %u\n",
                             static_cast<long long>(
                                 std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                             connection, bytes.size(), word);
                std::fflush(out);
            });
        }
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "delay_proxy: %s\n", e.what());
        return 1;
    }
}
