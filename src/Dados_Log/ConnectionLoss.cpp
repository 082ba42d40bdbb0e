#include "ConnectionLoss.h"

#include "firebird/DatabaseError.h"
#include "firebird/SqlConnection.h"

#include <ibase.h>

bool connectionLost(const firebird::DatabaseError& e) {
    switch (e.engineCode()) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_shutdown:
        case isc_att_shutdown:
        case isc_conn_lost:
            return true;
        default:
            return false;
    }
}

void withLiveConnection(firebird::SqlConnection& connection, const std::function<void()>& work) {
    connection.setConnected(true);
    try {
        work();
    } catch (const firebird::DatabaseError& e) {
        if (connectionLost(e))
            connection.close();
        throw;
    }
}
