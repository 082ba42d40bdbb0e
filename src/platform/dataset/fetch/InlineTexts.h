#pragma once

#include "firebird/Statement.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// Reading a blob costs network round trips for every row, so for a plain
// "SELECT * FROM <table> ..." the provider asks the server instead for each
// text blob's value inline as a VARCHAR when it is short, and reads only the
// longer ones as blobs. The inline columns follow the table's own columns.
struct InlineTextQuery {
    std::string sql;
    // For each column of the original statement: the column of `sql` that holds
    // its short text, or -1.
    std::vector<int> inlineColumn;
};

// Empty when the statement has no text blob or is not of the plain form.
std::optional<InlineTextQuery> inlineTextQuery(std::string_view sql,
                                               const std::vector<firebird::ColumnInfo>& columns,
                                               std::size_t limit);

// Whether a statement prepared from the query describes what it promised: the
// original columns first, then one VARCHAR of `limit` bytes per text blob.
bool describesInlineTexts(const InlineTextQuery& query,
                          const std::vector<firebird::ColumnInfo>& original,
                          const std::vector<firebird::ColumnInfo>& rewritten, std::size_t limit);

// Over a link with latency the rows and their texts come apart. The client
// library asks for rows in batches sized by the declared width of a row, at
// least ten to a batch, and each batch costs a round trip: a row carrying a
// text inline travels in small batches. So the rows come narrow, with the
// record's key and version in place of the text; and beside them, on other
// attachments, every text of the same statement packed into wide rows, many
// texts to a row. For a plain "SELECT * FROM <table> ..." with one text blob.
//
// A packed row holds `slotCount` columns of up to `slotBytes` bytes; read in
// order, they make a stream of texts, each as the record's key (8 bytes), its
// version and its length in decimal, each followed by a blank, then the
// text's bytes. A length of -1 marks a text too long to be packed, whose row
// reads it as a blob.
struct SplitTextQueries {
    // Longer texts than this are read as blobs all the same: a piece is cut
    // from the text's start each time, so the work grows with its square.
    static constexpr std::size_t kMaxBesideText = 256 * 1024;
    // Room kept in a slot for a text's header: a text up to the slot less
    // this goes in whole, a longer one in pieces.
    static constexpr std::size_t kHeaderRoom = 40;

    std::string rows;                // the table's columns, then the record's key and version
    std::vector<std::string> texts;  // for each stream, the texts that fall to it
    int textColumn = -1;             // the text blob among the original columns
    int recordKeyColumn = -1;        // in `rows`
    int versionColumn = -1;          // in `rows`
};

std::optional<SplitTextQueries> splitTextQueries(std::string_view sql,
                                                 const std::vector<firebird::ColumnInfo>& columns,
                                                 std::size_t streams, std::size_t slotCount,
                                                 std::size_t slotBytes);

// Whether the prepared statements describe what the queries promised.
bool describesSplitTexts(const SplitTextQueries& queries,
                         const std::vector<firebird::ColumnInfo>& original,
                         const std::vector<firebird::ColumnInfo>& rows,
                         const std::vector<firebird::ColumnInfo>& texts, std::size_t slotCount,
                         std::size_t slotBytes);

// The stream that brings the text of the record with this key.
std::size_t textStreamOf(std::string_view recordKey, std::size_t streams);

}  // namespace dataset
