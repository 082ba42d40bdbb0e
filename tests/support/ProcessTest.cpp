/*
 * Checks Process against real programs, mostly `sh -c` scripts and `sleep`. The tests cover exit
 * codes and signals, output redirection with a replaced environment, start failures, descriptor
 * closing, bounded waiting, the kill on destruction, escalation in stop() and the parent-death
 * signal. Each test starts its own child and reads the outcome back through wait(), files, or
 * /proc.
 */
#include "Process.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::Command;
using testsupport::Process;

Command shell(const std::string& script) {
    return Command{.args = {"sh", "-c", script}};
}

TEST(Process, ReportsTheExitCodeOrTheSignalThatEndedIt) {
    struct Case {
        const char* script;
        int code;
    };
    // `$$` is the shell itself, so the last two scripts end it by signal, and the expected codes
    // are 128 plus the signal number.
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -TERM $$", 128 + 15},
                          Case{"kill -KILL $$", 128 + 9}}) {
        Process p(shell(c.script));
        EXPECT_EQ(p.wait(), c.code) << c.script;
        EXPECT_FALSE(p.running());
        // A second wait() must return the cached status, since the child has already been reaped.
        EXPECT_EQ(p.wait(), c.code) << "asked again";
    }
}

TEST(Process, WritesItsOutputsToTheirFilesAndGetsTheEnvironmentGiven) {
    testsupport::TempDir dir;
    // The old content is longer than the new, so leftover bytes would show if the file were not
    // truncated.
    testsupport::writeFile(dir.file("out"), "old text, longer than the new one\n");
    // The environment given replaces the whole of it, so HOME is unset and the output is expected
    // to be "out 1:".
    Command c = shell("echo \"out $TRACORA_ONE:$HOME\"; echo err >&2");
    c.out = dir.file("out");
    c.err = dir.file("err");
    c.environment = std::vector<std::string>{"TRACORA_ONE=1"};
    EXPECT_EQ(Process(c).wait(), 0);
    EXPECT_EQ(testsupport::readFile(dir.file("out")), "out 1:\n");
    EXPECT_EQ(testsupport::readFile(dir.file("err")), "err\n");
}

TEST(Process, AProgramThatCannotBeStartedThrows) {
    EXPECT_THROW(Process(Command{.args = {"/nonexistent/tracora-no-such-program"}}),
                 std::runtime_error);
    // An empty argument list throws before anything is spawned.
    EXPECT_THROW(Process(Command{}), std::runtime_error);
}

TEST(Process, InheritsNoFileOrSocketOfThisProcess) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("kept"), "");
    // Without O_CLOEXEC the descriptor would survive exec, so only the closefrom action keeps it
    // out of the child.
    const int kept = ::open(dir.file("kept").c_str(), O_RDONLY);  // without close-on-exec
    ASSERT_GE(kept, 3);
    Process p(Command{.args = {"sleep", "30"}});
    for (const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(p.pid()) + "/fd")) {
        std::error_code ec;
        // The error code is ignored, since an entry can vanish between listing and reading.
        EXPECT_NE(std::filesystem::read_symlink(e.path(), ec), dir.file("kept"))
            << "as its file " << e.path().filename();
    }
    ::close(kept);
}

TEST(Process, WaitingIsBoundedAndAProcessLeftRunningIsKilled) {
    pid_t pid = 0;
    {
        Process p(Command{.args = {"sleep", "30"}});
        pid = p.pid();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(p.waitFor(50ms), std::nullopt);
        // Ensures that waitFor really waited the whole limit rather than giving up early.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
        EXPECT_TRUE(p.running());
    }
    // Signal 0 still reaches a zombie, so ESRCH shows that the child was both killed and reaped.
    EXPECT_EQ(::kill(pid, 0), -1) << "killed and reaped when the object went";
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, StopSendsTheSignalThenKillsAfterTheGrace) {
    Process polite(Command{.args = {"sleep", "30"}});
    EXPECT_EQ(polite.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_EQ(polite.stop(SIGTERM), 128 + SIGTERM) << "an ended process is left as it is";

    testsupport::TempDir dir;
    Command c = shell("trap '' TERM; echo deaf; while :; do :; done");
    c.out = dir.file("out");
    Process deaf(c);
    // Waits, for up to 1000 × 5 ms = 5 s, until "deaf" is written, so that the trap is in place
    // before SIGTERM is sent.
    for (int i = 0; i < 1000 && testsupport::readFile(c.out).empty(); ++i)
        std::this_thread::sleep_for(5ms);
    // TERM is ignored, so only the SIGKILL sent after the 200 ms grace ends the shell.
    EXPECT_EQ(deaf.stop(SIGTERM, 200ms), 128 + SIGKILL);
}

TEST(Process, OneThatEndsWithItsStarterIsKilledWhenTheStartingThreadEnds) {
    std::optional<Process> p;
    // The process is started on a thread that then ends. The parent-death signal set by setpriv
    // belongs to that thread, so the child is expected to die with SIGKILL after join().
    std::thread([&] {
        p.emplace(Command{.args = {"sleep", "30"}, .endsWithStarter = true});
        // Until the program runs, the death signal may not be set yet.
        const std::string exe = "/proc/" + std::to_string(p->pid()) + "/exe";
        // The exe link names sleep only once setpriv has set the signal and exec'd the program.
        for (int i = 0; i < 1000 && std::filesystem::read_symlink(exe).filename() != "sleep"; ++i)
            std::this_thread::sleep_for(5ms);
    }).join();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->waitFor(10s), 128 + SIGKILL);
}

}  // namespace
