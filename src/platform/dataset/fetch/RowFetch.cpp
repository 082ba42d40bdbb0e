#include "RowFetch.h"

#include "FetchCancel.h"
#include "InlineTexts.h"
#include "PackedTextFetch.h"
#include "RowHandover.h"
#include "dataset/StatementRow.h"

#include "firebird/DatabaseError.h"
#include "firebird/Statement.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace dataset {

namespace {

// Where the rewritten statement holds what the rows need besides the original
// columns.
struct Layout {
    std::vector<int> inlineColumn;  // per original column: its short text, or -1
    int besideColumn = -1;          // the text that comes beside the rows, or -1
    int recordKeyColumn = -1;
    int versionColumn = -1;
    std::vector<std::string> texts;  // the statements that bring them
};

// Prepared only to be described: a statement the server refuses leaves the
// fetch to the plainer way.
std::optional<firebird::Statement> prepareOrNot(firebird::Attachment& attachment,
                                                firebird::Transaction& transaction,
                                                const std::string& sql) {
    try {
        return firebird::Statement::prepare(attachment, transaction, sql);
    } catch (const firebird::DatabaseError&) {
        return {};
    }
}

// Reads every row of the running statement into `rows`, each text from where
// the layout says it comes.
void copyRows(firebird::Statement& run, const Layout& layout,
              std::vector<std::unique_ptr<PackedTextFetch>>& beside, RowStore& rows,
              const RowFetchOptions& options, FetchCancel& cancel) {
    const std::vector<FieldDef> defs = rows.fields();  // `rows` may be given away
    std::vector<std::string> blobs(defs.size());       // reused from row to row
    run.execute();
    std::size_t count = 0;
    while (run.fetch()) {
        cancel.check();
        for (int f = 0; f < static_cast<int>(defs.size()); ++f) {
            if (copyPlainValue(run, f, defs[f].type, rows))
                continue;
            const int in = layout.inlineColumn[static_cast<std::size_t>(f)];
            if (in >= 0 && !run.isNull(in)) {
                rows.setText(f, run.textValue(in));
                continue;
            }
            std::optional<std::string> text;
            if (f == layout.besideColumn) {
                const std::string key(run.textValue(layout.recordKeyColumn));
                text = beside[textStreamOf(key, beside.size())]->take(
                    key, run.integerValue(layout.versionColumn));
            }
            if (text) {
                blobs[f] = std::move(*text);
            } else {
                blobs[f].clear();
                run.readBlob(f, blobs[f]);
                if (options.blobsRead != nullptr)
                    ++*options.blobsRead;
            }
            rows.setText(f, blobs[f]);
        }
        rows.commitRow();
        if (options.handover != nullptr && options.handover->wanted())
            options.handover->give(rows);
        ++count;
        if (options.fetchedRows != nullptr)
            options.fetchedRows->store(count, std::memory_order_relaxed);
        if (count % options.progressEvery == 0 && options.progress)
            options.progress(count);
    }
}

}  // namespace

LinkChoice chooseForLink(std::chrono::microseconds roundTrip) {
    // Loopback answers in a fraction of a millisecond: a blob read there costs
    // less than the second attachment and the server's packing.
    constexpr std::chrono::microseconds kSlowLink{1000};
    return {roundTrip >= kSlowLink, false, 1};
}

bool fetchRows(firebird::Attachment& attachment, firebird::Transaction& transaction,
               const std::string& sql, firebird::Statement& described, RowStore& rows,
               const RowFetchOptions& options, FetchCancel& cancel) {
    const std::vector<firebird::ColumnInfo>& columns = described.columns();
    Layout layout;
    layout.inlineColumn.assign(columns.size(), -1);
    bool inlined = false;
    firebird::Statement* run = &described;
    firebird::Statement rewritten;
    if (options.beside) {
        const auto streams = static_cast<std::size_t>(std::max(1, options.textStreams));
        if (auto q =
                splitTextQueries(sql, columns, streams, options.slotCount, options.slotBytes)) {
            auto rowsQuery = prepareOrNot(attachment, transaction, q->rows);
            auto texts = prepareOrNot(attachment, transaction, q->texts.front());
            if (rowsQuery && texts &&
                describesSplitTexts(*q, columns, rowsQuery->columns(), texts->columns(),
                                    options.slotCount, options.slotBytes)) {
                rewritten = std::move(*rowsQuery);
                run = &rewritten;
                layout.besideColumn = q->textColumn;
                layout.recordKeyColumn = q->recordKeyColumn;
                layout.versionColumn = q->versionColumn;
                layout.texts = std::move(q->texts);
                inlined = true;
            }
        }
    }
    if (!inlined) {
        if (auto query = inlineTextQuery(sql, columns, options.inlineLimit)) {
            rewritten = firebird::Statement::prepare(attachment, transaction, query->sql);
            if (describesInlineTexts(*query, columns, rewritten.columns(), options.inlineLimit)) {
                run = &rewritten;
                layout.inlineColumn = query->inlineColumn;
                inlined = true;
            }
        }
    }

    std::vector<std::unique_ptr<PackedTextFetch>> beside;
    for (const std::string& texts : layout.texts)
        beside.push_back(std::make_unique<PackedTextFetch>(*options.beside, texts, cancel));
    try {
        copyRows(*run, layout, beside, rows, options, cancel);
    } catch (...) {
        // While the text streams still run: a stream stuck on a server that
        // stopped reading would never stop.
        cancel.abandonIfLost(std::current_exception());
        throw;
    }
    cancel.check();
    return inlined;
}

}  // namespace dataset
