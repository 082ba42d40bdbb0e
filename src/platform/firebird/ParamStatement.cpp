/*
 * Prepares a statement with named parameters, holds a value per position, and binds them all when
 * it executes. prepare turns the names into positions, rejects statements that return rows, and
 * records each parameter's described type. The setters only store bytes and a kind. bindInput
 * picks the wire type from that kind and the described type, and writes blobs at that point, in
 * the statement's transaction. A name used twice has two positions, and each setter fills all of
 * them.
 */
#include "ParamStatement.h"

#include "Attachment.h"
#include "DatabaseError.h"
#include "NamedParams.h"
#include "Sqlda.h"
#include "Transaction.h"

#include "text/AsciiCase.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace firebird {

namespace {

DatabaseError usageError(const std::string& message) {
    return DatabaseError(message, 0, 0);
}

// A blob still open when a write fails is cancelled, so nothing half-written remains.
class BlobHandle {
  public:
    BlobHandle() = default;
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;
    ~BlobHandle() {
        if (handle_ != 0) {
            StatusVector sv;
            isc_cancel_blob(sv.get(), &handle_);
        }
    }
    isc_blob_handle* get() noexcept { return &handle_; }

  private:
    isc_blob_handle handle_ = 0;
};

}  // namespace

ParamStatement ParamStatement::prepare(Attachment& attachment, Transaction& transaction,
                                       std::string_view sql) {
    const PositionalSql positional = toPositionalParams(sql);
    ParamStatement st;
    st.attachment_ = &attachment;
    st.transaction_ = &transaction;
    st.dialect_ = attachment.dialect();
    st.names_ = positional.names;

    StatusVector sv;
    isc_dsql_allocate_statement(sv.get(), attachment.handle(), st.handle_.get());
    sv.check();

    // A one-column output descriptor is enough to learn whether the statement returns rows.
    auto output = allocSqlda(1);
    // The length argument is 16 bits; 0 means "zero-terminated text".
    const unsigned short length =
        positional.sql.size() > 0xFFFF ? 0 : static_cast<unsigned short>(positional.sql.size());
    isc_dsql_prepare(sv.get(), transaction.handle(), st.handle_.get(), length,
                     positional.sql.c_str(), static_cast<unsigned short>(st.dialect_),
                     asSqlda(output));
    sv.check();
    if (asSqlda(output)->sqld > 0)
        throw usageError("A statement with input parameters must not return rows");

    const int count = static_cast<int>(st.names_.size());
    st.sqlda_ = allocSqlda(count);
    isc_dsql_describe_bind(sv.get(), st.handle_.get(), static_cast<unsigned short>(st.dialect_),
                           asSqlda(st.sqlda_));
    sv.check();
    // Each occurrence of a name is a separate position. For example, :a used twice plus :b gives
    // 3, and the server must describe 3.
    if (asSqlda(st.sqlda_)->sqld != count)
        throw usageError("The statement has " + std::to_string(asSqlda(st.sqlda_)->sqld) +
                         " parameters, its text names " + std::to_string(count));

    st.params_.resize(count);
    for (int i = 0; i < count; ++i) {
        const XSQLVAR& v = asSqlda(st.sqlda_)->sqlvar[i];
        Param& p = st.params_[i];
        // The low bit is the nullable flag; it is cleared so the bare type can be compared later.
        p.describedType = static_cast<ISC_SHORT>(v.sqltype & ~1);
        p.describedSubType = v.sqlsubtype;
        p.describedScale = v.sqlscale;
    }
    return st;
}

// Returns the first position of the name, or -1 when the name is absent.
int ParamStatement::paramIndex(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (text::equalsIgnoringAsciiCase(names_[i], name))
            return static_cast<int>(i);
    return -1;
}

std::vector<int> ParamStatement::positionsOf(std::string_view name) const {
    std::vector<int> positions;
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (text::equalsIgnoringAsciiCase(names_[i], name))
            positions.push_back(static_cast<int>(i));
    if (positions.empty())
        throw usageError("Parameter " + std::string(name) + " not found");
    return positions;
}

ParamStatement::Param& ParamStatement::at(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= params_.size())
        throw usageError("Parameter index " + std::to_string(index) + " out of range");
    return params_[index];
}

void ParamStatement::setStringAt(int index, std::string_view bytes) {
    Param& p = at(index);
    p.kind = Kind::String;
    p.bytes.assign(bytes);
}

void ParamStatement::setNullAt(int index) {
    Param& p = at(index);
    p.kind = Kind::Null;
    p.bytes.clear();
}

