#pragma once

namespace firebird {

// The client library takes SIGTERM and SIGINT at a program's first
// connection, even one refused, for a shutdown of its own connections that
// leaves the program running without them; a program that ends meanwhile
// races that shutdown inside the library. A program that ends itself on these
// signals names its handler here, and each call that may connect puts it back
// after the library (reclaimSignals). None: both end the program again,
// as by default.
void keepSignalHandler(void (*handler)(int)) noexcept;
void reclaimSignals() noexcept;

}  // namespace firebird
