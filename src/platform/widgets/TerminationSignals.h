#pragma once

#include <QObject>

class QSocketNotifier;

namespace widgets {

// SIGTERM and SIGINT (the session's end, kill, Ctrl+C) end the program as
// closing its window does: every event loop is left, so the windows close and
// the database is let go of cleanly. Without this the client library takes
// these signals for a shutdown of its own connections alone, and the program
// stays, its window on a connection that is gone.
class TerminationSignals : public QObject {
  public:
    // One per program. Its handler is put back after each connection, where
    // the client library takes the signals (firebird::reclaimSignals).
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The signal that asked the program to end; 0 while none has.
    int received() const noexcept { return received_; }
    // The exit status of a program ended by that signal, as the shell gives it.
    int exitStatus() const noexcept { return 128 + received_; }

  private:
    void take();

    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

}  // namespace widgets
