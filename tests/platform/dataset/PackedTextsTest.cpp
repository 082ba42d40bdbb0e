// The packed-text format: the statements that bring the texts packed, and the
// reader, against the reference packer and against bytes out of form.

#include "dataset/fetch/PackedTexts.h"

#include "PackedTextPacker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Format = dataset::PackedTextFormat;

// Builds one packed text the way the reader expects it: the key, the version with no gap after it,
// a space, the decimal byte length, a space, then the text. For example, frame("KEY2KEY2", "18",
// "") gives "KEY2KEY218 0 ". By place the key is empty, so the number in the version slot is the
// whole header field.
std::string frame(const std::string& key, const std::string& version, const std::string& text) {
    return key + version + " " + std::to_string(text.size()) + " " + text;
}

using Keys = dataset::PackedTextKeys;

// Reads the columns in order; false when the reader refused one.
bool readAll(const std::vector<std::string>& columns, std::vector<dataset::PackedText>& texts,
             Keys keys = Keys::RecordVersions) {
    // A single reader takes every column so that a header or text cut at a column's end is carried
    // over and joined with the next column.
    dataset::PackedTextReader reader(keys);
    for (const std::string& c : columns) {
        // Texts read before a refusal stay in texts; the loop stops at the first column that feed
        // turns down.
        if (!reader.feed(c, texts))
            return false;
    }
    return true;
}

TEST(PackedTexts, EveryTextWholeWhereverTheColumnsCutThem) {
    const std::string big(9000, '\xFF');
    // The first key is eight bytes holding a NUL and spaces, and its text holds spaces and digits.
    // The reader must therefore take the key by its width and the text by its stated length, never
    // by splitting on spaces. "KEY3KEY319 -1 " is a text left out: length -1 and no bytes after
    // it.
    const std::string packed = frame(std::string("k\0 1 2 3 ", 8), "17", "a\xE7\xE3o 1 2 ") +
                               frame("KEY2KEY2", "18", "") + "KEY3KEY319 -1 " +
                               frame("KEY4KEY4", "20", big);
    // Cuts of 1 and 5 split every header and key inside a field. A cut of 4000 splits only the
    // 9000-byte text, across three columns. A cut of packed.size() puts everything in one column.
    for (const std::size_t cut :
         {std::size_t{1}, std::size_t{5}, std::size_t{4000}, packed.size()}) {
        SCOPED_TRACE("columns of " + std::to_string(cut));
        std::vector<std::string> columns;
        // The last column holds whatever is left, so it may be shorter than cut.
        for (std::size_t at = 0; at < packed.size(); at += cut)
            columns.push_back(packed.substr(at, cut));
        std::vector<dataset::PackedText> texts;
        ASSERT_TRUE(readAll(columns, texts));
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0].recordKey, std::string("k\0 1 2 3 ", 8));
        EXPECT_EQ(texts[0].version, 17);
        EXPECT_EQ(texts[0].bytes, std::string("a\xE7\xE3o 1 2 "));
        EXPECT_EQ(texts[1].bytes, std::string());
        EXPECT_EQ(texts[2].recordKey, "KEY3KEY3");
        // A length of -1 yields an empty optional, unlike text 1, whose bytes are present but
        // empty.
        EXPECT_FALSE(texts[2].bytes) << "too long to be packed";
        EXPECT_EQ(texts[3].version, 20);
        EXPECT_TRUE(texts[3].bytes == big);
    }
}