void ParamStatement::setTextBlobAt(int index, std::string_view bytes) {
    Param& p = at(index);
    p.kind = Kind::Blob;
    p.bytes.assign(bytes);
}

void ParamStatement::setTextAt(int index, std::string_view bytes) {
    // Text up to kInlineTextLimit goes inline, and longer text goes as a blob.
    if (bytes.size() <= kInlineTextLimit)
        setStringAt(index, bytes);
    else
        setTextBlobAt(index, bytes);
}

void ParamStatement::setText(std::string_view name, std::string_view bytes) {
    for (int i : positionsOf(name))
        setTextAt(i, bytes);
}

void ParamStatement::setString(std::string_view name, std::string_view bytes) {
    for (int i : positionsOf(name))
        setStringAt(i, bytes);
}

void ParamStatement::setNull(std::string_view name) {
    for (int i : positionsOf(name))
        setNullAt(i);
}

void ParamStatement::setTextBlob(std::string_view name, std::string_view bytes) {
    for (int i : positionsOf(name))
        setTextBlobAt(i, bytes);
}

void ParamStatement::writeBlob(Param& param) {
    BlobHandle blob;
    StatusVector sv;
    // The new blob's id is written into param.blobId, which bindInput then points the descriptor
    // at.
    isc_create_blob2(sv.get(), attachment_->handle(), transaction_->handle(), blob.get(),
                     &param.blobId, 0, nullptr);
    sv.check();
    std::string_view rest = param.bytes;
    while (!rest.empty()) {
        // Written in pieces of at most kSegmentSize, because each segment length is 16 bits.
        const std::size_t n = std::min(rest.size(), kSegmentSize);
        isc_put_segment(sv.get(), blob.get(), static_cast<unsigned short>(n), rest.data());
        sv.check();
        rest.remove_prefix(n);
    }
    isc_close_blob(sv.get(), blob.get());
    // If any step throws, BlobHandle cancels the open blob.
    sv.check();
}

void ParamStatement::bindInput(int index) {
    Param& p = params_[index];
    XSQLVAR& v = asSqlda(sqlda_)->sqlvar[index];
    // The indicator and the data pointer point into the Param, so params_ must not change size
    // between binding and the execute.
    v.sqlind = &p.indicator;
    switch (p.kind) {
        case Kind::Unset: {
            const std::string& name = names_[index];
            throw usageError("No value for parameter " +
                             (name.empty() ? std::to_string(index + 1) : name));
        }
        case Kind::Null:
            // The described type stays: the server wants a type even for a null.
            p.indicator = -1;
            // Setting the low bit marks the slot as nullable, which the -1 indicator requires.
            v.sqltype = static_cast<ISC_SHORT>(p.describedType | 1);
            v.sqlsubtype = p.describedSubType;
            v.sqlscale = p.describedScale;
            break;
        case Kind::String:
            // sqllen is a signed 16-bit value, so inline text is limited to 32767 bytes.
            if (p.bytes.size() > 0x7FFF)
                throw usageError("Parameter text longer than 32767 bytes: send it as a blob");
            p.indicator = 0;
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = static_cast<ISC_SHORT>(p.bytes.size());
            v.sqldata = p.bytes.data();
            // For text the character set is the sub-type; a blob keeps it in the scale.
            v.sqlsubtype = p.describedType == SQL_TEXT || p.describedType == SQL_VARYING
                               ? p.describedSubType
                               : (p.describedType == SQL_BLOB ? p.describedScale : 0);
            v.sqlscale = 0;
            break;
        case Kind::Blob:
            // A new blob is written at every execute, so each run gets its own blob id.
            writeBlob(p);
            p.indicator = 0;
            v.sqltype = SQL_BLOB | 1;
            v.sqllen = sizeof(ISC_QUAD);
            v.sqldata = reinterpret_cast<char*>(&p.blobId);
            // Sub-type 1 marks text when the target is not a blob.
            v.sqlsubtype = p.describedType == SQL_BLOB ? p.describedSubType : 1;
            v.sqlscale = p.describedType == SQL_BLOB ? p.describedScale : 0;
            break;
    }
}

void ParamStatement::execute() {
    // Every position is bound before the execute, so an unset parameter throws before anything
    // runs.
    for (std::size_t i = 0; i < params_.size(); ++i)
        bindInput(static_cast<int>(i));
    StatusVector sv;
    isc_dsql_execute(sv.get(), transaction_->handle(), handle_.get(),
                     static_cast<unsigned short>(dialect_), asSqlda(sqlda_));
    sv.check();
}

}  // namespace firebird
