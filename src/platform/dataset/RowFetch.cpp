/*
 * Picks the statement to run and copies every fetched row into a RowStore. It first tries a split
 * rewrite (rows plus a separate long-text statement streamed on a second attachment), then an
 * inline-only rewrite, and otherwise runs the described statement. The Layout records where a
 * rewrite placed the extra columns. Each fetched row is then converted field by field: memo fields
 * take the inline column, a text from the second stream, or a blob read, in that order. After each
 * commit the row may be handed over, counted and reported.
 */
#include "RowFetch.h"

#include "FetchCancel.h"
#include "InlineTexts.h"
#include "LongTextStream.h"
#include "RowHandover.h"

#include "firebird/Statement.h"

#include <memory>
#include <vector>

namespace dataset {

namespace {

// Where the rewritten statement holds what the rows need besides the original
// columns.
struct Layout {
    std::vector<int> inlineColumn;  // per original column: its short text, or -1
    int versionColumn = -1;         // the long text's record version, or -1
    int keyColumn = -1;
    std::string longTexts;  // the statement that brings the long texts
};

}  // namespace

// Thresholds of 1 ms and 5 ms: a round trip of 2,000 µs gives long texts beside but rows
// uncompressed, and one of 6,000 µs gives both.
LinkChoice chooseForLink(std::chrono::microseconds roundTrip) {
    // Loopback answers in a fraction of a millisecond: a blob read there costs
    // less than the second attachment.
    constexpr std::chrono::microseconds kSlowLink{1000};
    constexpr std::chrono::microseconds kWideArea{5000};
    return {roundTrip >= kSlowLink, roundTrip >= kWideArea};
}

bool fetchRows(firebird::Attachment& attachment, firebird::Transaction& transaction,
               const std::string& sql, firebird::Statement& described, RowStore& rows,
               const RowFetchOptions& options, FetchCancel& cancel) {
    const std::vector<firebird::ColumnInfo>& columns = described.columns();
    Layout layout;
    // With -1 for every column, each memo is read as a blob unless a rewrite is accepted.
    layout.inlineColumn.assign(columns.size(), -1);
    bool inlined = false;
    firebird::Statement* run = &described;
    // Holds the rewritten statement when one is used; run then points at it instead of at
    // described.
    firebird::Statement rewritten;
    if (options.beside) {
        if (auto q = splitTextQueries(sql, columns, options.key, options.inlineLimit,
                                      options.pieceBytes)) {
            rewritten = firebird::Statement::prepare(attachment, transaction, q->rows);
            // The long-text statement is prepared only so its columns can be checked; its SQL is
            // kept in the layout for the stream.
            const firebird::Statement texts =
                firebird::Statement::prepare(attachment, transaction, q->longTexts);
            if (describesSplitTexts(*q, columns, rewritten.columns(), texts.columns(),
                                    options.inlineLimit, options.pieceBytes)) {
                run = &rewritten;
                layout.inlineColumn[static_cast<std::size_t>(q->textColumn)] = q->inlineColumn;
                layout.versionColumn = q->versionColumn;
                layout.keyColumn = q->keyColumn;
                layout.longTexts = std::move(q->longTexts);
                inlined = true;
            }
        }
    }
    // When the split rewrite is absent or its columns do not match, the inline-only rewrite is
    // tried; if that fails too, the original statement runs and false is returned.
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

    // Else started at the first long text, so a result without one never pays for it.
    std::unique_ptr<LongTextStream> beside;
    if (layout.versionColumn >= 0 && options.besideAtOnce)
        beside = std::make_unique<LongTextStream>(*options.beside, layout.longTexts, cancel);
    const std::vector<FieldDef> defs = rows.fields();  // `rows` may be given away
    std::vector<std::string> blobs(defs.size());       // reused from row to row
    run->execute();
    std::size_t count = 0;
    while (run->fetch()) {
        cancel.check();
        // Field f addresses the same column in run as in rows; the extra columns of a rewrite are
        // reached only through the layout.
        for (int f = 0; f < static_cast<int>(defs.size()); ++f) {
            if (run->isNull(f)) {
                rows.setNull(f);
                continue;
            }
            switch (defs[f].type) {
                case FieldType::Float:
                    rows.setFloat(f, run->doubleValue(f));
                    break;
                case FieldType::Date:
                    rows.setDate(f, run->dateValue(f));
                    break;
                case FieldType::Time:
                    rows.setTime(f, run->timeValue(f));
                    break;
                case FieldType::String:
                    rows.setText(f, run->textValue(f));
                    break;
                case FieldType::Memo: {
                    const int in = layout.inlineColumn[static_cast<std::size_t>(f)];
                    // A null inline column means the text was over the limit, so it must come
                    // beside or as a blob.
                    if (in >= 0 && !run->isNull(in)) {
                        rows.setText(f, run->textValue(in));
                        break;
                    }
                    std::optional<std::string> text;
                    // A null version column, or a take that yields nothing, leaves text empty and
                    // falls back to a blob read.
                    if (layout.versionColumn >= 0 && !run->isNull(layout.versionColumn)) {
                        // Unless besideAtOnce started the second stream before the loop, it starts
                        // here, at the first long text.
                        if (!beside) {
                            beside = std::make_unique<LongTextStream>(*options.beside,
                                                                      layout.longTexts, cancel);
                        }
                        text = beside->take(rowKey(*run, layout.keyColumn),
                                            run->integerValue(layout.versionColumn));
                    }
                    if (text) {
                        // blobs[f] keeps the bytes alive until commitRow, because setText stores
                        // only a view.
                        blobs[f] = std::move(*text);
                    } else {
                        blobs[f].clear();
                        run->readBlob(f, blobs[f]);
                    }
                    rows.setText(f, blobs[f]);
                    break;
                }
            }
        }
        rows.commitRow();
        // After give, rows holds only the rows read since then, while count still counts every
        // row.
        if (options.handover != nullptr && options.handover->wanted())
            options.handover->give(rows);
        ++count;
        if (options.fetchedRows != nullptr)
            options.fetchedRows->store(count, std::memory_order_relaxed);
        // With the default of 5000, progress is called at 5000, 10000 and so on, not for the final
        // partial batch.
        if (count % options.progressEvery == 0 && options.progress)
            options.progress(count);
    }
    // A cancel that arrives after the last fetch is still noticed before returning.
    cancel.check();
    return inlined;
}

}  // namespace dataset