TEST(PackedTexts, TextsPackedByTheRulesReadBackWhole) {
    // whole is the room a column leaves for a text once a header is allowed for. The sizes step
    // one byte either side of it, of a full column, of several columns and of kMaxText.
    const std::size_t whole = Format::kColumnBytes - Format::kHeaderRoom;
    const std::size_t sizes[] = {0,
                                 1,
                                 whole - 1,
                                 whole,
                                 whole + 1,
                                 Format::kColumnBytes,
                                 Format::kColumnBytes + 1,
                                 3 * Format::kColumnBytes,
                                 Format::kMaxText,
                                 Format::kMaxText + 1};
    // Both kinds of key go through the same texts: by place the key is empty and the number is a
    // running place, and by record version it is a key and a version.
    for (const Keys keys : {Keys::RecordVersions, Keys::Places}) {
        SCOPED_TRACE(keys == Keys::Places ? "by place" : "by record version");
        // Every size after every other, so each starts at many places of a column.
        std::vector<packing::Text> texts;
        std::int64_t place = 0;
        for (const std::size_t a : sizes) {
            for (const std::size_t b : sizes) {
                for (const std::size_t size : {a, b}) {
                    // n, the text's index, is written into key byte 4, the version and the byte
                    // pattern, so no two texts compare equal by chance. Byte 7 is a space inside
                    // the key.
                    const auto n = static_cast<unsigned>(texts.size());
                    std::string key(Format::kKeyBytes, '\0');
                    key[4] = static_cast<char>(n);
                    key[7] = ' ';
                    std::string bytes(size, '\0');
                    for (std::size_t i = 0; i < size; ++i)
                        bytes[i] = static_cast<char>((i * 131 + n) % 256);
                    if (keys == Keys::Places)
                        texts.push_back({"", place++, bytes});
                    else
                        texts.push_back({key, static_cast<std::int64_t>(n) * 1'000'003, bytes});
                }
            }
            // One left-out text follows each row of sizes, so a missing text also falls at many
            // offsets within a column.
            texts.push_back({keys == Keys::Places ? "" : std::string(Format::kKeyBytes, 'n'), 1,
                             std::nullopt});  // left out
        }
        // The reference packer must give rows exactly kColumns wide, each column either absent or
        // at most kColumnBytes long.
        const std::vector<packing::Row> rows = packing::pack(texts);
        for (const packing::Row& row : rows) {
            ASSERT_EQ(row.size(), Format::kColumns);
            for (const auto& column : row)
                ASSERT_TRUE(!column || column->size() <= Format::kColumnBytes);
        }
        std::vector<dataset::PackedText> got;
        ASSERT_TRUE(readAll(packing::columnsOf(rows), got, keys));
        // expected gives what a reader should produce from these texts under the same keys. got is
        // compared against it one text at a time.
        const std::vector<dataset::PackedText> want = packing::expected(texts, keys);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == want[i]) << "text " << i;  // by hand: no megabytes printed
    }
}

TEST(PackedTexts, BytesOutOfFormStopTheReading) {
    // By place the header is the place and the length.
    const Keys version = Keys::RecordVersions;
    const Keys place = Keys::Places;
    const struct {
        Keys keys;
        std::string bytes;
        const char* what;
    } cases[] = {
        {version, "KEY1KEY1x 3 abc", "a letter in the version"},
        {version, "KEY1KEY1 3 abc", "no version"},
        {version, "KEY1KEY11 +3 abc", "a sign before the length"},
        {version, "KEY1KEY11 3x abc", "a letter in the length"},
        {version, "KEY1KEY112 -2 ", "a length below -1"},
        {version, "KEY1KEY1" + std::string(60, '1'), "a header with no end"},
        {version, "KEY1KEY199999999999999999999 3 abc", "a version beyond 64 bits"},
        {version, "KEY1KEY11 " + std::to_string(Format::kMaxText + 1) + " ",
         "longer than any packed text"},
        {version, "KEY1KEY11 9223372036854775807 ", "the longest length of all"},
        {version, "KEYEY75 -2 1111113775998854020 1 z", "a length that would be held in memory"},
        {place, "-1 3 abc", "a place below 0"},
        {place, "1x 3 abc", "a letter in the place"},
        {place, "KEY1KEY11 3 abc", "a record's key by place"},
        {place, " 3 abc", "no place"},
        {place, std::string(60, '1'), "a header with no end by place"},
    };
    // Each bad case is fed right after a good "ok" text in the same column, so the test also
    // checks that a refusal keeps what came before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool byPlace = c.keys == place;
        dataset::PackedTextReader reader(c.keys);
        std::vector<dataset::PackedText> texts;
        EXPECT_FALSE(reader.feed(
            frame(byPlace ? "" : "KEY0KEY0", byPlace ? "0" : "1", "ok") + c.bytes, texts));
        ASSERT_EQ(texts.size(), 1u) << "what came before stands";
        EXPECT_EQ(texts[0], (dataset::PackedText{byPlace ? "0" : "KEY0KEY0", byPlace ? 0 : 1,
                                                 std::string("ok")}));
        // After a refusal the reader stays refused, even for a well-formed text.
        EXPECT_FALSE(reader.feed("KEY2KEY21 1 z", texts));
        EXPECT_EQ(texts.size(), 1u);
    }
}

