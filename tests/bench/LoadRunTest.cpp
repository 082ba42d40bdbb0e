#include "Process.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

// The load benchmark run briefly on a small log of the test server: two
// writers and two operators for a few seconds. Only the run's own checks
// count here (every entry once, IDs in commit order, every search complete),
// never a time: the machine may be busy with other tests.
namespace {

using namespace std::chrono_literals;
using ::testing::ContainsRegex;

// Runs a program to its end within `limit`; its output and errors go to `log`.
int run(const std::vector<std::string>& args, const std::string& log,
        std::chrono::milliseconds limit) {
    testsupport::Process p(
        {.args = args, .out = log, .err = log + ".err", .endsWithStarter = true});
    const auto code = p.waitFor(limit);
    if (!code)
        ADD_FAILURE() << args[0] << " " << args[1] << " had not ended after " << limit.count()
                      << " ms";
    return code.value_or(-1);
}

TEST(LoadRun, AShortRunKeepsEveryEntryOnceInCommitOrderAndEverySearchComplete) {
    REQUIRE_TEST_SERVER();
    testsupport::TempDir dir;
    const std::string folder = dir.path().substr(0, dir.path().size() - 1);
    testsupport::writeFile(dir.file("system.ini"),
                           "[SYSTEM]\r\nServidor=" + *testsupport::testServer() +
                               "\r\nCaminho=" + dir.path() + "\r\n");
    const std::string out = dir.file("out.txt");
    ASSERT_EQ(run({TRACORA_LOGWRITER, "--ini", folder, "provision"}, out, 1min), 0)
        << testsupport::readFile(out) << testsupport::readFile(out + ".err");
    // Enough users, tables and actions for every filter of the run.
    ASSERT_EQ(run({TRACORA_LOGWRITER, "--ini", folder, "synthetic", "2000"}, out, 1min), 0)
        << testsupport::readFile(out) << testsupport::readFile(out + ".err");

    const int code = run({TRACORA_LOAD, "run", "--dir", folder, "--writers", "2", "--operators",
                          "2", "--rate", "20", "--alone-seconds", "1", "--seconds", "3"},
                         out, 150s);
    const std::string table = testsupport::readFile(out);
    EXPECT_EQ(code, 0) << table << testsupport::readFile(out + ".err");
    // The checks ran over something.
    EXPECT_THAT(table, ContainsRegex("IDs in commit order +yes +[1-9][0-9]* entries checked"));
    EXPECT_THAT(table, ContainsRegex("committed before +yes +[1-9][0-9]* searches checked"));
}

}  // namespace
