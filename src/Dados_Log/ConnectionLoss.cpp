/*
 * Opens the connection, then runs the work. A database error reporting a lost connection abandons
 * the connection before it is rethrown.
 */
#include "ConnectionLoss.h"

#include "firebird/DatabaseError.h"
#include "firebird/SqlConnection.h"

void withLiveConnection(firebird::SqlConnection& connection, const std::function<void()>& work) {
    connection.setConnected(true);
    try {
        work();
    } catch (const firebird::DatabaseError& e) {
        if (e.connectionLost())
            connection.abandon();
        throw;
    }
}
