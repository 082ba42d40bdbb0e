#include "widgets/InputBlocker.h"
#include "widgets/TerminationSignals.h"

#include "TestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// In a process of its own: the signal raised after a connection is made and
// while a long work waits, then the status the event loop ended with, or 1
// with the fault on stderr.
int statusAfter(int signal) {
    const widgets::TerminationSignals ends;
    testsupport::TestDatabase db;
    firebird::Attachment connection = db.attachAsSysdba();
    bool escaped = false;
    const widgets::InputBlocker blocker([&] { escaped = true; });
    std::raise(signal);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&] { loop.exit(-1); });
    const int status = loop.exec();
    if (status == -1) {
        std::fputs("the signal did not end the event loop\n", stderr);
        return 1;
    }
    if (!escaped) {
        std::fputs("the long work was not asked to give up\n", stderr);
        return 1;
    }
    try {
        connection.roundTrip();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the connection was shut down under the program: %s\n", e.what());
        return 1;
    }
    return status;
}

TEST(TerminationSignals, EndTheProgramAsItsWindowWouldWithItsConnectionsWhole) {
    REQUIRE_TEST_SERVER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 143}, {SIGINT, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        EXPECT_EXIT(std::exit(statusAfter(c.signal)), ::testing::ExitedWithCode(c.status), "");
    }
}

}  // namespace
