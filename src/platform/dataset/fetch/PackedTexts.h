#pragma once

#include "firebird/Statement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// Packed texts: how a fetch over a link with latency brings its texts. The
// client library asks for rows in batches sized by the declared width of a
// row, at least ten to a batch, and each batch costs a round trip: a row
// carrying its text travels in small batches, and a text read as a blob costs
// round trips of its own. So the rows come narrow, with the record's key and
// version in place of the text; and on an attachment of its own a block of
// PSQL packs every text of the same statement into wide rows, many texts to a
// row. For a plain "SELECT * FROM <table> ..." (PlainSelect.h) with one text
// blob.
//
// A packed row has kColumns columns of up to kColumnBytes bytes. Read in
// order, its columns that are not null make one sequence of texts, each as a
// header naming it (PackedTextKeys) and its length in decimal, followed by a
// blank, then the text's bytes; a text and its header may run on from one
// column into the next. A length of -1 marks a text too long to be packed,
// whose row reads it as a blob. Null texts are left out.
struct PackedTextFormat {
    static constexpr std::size_t kColumns = 8;
    static constexpr std::size_t kColumnBytes = 4000;
    static constexpr std::size_t kKeyBytes = 8;  // RDB$DB_KEY of a table
    // Room kept in a column for a text's header: a text up to a column less
    // this goes into the packing whole, a longer one in pieces of a column.
    static constexpr std::size_t kHeaderRoom = 40;
    // Longer texts are not packed: a piece is cut from the text's start each
    // time, so the server's work grows with the square of the length.
    static constexpr std::size_t kMaxText = 256 * 1024;
    // The key, a version of up to 19 digits and a sign, a length: a longer
    // header is not one.
    static constexpr std::size_t kMaxHeader = 48;
    // The longest text `one` brings; a longer one is read as a blob.
    static constexpr std::size_t kOneBytes = 32000;
    // By place the texts share the rows' attachment, where a text read ahead
    // of the others waits for the packed rows under way: at least ten, the
    // client library's smallest batch. So only this many of a row's columns
    // are filled. Through a link of 2 ms (`tracora_bench --links 2`) the last
    // row's text then comes in 6-11 ms instead of 13-20 ms, and every text
    // 15% later.
    static constexpr std::size_t kColumnsByPlace = 4;
};

// How a packed text is named in its header.
enum class PackedTextKeys {
    // By its record's key (kKeyBytes) and version in decimal, then a blank:
    // texts read in a snapshot of their own, which the rows take only for the
    // record version they name.
    RecordVersions,
    // By its place among the statement's texts that are not null, from 0, in
    // decimal, then a blank: texts read after the rows in the rows' own
    // transaction by a statement whose order is total, so that they come in
    // the rows' order. The rows then need nothing beside their columns.
    Places,
};

// The two statements of a fetch with packed texts.
struct PackedTextQueries {
    PackedTextKeys keys = PackedTextKeys::RecordVersions;
    // The table's columns, then the record's key and version; by place, the
    // statement itself.
    std::string rows;
    std::string texts;  // the same records' texts, packed
    // One record's text by its key, up to kOneBytes, its length and the text
    // itself as a blob: one round trip to read a text ahead of the others,
    // more for a longer one. By place there is none: a text read ahead is
    // read by its row's blob.
    std::string one;
    int textColumn = -1;       // the text blob among the original columns
    int recordKeyColumn = -1;  // in `rows`; none by place
    int versionColumn = -1;    // in `rows`; none by place
};

// Empty unless the statement is of the plain form with one text blob.
std::optional<PackedTextQueries> packedTextQueries(
    std::string_view sql, const std::vector<firebird::ColumnInfo>& columns,
    PackedTextKeys keys = PackedTextKeys::RecordVersions);

// Whether the statement's rows come in one order only: it ends with an ORDER
// BY that holds every column of the table's primary key, so no two of them
// rank the same.
bool ordersTotallyBy(std::string_view sql, const std::vector<std::string>& primaryKey);

// Whether the prepared rows' statement describes what the queries promised:
// the original columns, then by record version the record's key and version.
bool describesPackedRows(const PackedTextQueries& queries,
                         const std::vector<firebird::ColumnInfo>& original,
                         const std::vector<firebird::ColumnInfo>& rows);
// Whether the prepared packing block does: kColumns of kColumnBytes.
bool describesPackingBlock(const std::vector<firebird::ColumnInfo>& texts);

// A text as the packed rows bring it.
struct PackedText {
    std::string recordKey;             // kKeyBytes bytes; by place, the place in decimal
    std::int64_t version = 0;          // by place, 0
    std::optional<std::string> bytes;  // none: too long to be packed

    bool operator==(const PackedText&) const = default;
};

// Reads the packed texts column after column.
class PackedTextReader {
  public:
    explicit PackedTextReader(PackedTextKeys keys = PackedTextKeys::RecordVersions) : keys_(keys) {}

    // Adds the next column's bytes and appends the texts they complete to
    // `done`. False, and nothing more read, once the bytes are not of the
    // format: a header out of form, or a length below -1 or above kMaxText.
    bool feed(std::string_view column, std::vector<PackedText>& done);

  private:
    bool readHeader(std::string_view& column, std::vector<PackedText>& done);

    PackedTextKeys keys_;
    std::string header_;  // what has come of the next text's header
    PackedText text_;
    std::size_t missing_ = 0;  // bytes still to come of `text_`
    bool inText_ = false;
    bool broken_ = false;
};

}  // namespace dataset
