/*
 * Manages a Firebird server process of the test's own. The constructor makes a temporary root with
 * the project's script and appends a free loopback port to its configuration. start launches the
 * binary with a filtered environment and polls until an administrator connection succeeds; stop,
 * kill, freeze and thaw signal the running process. running() tests whether process_ is set, so
 * each path that ends the process resets it.
 */
#include "PrivateServer.h"

#include "TcpForwarder.h"
#include "TestServer.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* kServerBinary = "/usr/sbin/firebird";

// True once an administrator connection to host succeeds; any exception counts as not answering
// yet.
bool answers(const std::string& host) {
    try {
        administrator(host);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

PrivateServer::PrivateServer() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tracora-fbserver-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the new directory's path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    Process script(
        {.args = {"sh", std::string(TRACORA_SOURCE_DIR) + "/scripts/embedded-root.sh", root_},
         .out = "/dev/null"});
    if (script.waitFor(std::chrono::minutes(1)) != 0)
        throw std::runtime_error("could not make a Firebird root in " + root_);
    port_ = freeLoopbackPort();
    std::ofstream conf(root_ + "/firebird.conf", std::ios::app);
    conf << "RemoteServicePort = " << port_ << "\nRemoteBindAddress = 127.0.0.1\n";
}

PrivateServer::~PrivateServer() {
    if (running())
        kill();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

std::string PrivateServer::host() const {
    return "localhost/" + std::to_string(port_);
}

void PrivateServer::start() {
    if (running())
        return;
    Command command{.args = {kServerBinary},
                    .out = "/dev/null",
                    .err = "/dev/null",
                    .environment = std::vector<std::string>{},
                    .endsWithStarter = true};
    // Drops every inherited variable starting with FIREBIRD or ISC_, so the server sees only the
    // root and lock directory set below.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (v.rfind("FIREBIRD", 0) != 0 && v.rfind("ISC_", 0) != 0)
            command.environment->emplace_back(v);
    }
    command.environment->push_back("FIREBIRD=" + root_);
    command.environment->push_back("FIREBIRD_LOCK=" + root_ + "/lock");
    process_.emplace(command);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 50 ms for up to 20 s; a process that exits first throws at once instead of
    // waiting out the deadline.
    while (!answers(host())) {
        if (!process_->running()) {
            process_.reset();
            throw std::runtime_error("the private Firebird server ended at its start");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            throw std::runtime_error("the private Firebird server does not answer on " + host());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void PrivateServer::stop() {
    end(SIGTERM);
}

void PrivateServer::kill() {
    end(SIGKILL);
}

void PrivateServer::freeze() {
    if (running())
        ::kill(process_->pid(), SIGSTOP);
}

void PrivateServer::thaw() {
    if (running())
        ::kill(process_->pid(), SIGCONT);
}

void PrivateServer::end(int signal) {
    if (!running())
        return;
    process_->stop(signal);
    process_.reset();
}

}  // namespace testsupport
