/*
 * Checks how the engine root for a local server is picked and applied. In the cases shown,
 * chooseEngineRoot yields a root only when FIREBIRD is unset and the packaged root is installed.
 * useLocalEngineRoot writes FIREBIRD and FIREBIRD_LOCK only in that case. SavedVariable restores
 * both variables after the test.
 */
#include "firebird/LocalEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Case {
    const char* what;
    std::optional<std::string> firebird;
    std::optional<std::string> lock;
    bool installed;
    std::optional<firebird::EngineRoot> expected;
};

TEST(LocalEngine, TheRootABlankServerUses) {
    const std::string pkg = "/var/lib/tracora/engine";
    // The lock directory defaults to the root plus "/lock" unless FIREBIRD_LOCK already names one.
    // Any FIREBIRD value, with or without a lock directory, means no root is chosen.
    const Case cases[] = {
        {"installed root, nothing set", {}, {}, true, firebird::EngineRoot{pkg, pkg + "/lock"}},
        {"installed root, an explicit lock directory kept",
         {},
         "/run/lk",
         true,
         firebird::EngineRoot{pkg, "/run/lk"}},
        {"FIREBIRD set: the caller's root wins", "/demo/fbroot", "/demo/fbroot/lock", true, {}},
        {"FIREBIRD set without a lock directory", "/demo/fbroot", {}, true, {}},
        {"no installed root: Firebird's own default", {}, {}, false, {}},
    };
    for (const auto& c : cases) {
        const auto chosen = firebird::chooseEngineRoot(c.firebird, c.lock, pkg, c.installed);
        ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << c.what;
        if (chosen) {
            EXPECT_EQ(chosen->root, c.expected->root) << c.what;
            EXPECT_EQ(chosen->lock, c.expected->lock) << c.what;
        }
    }
}

// The client library reads these once: the test puts back what it found.
class SavedVariable {
  public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* v = std::getenv(name))
            value_ = v;
    }
    // Puts back the value found at construction, or removes the variable if it was absent then.
    ~SavedVariable() {
        if (value_)
            ::setenv(name_, value_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(LocalEngine, AppliedToTheEnvironmentOnlyWhenChosen) {
    const SavedVariable root("FIREBIRD"), lock("FIREBIRD_LOCK");
    ::setenv("FIREBIRD", "/somewhere/else", 1);
    ::unsetenv("FIREBIRD_LOCK");
    // With FIREBIRD already set, neither variable is touched, so FIREBIRD_LOCK stays unset.
    firebird::useLocalEngineRoot("/tmp", true);
    EXPECT_STREQ(std::getenv("FIREBIRD"), "/somewhere/else");
    EXPECT_EQ(std::getenv("FIREBIRD_LOCK"), nullptr);
    ::unsetenv("FIREBIRD");
    firebird::useLocalEngineRoot("/tmp", true);
    EXPECT_STREQ(std::getenv("FIREBIRD"), "/tmp");
    EXPECT_STREQ(std::getenv("FIREBIRD_LOCK"), "/tmp/lock");
    ::unsetenv("FIREBIRD");
    ::unsetenv("FIREBIRD_LOCK");
    // With no installed root, nothing is written.
    firebird::useLocalEngineRoot("/no/such/root", false);
    EXPECT_EQ(std::getenv("FIREBIRD"), nullptr);
}

}  // namespace
