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
// order, its columns that are not null make one sequence of texts, each as
// the record's key (kKeyBytes), its version and its length in decimal, each
// followed by a blank, then the text's bytes; a text and its header may run
// on from one column into the next. A length of -1 marks a text too long to
// be packed, whose row reads it as a blob. Null texts are left out.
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
};

// The two statements of a fetch with packed texts.
struct PackedTextQueries {
    std::string rows;   // the table's columns, then the record's key and version
    std::string texts;  // the same records' texts, packed
    // One record's text by its key, up to kOneBytes, its length and the text
    // itself as a blob: one round trip to read a text ahead of the others,
    // more for a longer one.
    std::string one;
    int textColumn = -1;       // the text blob among the original columns
    int recordKeyColumn = -1;  // in `rows`
    int versionColumn = -1;    // in `rows`
};

// Empty unless the statement is of the plain form with one text blob.
std::optional<PackedTextQueries> packedTextQueries(
    std::string_view sql, const std::vector<firebird::ColumnInfo>& columns);

// Whether the prepared statements describe what the queries promised.
bool describesPackedTexts(const PackedTextQueries& queries,
                          const std::vector<firebird::ColumnInfo>& original,
                          const std::vector<firebird::ColumnInfo>& rows,
                          const std::vector<firebird::ColumnInfo>& texts);

// A text as the packed rows bring it.
struct PackedText {
    std::string recordKey;  // kKeyBytes bytes
    std::int64_t version = 0;
    std::optional<std::string> bytes;  // none: too long to be packed

    bool operator==(const PackedText&) const = default;
};

// Reads the packed texts column after column.
class PackedTextReader {
  public:
    // Adds the next column's bytes and appends the texts they complete to
    // `done`. False, and nothing more read, once the bytes are not of the
    // format: a header out of form, or a length below -1 or above kMaxText.
    bool feed(std::string_view column, std::vector<PackedText>& done);

  private:
    bool readHeader(std::string_view& column, std::vector<PackedText>& done);

    std::string header_;  // what has come of the next text's header
    PackedText text_;
    std::size_t missing_ = 0;  // bytes still to come of `text_`
    bool inText_ = false;
    bool broken_ = false;
};

}  // namespace dataset
