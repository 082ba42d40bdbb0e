#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// What to run and where its output goes.
struct Command {
    // The program (a path, or a name looked up on PATH) and its arguments.
    std::vector<std::string> args{};
    // Files for its standard output and error output, made anew; empty: this process's own.
    std::string out{};
    std::string err{};
    // Its whole environment, NAME=VALUE each; none: this process's.
    std::optional<std::vector<std::string>> environment{};
    // Killed when the thread that started it ends, also when that thread dies:
    // a server or a worker left behind by a test that crashed would hold its
    // port and files. A program that cannot be run then ends with code 127
    // instead of the constructor throwing.
    bool endsWithStarter = false;
};

// A child process, the one way the tests and the benchmarks start programs.
// Move-only; one still running when the object goes is killed and waited for.
class Process {
  public:
    // Throws std::runtime_error when the program cannot be started.
    explicit Process(const Command& command);
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const noexcept { return pid_; }
    bool running();
    // Its exit code, or 128 + the signal that ended it; waits as long as it runs.
    int wait();
    // The same, or nothing when it still runs after `limit`.
    std::optional<int> waitFor(std::chrono::milliseconds limit);
    // Sends `signal`, waits up to `grace` for the end, then kills it; returns
    // as wait() does. Nothing happens to a process that has already ended.
    int stop(int signal, std::chrono::milliseconds grace = std::chrono::seconds(10));

  private:
    // Reaps the child if it has ended; with `block`, waits for it.
    bool reap(bool block);

    pid_t pid_ = -1;
    int status_ = -1;  // as wait() returns it, once the child is reaped
};

}  // namespace testsupport
