/*
 * Keeps a program's SIGTERM and SIGINT handler and installs it again after the client library has
 * taken those signals.
 */
#include "ClientSignals.h"

#include <signal.h>

#include <atomic>

namespace firebird {

namespace {

std::atomic<void (*)(int)> kept{nullptr};

void handleSignals(void (*handler)(int)) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

}  // namespace

void keepSignalHandler(void (*handler)(int)) noexcept {
    kept = handler;
    handleSignals(handler != nullptr ? handler : SIG_DFL);
}

void reclaimSignals() noexcept {
    // When no handler was kept, nothing is installed.
    if (void (*handler)(int) = kept)
        handleSignals(handler);
}

}  // namespace firebird
