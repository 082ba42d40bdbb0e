/*
 * Wraps a prepared DSQL statement. prepare allocates the handle and prepares the text with a
 * 16-column descriptor, describing again when more columns come back. It then finds whether the
 * statement returns rows and binds every output column into one buffer. execute and
 * executeSingleton pass parameters as text, fetch fills the buffer with the next row, and the
 * accessors decode a column from that buffer by its server type. The cursor flag ties these
 * together: only execute of a query sets it, and fetch and closeCursor do nothing without it.
 */
#include "Statement.h"

#include "Attachment.h"
#include "DatabaseError.h"
#include "Sqlda.h"
#include "Transaction.h"

#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace firebird {

namespace {

// The client library saves the floating-point environment on each call and,
// unless it is the default one, sets it and restores it after, which costs
// more than a fetch's own bookkeeping: a tenth of the client's time in a bare
// loop of rows (`perf record` on `tracora_bench --links 0`). An inexact result
// anywhere, the library's own included, leaves the default by its sticky
// flag; nothing here reads the flags, so the calls made once a row clear them.
inline void clearFloatingPointFlags() noexcept {
#if defined(__SSE__)
    // The low six bits of MXCSR are the sticky exception flags; the mask and rounding bits above
    // them are kept.
    constexpr unsigned kExceptionFlags = 0x3f;
    _mm_setcsr(_mm_getcsr() & ~kExceptionFlags);
#endif
}

ColumnType typeOf(const XSQLVAR& v) {
    // The lowest bit of sqltype only says the column may be null, so it is masked off before
    // matching.
    switch (v.sqltype & ~1) {
        case SQL_SHORT: return ColumnType::SmallInt;
        case SQL_LONG: return ColumnType::Integer;
        case SQL_INT64: return ColumnType::BigInt;
        case SQL_FLOAT: return ColumnType::Float;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return ColumnType::Double;
        case SQL_TYPE_DATE: return ColumnType::Date;
        case SQL_TYPE_TIME: return ColumnType::Time;
        case SQL_TIMESTAMP: return ColumnType::Timestamp;
        case SQL_TEXT: return ColumnType::Char;
        case SQL_VARYING: return ColumnType::Varchar;
        case SQL_BLOB: return ColumnType::Blob;
        case SQL_BOOLEAN: return ColumnType::Boolean;
        default:
            throw DatabaseError("Unsupported column type " + std::to_string(v.sqltype & ~1), 0, 0);
    }
}

std::int64_t statementType(isc_stmt_handle* handle) {
    const char items[] = {isc_info_sql_stmt_type};
    char reply[16] = {};
    StatusVector sv;
    isc_dsql_sql_info(sv.get(), handle, sizeof items, items, sizeof reply, reply);
    sv.check();
    // The reply is the item tag, a two-byte length and the value, all little-endian. A reply
    // starting with anything else yields 0, which matches neither select type.
    if (reply[0] != isc_info_sql_stmt_type) return 0;
    const short len = static_cast<short>(isc_vax_integer(reply + 1, 2));
    return isc_vax_integer(reply + 3, len);
}

// Rounds up to a multiple: align(13, 8) is 16, and align(16, 8) stays 16.
constexpr std::size_t align(std::size_t offset, std::size_t to) { return (offset + to - 1) / to * to; }

}  // namespace

