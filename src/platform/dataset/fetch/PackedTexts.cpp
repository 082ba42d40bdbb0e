#include "PackedTexts.h"

#include "PlainSelect.h"

#include "dataset/SqlText.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace dataset {

namespace {

using Format = PackedTextFormat;

// The packing block. It reads the statement's records in their own order, as
// text B with, by record version, key K and version V, and packs each text as
// parts T: its header (K and V, or by place N, the text's place) with the
// text itself when both fit a column, else the header and then pieces of a
// column's width. S is the column being filled: a part goes onto it while it
// fits, else S is put as column J ({putColumn}, as the last one is too) and
// the part starts the next; after column kColumns the row is returned. W is
// the text whole when a column holds it with its header (a longer one fails
// the cast), read with a single look at the blob; most texts are short, and
// go onto S at once when it has room for the header as well. In server time
// that is a sixth less than taking the length first and every part through
// the loop. The names in braces are filled in by packingBlock.
constexpr std::string_view kPackingBlock = R"(EXECUTE BLOCK RETURNS (
  P1 VARCHAR({width}) CHARACTER SET OCTETS, P2 VARCHAR({width}) CHARACTER SET OCTETS,
  P3 VARCHAR({width}) CHARACTER SET OCTETS, P4 VARCHAR({width}) CHARACTER SET OCTETS,
  P5 VARCHAR({width}) CHARACTER SET OCTETS, P6 VARCHAR({width}) CHARACTER SET OCTETS,
  P7 VARCHAR({width}) CHARACTER SET OCTETS, P8 VARCHAR({width}) CHARACTER SET OCTETS)
AS
DECLARE B TYPE OF COLUMN {table}.{text};
DECLARE K CHAR({keyBytes}) CHARACTER SET OCTETS;
DECLARE V BIGINT;
DECLARE N BIGINT = 0;
DECLARE L INTEGER;
DECLARE I INTEGER;
DECLARE J INTEGER = 1;
DECLARE S VARCHAR({width}) CHARACTER SET OCTETS = '';
DECLARE T VARCHAR({width}) CHARACTER SET OCTETS;
DECLARE W VARCHAR({whole}) CHARACTER SET OCTETS;
BEGIN
  FOR SELECT {keys}{table}.{text}{rest}
  INTO {into} DO
  IF (B IS NOT NULL) THEN
  BEGIN
    BEGIN
      W = CAST(B AS VARCHAR({whole}) CHARACTER SET OCTETS);
      WHEN GDSCODE ARITH_EXCEPT DO W = NULL;
    END
    IF (W IS NOT NULL AND OCTET_LENGTH(S) + OCTET_LENGTH(W) <= {whole}) THEN
      S = S || ({head} || ' ' || OCTET_LENGTH(W) || ' ' || W);
    ELSE
    BEGIN
      IF (W IS NOT NULL) THEN
      BEGIN
        L = OCTET_LENGTH(W);
        T = {head} || ' ' || L || ' ' || W;
        I = L + 1;
      END
      ELSE
      BEGIN
        L = OCTET_LENGTH(B);
        IF (L > {maxText}) THEN
        BEGIN
          T = {head} || ' -1 ';
          L = 0;
        END
        ELSE
          T = {head} || ' ' || L || ' ';
        I = 1;
      END
      WHILE (1 = 1) DO
      BEGIN
        IF (OCTET_LENGTH(S) + OCTET_LENGTH(T) <= {width}) THEN
          S = S || T;
        ELSE
        BEGIN
          {putColumn}
          IF (J > {columns}) THEN
          BEGIN
            SUSPEND;
            P1 = NULL; P2 = NULL; P3 = NULL; P4 = NULL;
            P5 = NULL; P6 = NULL; P7 = NULL; P8 = NULL;
            J = 1;
          END
          S = T;
        END
        IF (I > L) THEN LEAVE;
        T = CAST(SUBSTRING(B FROM I FOR {width}) AS VARCHAR({width}) CHARACTER SET OCTETS);
        I = I + {width};
      END
    END
    N = N + 1;
  END
  IF (OCTET_LENGTH(S) > 0) THEN
  BEGIN
    {putColumn}
  END
  IF (J > 1) THEN SUSPEND;
