/*
 * Starts one child program with posix_spawnp and owns it until it has been reaped. The constructor
 * builds argv and envp, and can prefix setpriv so that the child gets a parent-death signal. It
 * sends standard output and error to files when asked and closes every other descriptor in the
 * child. pid_ holds the child and status_ holds its end once known. reap() is the one place that
 * calls waitpid; running(), wait(), waitFor(), stop() and the destructor all go through it. Moves
 * hand over both fields and leave the source empty.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace testsupport {

namespace {

// util-linux's setpriv (an essential package) sets the parent-death signal
// and then runs the program in the same process: posix_spawn cannot set it.
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The pointers point into each string's own buffer, so `strings` must outlive them and must not
// change size meanwhile; the trailing null ends the array as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int statusCode(int status) {
    // A normal exit gives its code, and a death by signal gives 128 plus the signal number: exit 3
    // gives 3, SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

Process::Process(const Command& command) {
    if (command.args.empty())
        throw std::runtime_error("no program to start");
    std::vector<std::string> args;
    // The child then runs as `setpriv --pdeathsig KILL -- prog args...`. setpriv itself is what
    // gets spawned, so a missing program shows up later as an exit code rather than as a spawn
    // error.
    if (command.endsWithStarter)
        args = {kSetpriv, "--pdeathsig", "KILL", "--"};
    args.insert(args.end(), command.args.begin(), command.args.end());
    std::vector<std::string> environment = command.environment.value_or(std::vector<std::string>{});
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (!command.out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, command.out.c_str(), flags, 0644);
    if (!command.err.empty())
        posix_spawn_file_actions_addopen(&actions, 2, command.err.c_str(), flags, 0644);
    // The child gets none of this process's sockets and files: a connection
    // a test cuts must not stay open in a server it started.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The PATH lookup applies to argv[0], which is the setpriv path when a starter is used.
    // Without a given environment the child inherits `environ`.
    const int rc = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(),
                                  command.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno, which is why strerror takes
    // rc.
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + command.args[0] + ": " + std::strerror(rc));
    }
}

Process::~Process() {
    // Only a child not yet reaped is signalled; once reaped, its pid may belong to another
    // process.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // Moving the current child into `gone` makes its destructor kill and reap that child
        // before this object takes over the other's.
        Process gone(std::move(*this));
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, -1);
    }
    return *this;
}

// Returns true once the status is known, and caches it so that later calls never wait again. It
// returns false with no child, while the child still runs (WNOHANG gives 0), or when waitpid fails
// for a reason other than EINTR.
bool Process::reap(bool block) {
    if (status_ >= 0)
        return true;
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_)
        return false;
    status_ = statusCode(status);
    return true;
}

bool Process::running() {
    return pid_ > 0 && !reap(false);
}

int Process::wait() {
    reap(true);
    return status_;
}

std::optional<int> Process::waitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 5 ms. A zero limit checks once, and an empty or moved-from object gives nullopt
    // at once.
    while (!reap(false)) {
        if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

// An ended process returns its cached status with no signal sent. Otherwise the signal is sent,
// and SIGKILL plus a blocking wait follow only if the grace runs out.
int Process::stop(int signal, std::chrono::milliseconds grace) {
    if (!running())
        return status_;
    ::kill(pid_, signal);
    if (const auto code = waitFor(grace))
        return *code;
    ::kill(pid_, SIGKILL);
    return wait();
}

}  // namespace testsupport
