#pragma once

#include <functional>

namespace firebird {
class DatabaseError;
class SqlConnection;
}  // namespace firebird

// Errors after which the attachment is of no more use: the network or the
// server went away.
bool connectionLost(const firebird::DatabaseError& e);

// The search's reconnect policy: a connection lost earlier is made again
// before the work, with the settings read afresh; one lost during the work is
// closed, so the next search makes it again. Errors go on to the caller.
void withLiveConnection(firebird::SqlConnection& connection, const std::function<void()>& work);
