#pragma once

#include "InlineTexts.h"
#include "PackedTexts.h"

#include "firebird/Statement.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// How the texts of a fetch came from the server.
enum class TextWay {
    Packed,  // many to a row, by a statement of their own (PackedTexts.h)
    Inline,  // those up to the inline limit with their rows, longer ones as blobs
    Blobs,   // every text as a blob
};

// The fetch of one statement: the ways its texts may come, each there only
// when the statement allows it, tried in this order by fetchRows. A way falls
// to the next when the server describes its statements otherwise than
// promised, or refuses the packed ones; last comes the statement as it is,
// every text a blob. By record version the packing block is checked only on
// the texts' own attachment, once the rows are under way: refused there, it
// brings no text, and each row reads its blob.
struct FetchPlan {
    std::optional<PackedTextQueries> packed;
    std::optional<InlineTextQuery> inlined;
};

// Reading a text blob costs round trips for every row. Over a link with
// latency the texts come packed when the statement allows it (a row carrying
// its text inline travels in batches several times smaller than a row
// without it, each batch a round trip; packed texts travel many to a row),
// and over loopback too (packsTextsOver); else, on the local engine (no
// `roundTrip`), texts up to `inlineLimit` bytes come inline (0: none).
// Over a link of less than a millisecond, packed texts are named by their
// place when the statement orders its rows by every column of `primaryKey`,
// the table's, and selects the same rows each time it runs
// (selectsAlikeEachRun); by their record's key and version otherwise
// (PackedTextKeys).
// Figures of each plan through links of 2 and 20 ms: scripts/bench.sh
// --links 2,20.
FetchPlan chooseFetchPlan(std::optional<std::chrono::microseconds> roundTrip, std::string_view sql,
                          const std::vector<firebird::ColumnInfo>& columns, std::size_t inlineLimit,
                          const std::vector<std::string>& primaryKey = {});

// Whether the plan for a link of this round trip brings the texts packed,
// where the statement allows it.
bool packsTextsOver(std::optional<std::chrono::microseconds> roundTrip);

// Whether texts that come after their rows are read alongside them rather
// than once they are in. Over a slow link both ends mostly wait on it, and
// the texts are in with the rows; over a fast one the server and the viewer
// share the processors, and the rows come sooner alone. Through a link of
// 2 ms, 100,000 entries: the rows at 1.01x the bare loop when the texts wait
// for them, 2.05x alongside; 20 ms: 1.04x and 1.10x, every text in at 1.93x
// and 1.10x. Figures: scripts/bench.sh --links 2,20.
bool readsTextsAlongsideRows(std::optional<std::chrono::microseconds> roundTrip);

}  // namespace dataset
