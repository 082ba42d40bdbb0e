#include "RowFetch.h"

#include "FetchCancel.h"
#include "PackedTextFetch.h"
#include "RowHandover.h"

#include "dataset/LateTexts.h"
#include "dataset/StatementRow.h"

#include "firebird/DatabaseError.h"
#include "firebird/Statement.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dataset {

namespace {

// Where the statement that brings the rows holds what they need besides the
// original columns.
struct Layout {
    std::vector<int> inlineColumn;  // per original column: its short text, or -1
    int packedColumn = -1;          // the text that comes packed, or -1
    bool byPlace = false;           // named by its place (PackedTextKeys)
    int recordKeyColumn = -1;
    int versionColumn = -1;
};

// A way of the plan that the server took.
struct Taken {
    TextWay way = TextWay::Blobs;
    // The statement that brings the rows; none: the one described.
    std::optional<firebird::Statement> rows;
    Layout layout;
    // By place, the packing block, prepared to run once the rows are in.
    std::optional<firebird::Statement> texts;
};

// Prepared only to be described: a statement the server refuses leaves the
// fetch to the next way.
std::optional<firebird::Statement> prepareOrNot(firebird::Attachment& attachment,
                                                firebird::Transaction& transaction,
                                                const std::string& sql) {
    try {
        return firebird::Statement::prepare(attachment, transaction, sql);
    } catch (const firebird::DatabaseError&) {
        return {};
    }
}

// By place the packing block runs here, in the rows' transaction once they are
// in, and the rows come by the statement described. By record version it runs
// on the packed texts' own attachment, which checks it there: preparing it
// here too cost a round trip before the first rows.
std::optional<Taken> takePacked(const PackedTextQueries& q, firebird::Attachment& attachment,
                                firebird::Transaction& transaction,
                                const std::vector<firebird::ColumnInfo>& columns,
                                bool textsAfterRows) {
    const bool byPlace = q.keys == PackedTextKeys::Places;
    if (byPlace && !textsAfterRows)
        return {};
    std::optional<firebird::Statement> rows;
    std::optional<firebird::Statement> texts;
    if (byPlace) {
        texts = prepareOrNot(attachment, transaction, q.texts);
        if (!texts || !describesPackingBlock(texts->columns()))
            return {};
    } else {
        rows = prepareOrNot(attachment, transaction, q.rows);
        if (!rows || !describesPackedRows(q, columns, rows->columns()))
            return {};
    }
    Taken taken{TextWay::Packed, std::move(rows), {}, {}};
    taken.layout.inlineColumn.assign(columns.size(), -1);
    taken.layout.packedColumn = q.textColumn;
    taken.layout.byPlace = byPlace;
    taken.layout.recordKeyColumn = q.recordKeyColumn;
    taken.layout.versionColumn = q.versionColumn;
    if (byPlace)
        taken.texts = std::move(texts);
    return taken;
}

// A statement the server refuses ends the fetch; one described otherwise
// leaves it to the next way.
std::optional<Taken> takeInline(const InlineTextQuery& q, firebird::Attachment& attachment,
                                firebird::Transaction& transaction,
                                const std::vector<firebird::ColumnInfo>& columns) {
    firebird::Statement rows = firebird::Statement::prepare(attachment, transaction, q.sql);
    if (!describesInlineTexts(q, columns, rows.columns()))
        return {};
    return Taken{TextWay::Inline, std::move(rows), Layout{q.inlineColumn}, {}};
}

// Where the texts' stream finds a row's text that comes late. By place, its
// key is the blob's own id, by which it is read ahead of the others.
LateTexts::Source lateSource(const firebird::Statement& run, const Layout& layout, int f) {
    const ISC_QUAD blob = run.blobId(f);
    if (layout.byPlace)
        return {std::string(reinterpret_cast<const char*>(&blob), sizeof blob), 0, blob};
    return {std::string(run.textValue(layout.recordKeyColumn)),
            run.integerValue(layout.versionColumn), blob};
}

// Runs the texts by place before the rows are said to be in: its start, which
// takes the server a while on a large result (0.1-0.5 s at ten million
// entries), then keeps the rows' attachment from a text read ahead of the
// others. When it fails here the texts' stream runs it again, and reports what
// it fails with.
bool startTexts(firebird::Statement& texts) {
    try {
        texts.execute();
        return true;
    } catch (const firebird::DatabaseError&) {
        return false;
    }
}

// Reads every row of the running statement into `rows`, each text from where
// the layout says it comes.
void copyRows(firebird::Statement& run, const Layout& layout, PackedTextFetch* packed,
              RowStore& rows, const RowFetchOptions& options, FetchCancel& cancel) {
    const std::vector<FieldDef> defs = rows.fields();  // `rows` may be given away
    std::vector<std::string> blobs(defs.size());       // reused from row to row
    run.execute();
    std::size_t count = 0;
    for (;;) {
        if (options.pause != nullptr)
            options.pause->waitWhileHeld();
        if (!run.fetch())
            break;
        cancel.check();
        for (int f = 0; f < static_cast<int>(defs.size()); ++f) {
            if (copyPlainValue(run, f, defs[f].type, rows))
                continue;
            const int in = layout.inlineColumn[static_cast<std::size_t>(f)];
            if (in >= 0 && !run.isNull(in)) {
                rows.setText(f, run.textValue(in));
                continue;
            }
            if (f == layout.packedColumn && options.late) {
                rows.setLateText(f, options.late->expect(lateSource(run, layout, f)));
                continue;
            }
            std::optional<std::string> text;
            if (f == layout.packedColumn) {
                text = packed->take(std::string(run.textValue(layout.recordKeyColumn)),
                                    run.integerValue(layout.versionColumn));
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

TextWay fetchRows(const FetchPlan& plan, firebird::Attachment& attachment,
                  firebird::Transaction& transaction, firebird::Statement& described,
                  RowStore& rows, const RowFetchOptions& options, FetchCancel& cancel) {
    const std::vector<firebird::ColumnInfo>& columns = described.columns();
    // Texts that come after the rows may wait for them (readsTextsAlongsideRows).
    const bool textsAfterRows = options.late && !options.textsAlongside;
    std::optional<Taken> taken;
    if (plan.packed)
        taken = takePacked(*plan.packed, attachment, transaction, columns, textsAfterRows);
    if (!taken && plan.inlined)
        taken = takeInline(*plan.inlined, attachment, transaction, columns);
    // Neither: the statement as it is, every text a blob.
    Layout asItIs;
    asItIs.inlineColumn.assign(columns.size(), -1);
    firebird::Statement& run = taken && taken->rows ? *taken->rows : described;
    const Layout& layout = taken ? taken->layout : asItIs;

    if (options.late)
        rows.setLateTexts(options.late);
    std::unique_ptr<PackedTextFetch> own;
    PackedTextFetch* packed = nullptr;
    if (taken && taken->way == TextWay::Packed) {
        packed = options.attachedTexts;
        if (packed == nullptr) {
            own = std::make_unique<PackedTextFetch>(options.connection, cancel, !textsAfterRows);
            packed = own.get();
        }
        if (!textsAfterRows)
            packed->start(plan.packed->texts);
    }
    try {
        copyRows(run, layout, packed, rows, options, cancel);
        if (packed != nullptr && textsAfterRows) {
            if (taken->texts) {
                // Run before it is handed over: the call's arguments may be
                // taken in either order.
                const bool running = startTexts(*taken->texts);
                packed->start(std::move(*taken->texts), running);
            } else {
                packed->start(plan.packed->texts);
            }
        }
    } catch (...) {
        // While the packed texts are still read: a reading stuck on a server
        // that stopped reading would never stop.
        cancel.abandonIfLost(std::current_exception());
        throw;
    }
    cancel.check();
    if (options.late)
        options.late->rowsEnded();
    return taken ? taken->way : TextWay::Blobs;
}

}  // namespace dataset
