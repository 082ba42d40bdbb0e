/*
 * Connects to the log database and writes entries through a BulkWriter over the insert form, with
 * small queries beside it. logConnection builds the parameters from system.ini. A LogWriter
 * attaches once, and each of its queries runs in its own transaction, apart from the bulk
 * insert's.
 */
#include "LogWriter.h"

#include "Dados_Log/Dados_Log.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "ini/IniFile.h"

#include <cstdio>

namespace logwriter {

firebird::ConnectionParams logConnection() {
    const ini::IniFile settings(TdmLog::camIniUsr() + "system.ini");
    firebird::ConnectionParams p;
    p.database = composeDatabasePath(settings.readString("SYSTEM", "Servidor"),
                                     settings.readString("SYSTEM", "Caminho"));
    // The account, role and dialect of the viewer's connection; no character
    // set, so the bytes reach the columns unchanged.
    p.user = "SYSDBA";
    p.password = "pelicanos";
    p.role = "RoleName";
    p.dialect = 3;
    return p;
}

// attachment_ is declared before bulk_, so it is attached before the BulkWriter prepares on it;
// swapping the two members in the header would break this.
LogWriter::LogWriter(const firebird::ConnectionParams& params, std::size_t commitEvery)
    : attachment_(firebird::Attachment::attach(params)),
      bulk_(attachment_, kInsertText, commitEvery) {}

void LogWriter::write(const LogEntry& entry) {
    auto& st = bulk_.statement();
    st.setString("USUARIO", entry.usuario);
    st.setString("ACAO", entry.acao);
    // An absent tabela is sent as a null rather than as an empty string.
    if (entry.tabela)
        st.setString("TABELA", *entry.tabela);
    else
        st.setNull("TABELA");
    st.setText("LOG", entry.log);
    bulk_.execute();
}

template <typename Row>
void LogWriter::query(const std::string& sql, Row row) {
    firebird::Transaction tr = firebird::Transaction::start(attachment_);
    {
        firebird::Statement st = firebird::Statement::prepare(attachment_, tr, sql);
        st.execute();
        while (st.fetch())
            row(st);
    }
    tr.commit();
}

std::int64_t LogWriter::countEntries() {
    std::int64_t count = 0;
    query("SELECT COUNT(*) FROM LOG",
          [&](const firebird::Statement& st) { count = st.integerValue(0); });
    return count;
}

double LogWriter::highestId() {
    double id = 0;
    // MAX over an empty table is null, which leaves id at 0.
    query("SELECT MAX(ID) FROM LOG", [&](const firebird::Statement& st) {
        if (!st.isNull(0))
            id = st.doubleValue(0);
    });
    return id;
}

std::vector<double> LogWriter::idsAbove(double id) {
    char sql[80];
    // %.17g prints the double with enough digits to read back the same value.
    std::snprintf(sql, sizeof sql, "SELECT ID FROM LOG WHERE ID > %.17g ORDER BY ID", id);
    std::vector<double> ids;
    query(sql, [&](const firebird::Statement& st) { ids.push_back(st.doubleValue(0)); });
    return ids;
}

ISC_DATE LogWriter::today() {
    ISC_DATE date = 0;
    query("SELECT CURRENT_DATE FROM RDB$DATABASE",
          [&](const firebird::Statement& st) { date = st.dateValue(0); });
    return date;
}

}  // namespace logwriter
