/*
 * Picks the local engine's root and lock directory and writes them into this process's
 * environment.
 */
#include "LocalEngine.h"

#include <cstdlib>

namespace firebird {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<EngineRoot> chooseEngineRoot(const std::optional<std::string>& firebirdVariable,
                                           const std::optional<std::string>& lockVariable,
                                           const std::string& installedRoot,
                                           bool installedRootExists) {
    // A FIREBIRD variable that is already set, or an installed root that does not exist, leaves
    // the environment alone.
    if (firebirdVariable || !installedRootExists)
        return std::nullopt;
    // The lock files must be the ones every operator's process shares.
    return EngineRoot{installedRoot, lockVariable ? *lockVariable : installedRoot + "/lock"};
}

void useLocalEngineRoot(const std::string& installedRoot, bool installedRootExists) {
    const auto choice = chooseEngineRoot(variable("FIREBIRD"), variable("FIREBIRD_LOCK"),
                                         installedRoot, installedRootExists);
    if (!choice)
        return;
    ::setenv("FIREBIRD", choice->root.c_str(), 1);
    ::setenv("FIREBIRD_LOCK", choice->lock.c_str(), 1);
}

}  // namespace firebird
