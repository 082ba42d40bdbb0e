/*
 * Before any client call: makes new files group-writable when the executable's directory is
 * set-group-id, and sets the local engine root, passing whether that root exists.
 */
#include "ProcessSetup.h"

#include "firebird/LocalEngine.h"
#include "os/Os.h"

void prepareProcess() {
    if (os::isSetGroupIdDirectory(os::executableDirectory()))
        os::letGroupWriteNewFiles();
    firebird::useLocalEngineRoot(firebird::kInstalledEngineRoot,
                                 os::directoryExists(firebird::kInstalledEngineRoot));
}