TEST(PackedTexts, QueriesOnlyForOneTextBlobOfThePlainForm) {
    using firebird::ColumnType;
    const std::vector<firebird::ColumnInfo> columns = {
        {"ID", "LOG", ColumnType::Double, 0, 0, 0, false},
        {"LOG", "LOG", ColumnType::Blob, 0, 0, 1, true},
    };
    const std::string sql = "SELECT * FROM LOG WHERE ID > 1 ORDER BY ID";
    // The blob column LOG has subType 1. It is the only blob, so the plain SELECT * over LOG
    // qualifies.
    const auto q = dataset::packedTextQueries(sql, columns);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->textColumn, 1);
    // LOG.* yields ID at 0 and LOG at 1. The appended RDB$DB_KEY and RDB$RECORD_VERSION then fall
    // at 2 and 3.
    EXPECT_EQ(q->recordKeyColumn, 2);
    EXPECT_EQ(q->versionColumn, 3);
    // Both keep the statement's own conditions and order.
    EXPECT_EQ(q->rows,
              "SELECT LOG.*, LOG.RDB$DB_KEY, LOG.RDB$RECORD_VERSION FROM LOG WHERE ID > 1 ORDER BY "
              "ID");
    // The texts query is an EXECUTE BLOCK that selects only the quoted blob column, under the same
    // WHERE and ORDER BY as the rows query.
    EXPECT_TRUE(q->texts.starts_with("EXECUTE BLOCK"));
    EXPECT_NE(q->texts.find("LOG.\"LOG\" FROM LOG WHERE ID > 1 ORDER BY ID\n"), std::string::npos);
    // The statement's own text is taken as it is, braces too.
    const auto literal =
        dataset::packedTextQueries("SELECT * FROM LOG WHERE LOG LIKE '%{rest}%'", columns);
    ASSERT_TRUE(literal);
    EXPECT_NE(literal->texts.find("WHERE LOG LIKE '%{rest}%'\n"), std::string::npos);

    // By place the rows come by the statement itself, and the texts by the
    // same records in the same order, named by their place.
    const auto places = dataset::packedTextQueries(sql, columns, Keys::Places);
    ASSERT_TRUE(places);
    EXPECT_EQ(places->rows, sql);
    EXPECT_EQ(places->recordKeyColumn, -1);
    EXPECT_EQ(places->versionColumn, -1);
    // By place there is no key or version column to ask for, so both indices are -1 and one is
    // empty.
    EXPECT_TRUE(places->one.empty());
    EXPECT_NE(places->texts.find("FOR SELECT LOG.\"LOG\" FROM LOG WHERE ID > 1 ORDER BY ID\n  "
                                 "INTO :B DO"),
              std::string::npos);

    auto twoTexts = columns;
    twoTexts.push_back({"MORE", "LOG", ColumnType::Blob, 0, 0, 1, true});
    // A second text blob makes it unclear which column holds the texts, so no queries are made.
    EXPECT_FALSE(dataset::packedTextQueries(sql, twoTexts)) << "two text blobs";
    // The alias L makes the statement other than the plain SELECT * FROM table form, so no queries
    // are made.
    EXPECT_FALSE(dataset::packedTextQueries("SELECT * FROM LOG L", columns))
        << "not the plain form";
    auto binary = columns;
    // With subType 0 the blob is no longer a text blob, leaving no column to pack.
    binary[1].subType = 0;
    EXPECT_FALSE(dataset::packedTextQueries(sql, binary)) << "no text blob";
}

// Texts are named by their place only where the rows come in one order.
TEST(PackedTexts, AnOrderIsTotalWhenItHoldsEveryColumnOfThePrimaryKey) {
    const std::vector<std::string> id = {"ID"};
    const std::vector<std::string> pair = {"A", "B"};
    const struct {
        const char* sql;
        const std::vector<std::string>& key;
        bool total;
    } cases[] = {
        {"SELECT * FROM LOG WHERE ID > 0 ORDER BY ID", id, true},
        {"SELECT * FROM LOG ORDER BY id", id, true},
        {"SELECT * FROM LOG ORDER BY DATA, ID", id, true},
        {"SELECT * FROM LOG ORDER BY ID ASC", id, true},
        {"SELECT * FROM LOG ORDER BY B, A", pair, true},
        {"SELECT * FROM LOG ORDER BY A", pair, false},
        {"SELECT * FROM LOG ORDER BY DATA", id, false},
        {"SELECT * FROM LOG", id, false},
        {"SELECT * FROM LOG ORDER BY ID", {}, false},
        {"SELECT * FROM LOG ORDER BY ID DESC", id, false},  // not read as a plain order
        {"SELECT * FROM LOG WHERE USUARIO = 'ORDER BY ID'", id, false},
        {"SELECT * FROM LOG /* ORDER BY ID */", id, false},
        {"SELECT * FROM LOG ORDER BY ID ROWS 10", id, false},
    };
    // The order is total only when ORDER BY holds every primary-key column, matched regardless of
    // case and in any order. An empty key is never total. A DESC column is not read as a plain
    // order. An ORDER BY inside a string literal or a comment is not counted. A trailing ROWS
    // clause makes the order not total.
    for (const auto& c : cases)
        EXPECT_EQ(dataset::ordersTotallyBy(c.sql, c.key), c.total) << c.sql;
}

}  // namespace
