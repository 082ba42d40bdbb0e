#include "NewEntriesReader.h"

#include "dataset/StatementRow.h"
#include "firebird/DatabaseError.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <optional>

namespace {

// A server that takes the connection and never answers holds the read this
// long at most, and with it the window's closing, which waits for the read.
// A working link, even a slow one, answers within a few round trips.
constexpr int kConnectTimeoutSeconds = 10;

}  // namespace

void NewEntriesReader::abandon() noexcept {
    closing_ = true;
    cancel_.abandon();
}

dataset::RowStore NewEntriesReader::read(const std::string& sql,
                                         const std::vector<dataset::FieldDef>& fields,
                                         const std::vector<std::string>& params) {
    cancel_.reset();
    if (closing_)
        cancel_.abandon();
    cancel_.check();
    serverLost_ = false;
    if (!attachment_.attached()) {
        try {
            firebird::ConnectionParams params = params_;
            params.connectTimeout = kConnectTimeoutSeconds;
            attachment_ = firebird::Attachment::attach(params);
        } catch (const firebird::DatabaseError&) {
            serverLost_ = true;
            throw;
        }
    }
    isc_db_handle* db = attachment_.handle();
    cancel_.add(db);
    // Outside the try: released only after a lost connection was abandoned,
    // so their release cannot wait on a server that stopped reading.
    std::optional<firebird::Transaction> transaction;
    std::optional<firebird::Statement> statement;
    try {
        transaction.emplace(firebird::Transaction::start(attachment_));
        statement.emplace(firebird::Statement::prepare(attachment_, *transaction, sql));
        dataset::RowStore rows(fields);
        std::vector<std::string> blobs;
        statement->execute(params);
        while (statement->fetch()) {
            cancel_.check();
            dataset::appendCurrentRow(*statement, rows, blobs);
        }
        statement.reset();
        transaction->commit();
        cancel_.remove(db);
        return rows;
    } catch (...) {
        cancel_.abandonIfLost(std::current_exception());
        serverLost_ = cancel_.lost() != nullptr;
        const bool gone = serverLost_ || closing_;
        statement.reset();
        transaction.reset();
        cancel_.remove(db);
        if (gone) {
            // A connection the server ended is of no more use: the next read
            // attaches again.
            attachment_.abandon();
            attachment_ = {};
        }
        throw;
    }
}
