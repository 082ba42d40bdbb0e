#include "TerminationSignals.h"

#include "Application.h"
#include "InputBlocker.h"

#include "firebird/ClientSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace widgets {

namespace {

// The handler may only write: the signal is taken on the window's thread.
int pipeEnds[2] = {-1, -1};

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (pipeEnds[0] >= 0)
        throw std::logic_error("the termination signals are taken already");
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { take(); });
    // Put back after each connection, where the client library takes them.
    firebird::keepSignalHandler(onSignal);
}

TerminationSignals::~TerminationSignals() {
    firebird::keepSignalHandler(nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::take() {
    unsigned char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1) {
        if (received_ == 0)
            received_ = number;
    }
    if (received_ == 0)
        return;
    // A start-up still under way ends at its next step; a running program
    // leaves every event loop, its dialogs' too, and the long work under way
    // gives up as on Esc.
    if (auto* app = Application::instance())
        app->terminate();
    QCoreApplication::exit(exitStatus());
    InputBlocker::escapeAll();
}

}  // namespace widgets