Statement Statement::prepare(Attachment& attachment, Transaction& transaction,
                             std::string_view sql) {
    Statement st;
    st.attachment_ = &attachment;
    st.transaction_ = &transaction;
    st.dialect_ = attachment.dialect();

    StatusVector sv;
    isc_dsql_allocate_statement(sv.get(), attachment.handle(), st.handle_.get());
    sv.check();

    st.sqlda_ = allocSqlda(16);
    if (sql.size() > 0xFFFF) {
        // The length argument is 16 bits; 0 means "zero-terminated text".
        const std::string text(sql);
        isc_dsql_prepare(sv.get(), transaction.handle(), st.handle_.get(), 0, text.c_str(),
                         static_cast<unsigned short>(st.dialect_), asSqlda(st.sqlda_));
    } else {
        isc_dsql_prepare(sv.get(), transaction.handle(), st.handle_.get(),
                         static_cast<unsigned short>(sql.size()), sql.data(),
                         static_cast<unsigned short>(st.dialect_), asSqlda(st.sqlda_));
    }
    sv.check();

    const int needed = asSqlda(st.sqlda_)->sqld;
    // sqld is the number of output columns the server reported, and sqln is the number of slots
    // allocated. A query of 20 columns exceeds the 16 slots, so a descriptor of 20 is allocated
    // and described again.
    if (needed > asSqlda(st.sqlda_)->sqln) {
        st.sqlda_ = allocSqlda(needed);
        isc_dsql_describe(sv.get(), st.handle_.get(), static_cast<unsigned short>(st.dialect_),
                          asSqlda(st.sqlda_));
        sv.check();
    }
    const auto type = statementType(st.handle_.get());
    // Only select statements open a cursor, and execute sets cursorOpen_ from this flag.
    st.returnsRows_ = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    st.bindOutput();
    return st;
}

void Statement::bindOutput() {
    XSQLDA* da = asSqlda(sqlda_);
    columns_.clear();
    columns_.reserve(da->sqld);
    std::size_t size = 0;
    // Offsets are collected first and turned into pointers only once the buffer has its final
    // size, since assigning the buffer may move its storage.
    std::vector<std::size_t> dataAt(da->sqld), nullAt(da->sqld);
    for (int i = 0; i < da->sqld; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        ColumnInfo info;
        info.name.assign(v.aliasname, v.aliasname_length);
        info.relation.assign(v.relname, v.relname_length);
        info.type = typeOf(v);
        info.size = (info.type == ColumnType::Char || info.type == ColumnType::Varchar) ? v.sqllen : 0;
        info.scale = v.sqlscale;
        info.subType = v.sqlsubtype;
        info.nullable = (v.sqltype & 1) != 0;
        columns_.push_back(std::move(info));

        // Always ask for an indicator, so every column reads the same way.
        v.sqltype = static_cast<ISC_SHORT>(v.sqltype | 1);
        // A VARCHAR's data starts with a two-byte length ahead of its sqllen bytes. For a first
        // column of VARCHAR(10), data takes bytes 0 to 11, the indicator sits at 12, the size
        // reaches 14, and the next column's data begins at 16.
        std::size_t len = v.sqllen;
        if ((v.sqltype & ~1) == SQL_VARYING) len += sizeof(ISC_USHORT);
        size = align(size, 8);
        dataAt[i] = size;
        size += len;
        size = align(size, alignof(ISC_SHORT));
        nullAt[i] = size;
        size += sizeof(ISC_SHORT);
    }
    buffer_.assign(size + 8, 0);
    for (int i = 0; i < da->sqld; ++i) {
        da->sqlvar[i].sqldata = buffer_.data() + dataAt[i];
        da->sqlvar[i].sqlind = reinterpret_cast<ISC_SHORT*>(buffer_.data() + nullAt[i]);
    }
}

void Statement::execute() {
    execute({});
}

namespace {

// The parameters as texts that the server converts; empty when there are none.
std::unique_ptr<char[]> textParams(const std::vector<std::string>& params) {
    std::unique_ptr<char[]> input;
    if (!params.empty()) {
        input = allocSqlda(static_cast<int>(params.size()));
        XSQLDA* da = asSqlda(input);
        // Every allocated slot carries a parameter, one per "?".
        da->sqld = da->sqln;
        for (std::size_t i = 0; i < params.size(); ++i) {
            // The wire carries a text of up to this many bytes.
            if (params[i].size() > 32767)
                throw DatabaseError("A parameter is longer than 32767 bytes", 0, 0);
            XSQLVAR& v = da->sqlvar[i];
            v.sqltype = SQL_TEXT;
            v.sqllen = static_cast<ISC_SHORT>(params[i].size());
            // The descriptor points into the caller's strings without copying them, so they must
            // live until the execute call returns.
            v.sqldata = const_cast<char*>(params[i].data());
        }
    }
    return input;
}

}  // namespace

