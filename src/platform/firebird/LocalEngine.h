#pragma once

#include <optional>
#include <string>

namespace firebird {

// Where the local engine (a blank server) takes its configuration, security
// database and lock files from: Firebird's FIREBIRD and FIREBIRD_LOCK.
struct EngineRoot {
    std::string root;
    std::string lock;
};

// The installed package keeps a root of its own, shared by its group, so that
// the local engine works without a Firebird server's files and beside one.
inline constexpr const char* kInstalledEngineRoot = "/var/lib/tracora/engine";

// The root to set, or nothing to leave the environment as it is. A FIREBIRD
// already in the environment wins (the demo, the tests, an administrator's
// choice); otherwise the installed root when it is there; otherwise Firebird's
// own default. An explicit FIREBIRD_LOCK is kept with the installed root.
std::optional<EngineRoot> chooseEngineRoot(const std::optional<std::string>& firebirdVariable,
                                           const std::optional<std::string>& lockVariable,
                                           const std::string& installedRoot,
                                           bool installedRootExists);

// Applies the choice to this process's environment. Call it before the first
// call into the client library, which reads its root once.
void useLocalEngineRoot(const std::string& installedRoot, bool installedRootExists);

}  // namespace firebird
