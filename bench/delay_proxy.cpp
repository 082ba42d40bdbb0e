// A TCP proxy on loopback that holds every byte for a fixed time in each
// direction before passing it on: a link with latency for the benchmarks,
// since this kernel has no netem. The round trip grows by twice the delay.
//
//   delay_proxy --listen PORT --target PORT --delay-ms D
//
// It listens on 127.0.0.1:PORT and forwards to 127.0.0.1:TARGET, nowhere
// else. Prints "ready" once it accepts. The link is the tests' TcpForwarder.

#include "TcpForwarder.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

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
    try {
        const testsupport::TcpForwarder link(targetPort, std::chrono::milliseconds(delayMs),
                                             listenPort);
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "delay_proxy: %s\n", e.what());
        return 1;
    }
}