void Statement::execute(const std::vector<std::string>& params) {
    std::unique_ptr<char[]> input = textParams(params);
    StatusVector sv;
    // A cursor left open by an earlier run is closed first, so the statement can run again.
    closeCursor();
    isc_dsql_execute2(sv.get(), transaction_->handle(), handle_.get(),
                      static_cast<unsigned short>(dialect_), asSqlda(input), nullptr);
    sv.check();
    // A statement that is not a query leaves no cursor, so fetch then returns false at once.
    cursorOpen_ = returnsRows_;
}

bool Statement::executeSingleton(const std::vector<std::string>& params) {
    std::unique_ptr<char[]> input = textParams(params);
    StatusVector sv;
    closeCursor();
    // Passing the output descriptor brings the row into the column buffer with the execute itself.
    // No cursor is opened, so a later fetch returns false.
    const ISC_STATUS rc =
        isc_dsql_execute2(sv.get(), transaction_->handle(), handle_.get(),
                          static_cast<unsigned short>(dialect_), asSqlda(input), asSqlda(sqlda_));
    // No row: the server says so as the end of a record stream.
    if (rc == 100 || (rc != 0 && sv.get()[1] == isc_stream_eof))
        return false;
    sv.check();
    return true;
}

bool Statement::fetch() {
    // A statement moved from keeps its flag but no longer its handle.
    if (!cursorOpen_ || !handle_) return false;
    StatusVector sv;
    const auto dialect = static_cast<unsigned short>(dialect_);
    clearFloatingPointFlags();
    const ISC_STATUS rc = isc_dsql_fetch(sv.get(), handle_.get(), dialect, asSqlda(sqlda_));
    // Code 100 marks the end of the rows. Closing the cursor here makes later fetches return false
    // without calling the server.
    if (rc == 100) {
        closeCursor();
        return false;
    }
    sv.check();
    return true;
}

void Statement::closeCursor() noexcept {
    if (!cursorOpen_ || !handle_) return;
    StatusVector sv;
    // DSQL_close ends only the cursor and keeps the prepared statement for another execute; its
    // status is ignored.
    isc_dsql_free_statement(sv.get(), handle_.get(), DSQL_close);
    cursorOpen_ = false;
}

const XSQLVAR& Statement::var(int column) const noexcept {
    return asSqlda(sqlda_)->sqlvar[column];
}

// The server sets the indicator to -1 for null, and bindOutput gives every column an indicator.
bool Statement::isNull(int column) const noexcept { return *var(column).sqlind == -1; }

double Statement::doubleValue(int column) const {
    const XSQLVAR& v = var(column);
    switch (v.sqltype & ~1) {
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, v.sqldata, sizeof d);
            return d;
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, v.sqldata, sizeof f);
            return f;
        }
        default: {
            double d = static_cast<double>(integerValue(column));
            // Exact numerics are integers scaled by ten to the power sqlscale: a stored 12345 with
            // scale -2 is divided twice, giving 123.45.
            for (int s = v.sqlscale; s < 0; ++s) d /= 10;
            return d;
        }
    }
}

std::int64_t Statement::integerValue(int column) const {
    const XSQLVAR& v = var(column);
    // Integer columns come back unscaled, so the value above reads as 12345; floating columns are
    // truncated toward zero.
    switch (v.sqltype & ~1) {
        case SQL_SHORT: {
            ISC_SHORT x;
            std::memcpy(&x, v.sqldata, sizeof x);
            return x;
        }
        case SQL_LONG: {
            ISC_LONG x;
            std::memcpy(&x, v.sqldata, sizeof x);
            return x;
        }
        case SQL_INT64: {
            ISC_INT64 x;
            std::memcpy(&x, v.sqldata, sizeof x);
            return x;
        }
        case SQL_BOOLEAN: return *v.sqldata != 0;
        case SQL_DOUBLE:
        case SQL_FLOAT: return static_cast<std::int64_t>(doubleValue(column));
        default: throw DatabaseError("Column is not numeric", 0, 0);
    }
}