END)";
// S put as column J, and J moved on to the next.
constexpr std::string_view kPutColumn =
    "IF (J = 1) THEN P1 = S; ELSE IF (J = 2) THEN P2 = S; ELSE IF (J = 3) THEN P3 = S;\n"
    "ELSE IF (J = 4) THEN P4 = S; ELSE IF (J = 5) THEN P5 = S; ELSE IF (J = 6) THEN P6 = S;\n"
    "ELSE IF (J = 7) THEN P7 = S; ELSE P8 = S;\n"
    "J = J + 1;";
static_assert(Format::kColumns == 8, "the packing block names its columns P1 to P8");
static_assert(Format::kColumnsByPlace <= Format::kColumns);
// A whole text's header fits the room kept for it: the key, a version of up
// to 19 digits, a length of up to 4 and two blanks.
static_assert(Format::kColumnBytes - Format::kHeaderRoom < 10000 &&
              Format::kHeaderRoom >= Format::kKeyBytes + 19 + 4 + 2);

// The block with every name in braces replaced, in one pass: a value is never
// read again, so braces in the statement's own clauses stay as they are.
std::string packingBlock(const PlainSelect& select, const std::string& textName,
                         PackedTextKeys keys) {
    const bool byPlace = keys == PackedTextKeys::Places;
    const std::string& t = select.table;
    const std::pair<std::string_view, std::string> values[] = {
        {"keys", byPlace ? "" : t + ".RDB$DB_KEY, " + t + ".RDB$RECORD_VERSION, "},
        {"into", byPlace ? ":B" : ":K, :V, :B"},
        {"head", byPlace ? "N" : "K || V"},
        {"table", t},
        {"text", textName},
        {"rest", select.rest},
        {"width", std::to_string(Format::kColumnBytes)},
        {"whole", std::to_string(Format::kColumnBytes - Format::kHeaderRoom)},
        {"maxText", std::to_string(Format::kMaxText)},
        {"keyBytes", std::to_string(Format::kKeyBytes)},
        {"columns", std::to_string(byPlace ? Format::kColumnsByPlace : Format::kColumns)},
        {"putColumn", std::string(kPutColumn)},
    };
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = kPackingBlock.find('{', at);
        out += kPackingBlock.substr(at, open - at);
        if (open == std::string_view::npos)
            return out;
        const std::size_t close = kPackingBlock.find('}', open);
        const std::string_view name = kPackingBlock.substr(open + 1, close - open - 1);
        const auto value = std::find_if(std::begin(values), std::end(values),
                                        [&](const auto& v) { return v.first == name; });
        if (value == std::end(values))
            throw std::logic_error("the packing block names an unknown value");
        out += value->second;
        at = close + 1;
    }
}

// A decimal number followed by a blank at `at`; moves `at` past the blank.
std::optional<std::int64_t> number(std::string_view s, std::size_t& at) {
    const std::size_t blank = s.find(' ', at);
    if (blank == std::string_view::npos || blank == at)
        return {};
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(s.data() + at, s.data() + blank, value);
    if (error != std::errc() || end != s.data() + blank)
        return {};
    at = blank + 1;
    return value;
}

}  // namespace

std::optional<PackedTextQueries> packedTextQueries(std::string_view sql,
                                                   const std::vector<firebird::ColumnInfo>& columns,
                                                   PackedTextKeys keys) {
    if (std::count_if(columns.begin(), columns.end(), isTextBlob) != 1)
        return {};
    const std::optional<PlainSelect> select = plainSelect(sql, columns);
    if (!select)
        return {};
    PackedTextQueries q;
    q.keys = keys;
    q.textColumn = static_cast<int>(std::find_if(columns.begin(), columns.end(), isTextBlob) -
                                    columns.begin());
    const std::string& t = select->table;
    const std::string textName = quotedName(columns[static_cast<std::size_t>(q.textColumn)].name);
    q.texts = packingBlock(*select, textName, keys);
    if (keys == PackedTextKeys::Places) {
        q.rows = std::string(sql);
        return q;
    }
    q.rows =
        "SELECT " + t + ".*, " + t + ".RDB$DB_KEY, " + t + ".RDB$RECORD_VERSION" + select->rest;
    q.recordKeyColumn = static_cast<int>(columns.size());
    q.versionColumn = q.recordKeyColumn + 1;
    const std::string text = t + "." + textName;
    const std::string most = std::to_string(Format::kOneBytes);
    q.one = "SELECT CASE WHEN OCTET_LENGTH(" + text + ") <= " + most + " THEN CAST(" + text +
            " AS VARCHAR(" + most + ") CHARACTER SET OCTETS) END, OCTET_LENGTH(" + text + "), " +
            text + " FROM " + t + " WHERE " + t + ".RDB$DB_KEY = ?";
    return q;
}

