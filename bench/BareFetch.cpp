/*
 * Measures what a query's fetch costs through the client library alone. `bareFetch` runs the
 * statement as given and, unless told not to, reads every non-null blob column of every row.
 * `inlineFetch` first prepares the statement only to get its columns, asks
 * `dataset::inlineTextQuery` for a statement that also brings texts inline, and reads a blob only
 * where its inline copy is null. Both run in one transaction that is committed after the
 * statement's block ends, and both return rows, text bytes and blobs read in a `Fetched`.
 */
#include "BareFetch.h"

#include "dataset/fetch/InlineTexts.h"

#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// Lists the indices of the columns the prepared statement reports as Blob, in column order. When
// the list is empty, `bareFetch` counts rows and reads no text.
std::vector<int> textBlobColumns(const firebird::Statement& st) {
    std::vector<int> out;
    const auto& columns = st.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].type == firebird::ColumnType::Blob)
            out.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace

Fetched bareFetch(firebird::Attachment& db, const std::string& sql, Blobs blobs) {
    firebird::Transaction tr = firebird::Transaction::start(db);
    Fetched out;
    {
        // The statement is declared inside the block so that it is destroyed before `tr.commit()`
        // below.
        firebird::Statement st = firebird::Statement::prepare(db, tr, sql);
        const std::vector<int> blobColumns = textBlobColumns(st);
        // One buffer serves every blob. It is cleared before each read so that its size counts
        // only that blob.
        std::string text;
        st.execute();
        while (st.fetch()) {
            ++out.rows;
            // With `Blobs::NotRead` only rows are counted, and `textBytes` and `blobsRead` stay 0.
            if (blobs == Blobs::NotRead)
                continue;
            for (int c : blobColumns) {
                if (st.isNull(c))
                    continue;
                text.clear();
                st.readBlob(c, text);
                out.textBytes += text.size();
                ++out.blobsRead;
            }
        }
    }
    tr.commit();
    return out;
}

Fetched inlineFetch(firebird::Attachment& db, const std::string& sql, std::size_t limit) {
    firebird::Transaction tr = firebird::Transaction::start(db);
    Fetched out;
    {
        // This first prepare only learns the column list. The temporary statement ends with this
        // statement.
        const std::vector<firebird::ColumnInfo> columns =
            firebird::Statement::prepare(db, tr, sql).columns();
        // Column c of the rewritten query is the blob, and `inlineColumn[c]` is the column holding
        // its text inline, or is below 0 when there is none.
        const auto query = dataset::inlineTextQuery(sql, columns, limit);
        if (!query)
            throw std::runtime_error("the statement cannot bring its texts inline");
        firebird::Statement st = firebird::Statement::prepare(db, tr, query->sql);
        std::string text;
        st.execute();
        while (st.fetch()) {
            ++out.rows;
            for (std::size_t c = 0; c < query->inlineColumn.size(); ++c) {
                const int in = query->inlineColumn[c];
                const int blob = static_cast<int>(c);
                if (in < 0 || st.isNull(blob))
                    continue;
                // A non-null inline text is counted as it is, with no blob read. So `blobsRead`
                // counts only the rows whose inline copy came back null.
                if (!st.isNull(in)) {
                    out.textBytes += st.textValue(in).size();
                    continue;
                }
                text.clear();
                st.readBlob(blob, text);
                out.textBytes += text.size();
                ++out.blobsRead;
            }
        }
    }
    tr.commit();
    return out;
}

}  // namespace bench
