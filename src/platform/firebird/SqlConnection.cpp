/*
 * Turns a parameter list into connection and transaction settings, and opens, closes and runs
 * statements on the attachment it owns. setConnected calls beforeConnect before the parameters are
 * read, so any rewrites it makes take effect on that connect.
 */
#include "SqlConnection.h"

#include "DatabaseError.h"
#include "Statement.h"

#include "text/AsciiCase.h"

namespace firebird {

ConnectionParams SqlConnection::connectionParams() const {
    ConnectionParams p;
    p.database = params_.value("Database");
    p.user = params_.value("User_Name");
    p.password = params_.value("Password");
    p.role = params_.value("RoleName");
    // dbExpress-style connections name it ServerCharSet, IBX-style ones lc_ctype.
    p.charset = params_.find("ServerCharSet").value_or(params_.value("lc_ctype"));
    const std::string dialect = params_.value("SQLDialect");
    // A missing dialect means 3; a non-numeric one makes stoi throw.
    p.dialect = dialect.empty() ? 3 : std::stoi(dialect);
    return p;
}

TransactionOptions SqlConnection::transactionOptions() const {
    if (defaultTransaction)
        return *defaultTransaction;
    TransactionOptions options;
    std::optional<std::string> isolation = params_.find("IsolationLevel");
    if (!isolation) {
        // Without IsolationLevel, the first line whose key ends in " TRANSISOLATION", in any case,
        // supplies the value, as in "Driver TransIsolation=RepeatableRead".
        for (const auto& line : params_.lines()) {
            const auto eq = line.find('=');
            if (eq != std::string::npos &&
                text::asciiUpper(line.substr(0, eq)).ends_with(" TRANSISOLATION")) {
                isolation = line.substr(eq + 1);
                break;
            }
        }
    }
    const std::string iso = text::asciiUpper(isolation.value_or("readcommitted"));
    // Any other value, ReadCommitted included, keeps the isolation that TransactionOptions starts
    // with.
    if (iso == "REPEATABLEREAD" || iso == "SNAPSHOT") {
        options.isolation = TransactionOptions::Isolation::Concurrency;
    }
    // Only the text false, in any case, turns waiting off; a missing entry or any other text
    // waits.
    options.wait =
        !text::equalsIgnoringAsciiCase(params_.find("WaitOnLocks").value_or("true"), "false");
    return options;
}

void SqlConnection::setConnected(bool value) {
    if (!value) {
        close();
        return;
    }
    if (connected())
        return;
    if (beforeConnect)
        beforeConnect();
    attachment_ = Attachment::attach(connectionParams());
}

void SqlConnection::close() noexcept {
    try {
        attachment_.detach();
    } catch (const DatabaseError&) {
        // The server is gone; there is nothing left to release on its side.
    }
}

void SqlConnection::abandon() noexcept {
    attachment_.abandon();
    close();
}

void SqlConnection::execute(std::string_view sql) {
    Transaction tr = Transaction::start(attachment_, transactionOptions());
    Statement st = Statement::prepare(attachment_, tr, sql);
    st.execute();
    // The statement must be released before its transaction ends.
    st = Statement();
    tr.commit();
}

}  // namespace firebird
