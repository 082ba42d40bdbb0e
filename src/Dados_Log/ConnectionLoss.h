#pragma once

#include <functional>

namespace firebird {
class SqlConnection;
}  // namespace firebird

// The search's reconnect policy: a connection lost earlier is made again
// before the work, with the settings read afresh; one lost during the work is
// abandoned, so the next search makes it again. Errors go on to the caller.
void withLiveConnection(firebird::SqlConnection& connection, const std::function<void()>& work);
