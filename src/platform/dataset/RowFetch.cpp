#include "RowFetch.h"

#include "FetchCancel.h"
#include "InlineTexts.h"
#include "RowHandover.h"

#include "firebird/Statement.h"

#include <vector>

namespace dataset {

bool fetchRows(firebird::Attachment& attachment, firebird::Transaction& transaction,
               const std::string& sql, firebird::Statement& described, RowStore& rows,
               const RowFetchOptions& options, const FetchCancel& cancel) {
    const std::vector<firebird::ColumnInfo>& columns = described.columns();
    std::vector<int> inlineColumn(columns.size(), -1);
    bool inlined = false;
    firebird::Statement* run = &described;
    firebird::Statement rewritten;
    if (auto query = inlineTextQuery(sql, columns, options.inlineLimit)) {
        rewritten = firebird::Statement::prepare(attachment, transaction, query->sql);
        if (describesInlineTexts(*query, columns, rewritten.columns(), options.inlineLimit)) {
            run = &rewritten;
            inlineColumn = query->inlineColumn;
            inlined = true;
        }
    }

    const std::vector<FieldDef> defs = rows.fields();  // `rows` may be given away
    std::vector<std::string> blobs(defs.size());       // reused from row to row
    run->execute();
    std::size_t count = 0;
    while (run->fetch()) {
        cancel.check();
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
                case FieldType::Memo:
                    if (const int in = inlineColumn[f]; in >= 0 && !run->isNull(in)) {
                        rows.setText(f, run->textValue(in));
                    } else {
                        blobs[f].clear();
                        run->readBlob(f, blobs[f]);
                        rows.setText(f, blobs[f]);
                    }
                    break;
            }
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
    cancel.check();
    return inlined;
}

}  // namespace dataset