bool ordersTotallyBy(std::string_view sql, const std::vector<std::string>& primaryKey) {
    if (primaryKey.empty())
        return false;
    const std::vector<std::string> ordered = trailingOrderBy(sql);  // upper-cased
    return std::all_of(primaryKey.begin(), primaryKey.end(), [&](const std::string& column) {
        return std::find(ordered.begin(), ordered.end(), column) != ordered.end();
    });
}

bool describesPackedRows(const PackedTextQueries& queries,
                         const std::vector<firebird::ColumnInfo>& original,
                         const std::vector<firebird::ColumnInfo>& rows) {
    const bool byPlace = queries.keys == PackedTextKeys::Places;
    if (rows.size() != original.size() + (byPlace ? 0 : 2) || !beginsWithColumns(rows, original))
        return false;
    if (byPlace)
        return true;
    const auto& key = rows[static_cast<std::size_t>(queries.recordKeyColumn)];
    return key.type == firebird::ColumnType::Char &&
           key.size == static_cast<int>(Format::kKeyBytes) &&
           rows[static_cast<std::size_t>(queries.versionColumn)].type ==
               firebird::ColumnType::BigInt;
}

bool describesPackingBlock(const std::vector<firebird::ColumnInfo>& texts) {
    return texts.size() == Format::kColumns &&
           std::all_of(texts.begin(), texts.end(), [](const firebird::ColumnInfo& c) {
               return c.type == firebird::ColumnType::Varchar &&
                      c.size == static_cast<int>(Format::kColumnBytes);
           });
}

bool PackedTextReader::feed(std::string_view column, std::vector<PackedText>& done) {
    while (!broken_ && !column.empty()) {
        if (!inText_ && !readHeader(column, done))
            break;
        if (!inText_)
            continue;
        const std::size_t n = std::min(missing_, column.size());
        text_.bytes->append(column.substr(0, n));
        column.remove_prefix(n);
        missing_ -= n;
        if (missing_ == 0) {
            done.push_back(std::move(text_));
            text_ = {};
            inText_ = false;
        }
    }
    return !broken_;
}

// Takes what the column holds of the header; false when it is not complete
// yet or not a header at all.
bool PackedTextReader::readHeader(std::string_view& column, std::vector<PackedText>& done) {
    // Both blanks after the key, which may hold any byte, end the header.
    const std::size_t keyBytes = keys_ == PackedTextKeys::Places ? 0 : Format::kKeyBytes;
    std::size_t blanks = 0;
    for (std::size_t i = keyBytes; i < header_.size(); ++i)
        blanks += header_[i] == ' ';
    while (blanks < 2 && !column.empty()) {
        const char c = column.front();
        column.remove_prefix(1);
        if (header_.size() >= keyBytes && c == ' ')
            ++blanks;
        header_ += c;
        if (header_.size() > Format::kMaxHeader) {
            broken_ = true;
            return false;
        }
    }
    if (blanks < 2)
        return false;
    std::size_t at = keyBytes;
    const auto name = number(header_, at);  // the version, or by place the place
    const auto length = number(header_, at);
    // No text longer than kMaxText is packed: a greater length is damage, and
    // would have the reader hold that much memory for it.
    if (!name || !length || *length < -1 || *length > static_cast<std::int64_t>(Format::kMaxText) ||
        (keys_ == PackedTextKeys::Places && *name < 0)) {
        broken_ = true;
        return false;
    }
    if (keys_ == PackedTextKeys::Places) {
        text_.recordKey = std::to_string(*name);
        text_.version = 0;
    } else {
        text_.recordKey = header_.substr(0, Format::kKeyBytes);
        text_.version = *name;
    }
    header_.clear();
    if (*length >= 0)
        text_.bytes.emplace();
    if (*length <= 0) {
        done.push_back(std::move(text_));
        text_ = {};
        return true;
    }
    text_.bytes->reserve(static_cast<std::size_t>(*length));
    missing_ = static_cast<std::size_t>(*length);
    inText_ = true;
    return true;
}

}  // namespace dataset