ISC_DATE Statement::dateValue(int column) const noexcept {
    ISC_DATE d;
    std::memcpy(&d, var(column).sqldata, sizeof d);
    return d;
}

ISC_TIME Statement::timeValue(int column) const noexcept {
    ISC_TIME t;
    std::memcpy(&t, var(column).sqldata, sizeof t);
    return t;
}

ISC_TIMESTAMP Statement::timestampValue(int column) const noexcept {
    ISC_TIMESTAMP ts;
    std::memcpy(&ts, var(column).sqldata, sizeof ts);
    return ts;
}

std::string_view Statement::textValue(int column) const noexcept {
    const XSQLVAR& v = var(column);
    // A VARCHAR's first two bytes give its length, while a CHAR yields all sqllen bytes.
    if ((v.sqltype & ~1) == SQL_VARYING) {
        ISC_USHORT len;
        std::memcpy(&len, v.sqldata, sizeof len);
        return {v.sqldata + sizeof len, len};
    }
    return {v.sqldata, static_cast<std::size_t>(v.sqllen)};
}

ISC_QUAD Statement::blobId(int column) const noexcept {
    ISC_QUAD id;
    std::memcpy(&id, var(column).sqldata, sizeof id);
    return id;
}

void readBlob(Attachment& attachment, Transaction& transaction, ISC_QUAD id, std::string& out) {
    isc_blob_handle blob = 0;
    StatusVector sv;
    isc_open_blob2(sv.get(), attachment.handle(), transaction.handle(), &blob, &id, 0, nullptr);
    sv.check();
    char segment[32768];
    for (;;) {
        unsigned short got = 0;
        clearFloatingPointFlags();
        // isc_segment means the segment was longer than the buffer and the rest comes with the
        // next call; its bytes are appended like any others.
        const ISC_STATUS rc = isc_get_segment(sv.get(), &blob, &got, sizeof segment, segment);
        if (rc == isc_segstr_eof) break;
        if (rc != 0 && rc != isc_segment) {
            const DatabaseError error = sv.error();
            // A separate status vector closes the blob, so the error thrown is the first one.
            StatusVector closing;
            isc_close_blob(closing.get(), &blob);
            throw error;
        }
        out.append(segment, got);
    }
    isc_close_blob(sv.get(), &blob);
    sv.check();
}

void Statement::readBlob(int column, std::string& out) {
    firebird::readBlob(*attachment_, *transaction_, blobId(column), out);
}

std::string Statement::blobValue(int column) {
    std::string text;
    // A null blob has no id to open and gives empty text.
    if (!isNull(column)) readBlob(column, text);
    return text;
}

std::string Statement::asText(int column) {
    if (isNull(column)) return {};
    switch (columns_[column].type) {
        case ColumnType::Char:
        case ColumnType::Varchar: return std::string(textValue(column));
        case ColumnType::Blob: return blobValue(column);
        case ColumnType::Float:
        case ColumnType::Double: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.15g", doubleValue(column));
            return buf;
        }
        case ColumnType::SmallInt:
        case ColumnType::Integer:
        case ColumnType::BigInt:
        case ColumnType::Boolean:
            // Unscaled integers print as whole numbers, and booleans print as 0 or 1.
            if (columns_[column].scale == 0) return std::to_string(integerValue(column));
            {
                char buf[48];
                // Scaled values print with as many decimals as the scale: scale -2 and 123.45 give
                // "123.45".
                std::snprintf(buf, sizeof buf, "%.*f", -columns_[column].scale, doubleValue(column));
                return buf;
            }
        // Dates, times and timestamps reach this branch and throw.
        default: throw DatabaseError("Column cannot be read as text", 0, 0);
    }
}

}  // namespace firebird
