#include "InlineTexts.h"

#include "dataset/SqlText.h"

#include <algorithm>

namespace dataset {

namespace {

bool isTextBlob(const firebird::ColumnInfo& c) {
    return c.type == firebird::ColumnType::Blob && c.subType == 1;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return s;
}

std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

}  // namespace

std::optional<InlineTextQuery> inlineTextQuery(std::string_view sql,
                                               const std::vector<firebird::ColumnInfo>& columns,
                                               std::size_t limit) {
    if (limit == 0 || std::none_of(columns.begin(), columns.end(), isTextBlob))
        return {};
    const std::optional<SimpleSelect> select = parseSimpleSelect(sql);
    if (!select)
        return {};
    // Every column must come from that one table, so "<table>.*" gives them all.
    const std::string table = upper(select->table);
    for (const auto& c : columns) {
        if (c.relation != table)
            return {};
    }

    const std::string n = std::to_string(limit);
    InlineTextQuery query;
    query.sql = "SELECT " + select->table + ".*";
    int next = static_cast<int>(columns.size());
    for (const auto& c : columns) {
        if (!isTextBlob(c)) {
            query.inlineColumn.push_back(-1);
            continue;
        }
        const std::string col = select->table + "." + quotedName(c.name);
        // IIF evaluates the cast only for a text that fits: a longer one would
        // fail the whole statement with a truncation error.
        query.sql += ", IIF(OCTET_LENGTH(" + col + ") <= " + n + ", CAST(" + col + " AS VARCHAR(" +
                     n + ")), NULL)";
        query.inlineColumn.push_back(next++);
    }
    query.sql += sql.substr(select->afterStar);
    return query;
}

bool describesInlineTexts(const InlineTextQuery& query,
                          const std::vector<firebird::ColumnInfo>& original,
                          const std::vector<firebird::ColumnInfo>& rewritten, std::size_t limit) {
    const int extra = static_cast<int>(std::count_if(
        query.inlineColumn.begin(), query.inlineColumn.end(), [](int c) { return c >= 0; }));
    if (rewritten.size() != original.size() + static_cast<std::size_t>(extra))
        return false;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const auto& a = original[i];
        const auto& b = rewritten[i];
        if (a.name != b.name || a.type != b.type || a.size != b.size || a.subType != b.subType ||
            a.nullable != b.nullable) {
            return false;
        }
    }
    // A VARCHAR of a multi-byte character set would be wider than `limit` bytes.
    for (std::size_t i = original.size(); i < rewritten.size(); ++i) {
        if (rewritten[i].type != firebird::ColumnType::Varchar ||
            rewritten[i].size != static_cast<int>(limit)) {
            return false;
        }
    }
    return true;
}

std::optional<SplitTextQueries> splitTextQueries(std::string_view sql,
                                                 const std::vector<firebird::ColumnInfo>& columns,
                                                 std::size_t streams, std::size_t slotCount,
                                                 std::size_t slotBytes) {
    // A slot holds at least a header and a piece of text.
    if (streams == 0 || streams > 256 || slotCount == 0 || slotBytes < 100 ||
        std::count_if(columns.begin(), columns.end(), isTextBlob) != 1) {
        return {};
    }
    const std::optional<SimpleSelect> select = parseSimpleSelect(sql);
    if (!select)
        return {};
    const std::string table = upper(select->table);
    SplitTextQueries q;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].relation != table)
            return {};
        if (isTextBlob(columns[i]))
            q.textColumn = static_cast<int>(i);
    }

    const std::string& t = select->table;
    const std::string rest(sql.substr(select->afterStar));
    q.rows = "SELECT " + t + ".*, " + t + ".RDB$DB_KEY, " + t + ".RDB$RECORD_VERSION" + rest;
    q.recordKeyColumn = static_cast<int>(columns.size());
    q.versionColumn = q.recordKeyColumn + 1;

    const std::string w = std::to_string(slotBytes);
    const std::string octets = "VARCHAR(" + w + ") CHARACTER SET OCTETS";
    const std::string textName = quotedName(columns[static_cast<std::size_t>(q.textColumn)].name);
    std::string returns, clear, put;
    for (std::size_t j = 1; j <= slotCount; ++j) {
        const std::string slot = "P" + std::to_string(j);
        returns += (j > 1 ? ", " : "") + slot + " " + octets;
        clear += slot + " = NULL; ";
        put += (j < slotCount ? "IF (J = " + std::to_string(j) + ") THEN " : std::string()) + slot +
               " = S; " + (j < slotCount ? "ELSE " : "");
    }
    // The texts in the statement's own order, each added whole to the slot
    // being filled when it fits, else to the next; a long one goes in pieces.
    const std::string max = std::to_string(SplitTextQueries::kMaxBesideText);
    for (std::size_t stream = 0; stream < streams; ++stream) {
        const std::string mine = streams == 1 ? std::string()
                                              : " AND MOD(ASCII_VAL(SUBSTRING(K FROM 5 FOR 1)), " +
                                                    std::to_string(streams) +
                                                    ") = " + std::to_string(stream);
        q.texts.push_back(
            "EXECUTE BLOCK RETURNS (" + returns + ") AS DECLARE B TYPE OF COLUMN " + t + "." +
            textName +
            "; DECLARE K CHAR(8) CHARACTER SET OCTETS; DECLARE V BIGINT; DECLARE L INTEGER; "
            "DECLARE I INTEGER; DECLARE J INTEGER = 1; DECLARE S " +
            octets + " = ''; DECLARE T " + octets + "; BEGIN FOR SELECT " + t + ".RDB$DB_KEY, " +
            t + ".RDB$RECORD_VERSION, " + t + "." + textName + rest +
            " INTO :K, :V, :B DO IF (B IS NOT NULL" + mine +
            ") THEN BEGIN L = OCTET_LENGTH(B); IF (L > " + max +
            ") THEN BEGIN T = K || V || ' -1 '; L = 0; I = 1; END ELSE IF (L <= " +
            std::to_string(slotBytes - SplitTextQueries::kHeaderRoom) +
            ") THEN BEGIN T = K || V || ' ' || L || ' ' || CAST(B AS " + octets +
            "); I = L + 1; END ELSE BEGIN T = K || V || ' ' || L || ' '; I = 1; END "
            "WHILE (1 = 1) DO BEGIN IF (OCTET_LENGTH(S) + OCTET_LENGTH(T) <= " +
            w + ") THEN S = S || T; ELSE BEGIN " + put + "J = J + 1; IF (J > " +
            std::to_string(slotCount) + ") THEN BEGIN SUSPEND; " + clear +
            "J = 1; END S = T; END IF (I > L) THEN LEAVE; T = CAST(SUBSTRING(B FROM I FOR " + w +
            ") AS " + octets + "); I = I + " + w +
            "; END END IF (OCTET_LENGTH(S) > 0) THEN BEGIN " + put +
            "J = J + 1; END IF (J > 1) THEN SUSPEND; END");
    }
    return q;
}

bool describesSplitTexts(const SplitTextQueries& queries,
                         const std::vector<firebird::ColumnInfo>& original,
                         const std::vector<firebird::ColumnInfo>& rows,
                         const std::vector<firebird::ColumnInfo>& texts, std::size_t slotCount,
                         std::size_t slotBytes) {
    if (rows.size() != original.size() + 2 || texts.size() != slotCount)
        return false;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const auto& a = original[i];
        const auto& b = rows[i];
        if (a.name != b.name || a.type != b.type || a.size != b.size || a.subType != b.subType ||
            a.nullable != b.nullable) {
            return false;
        }
    }
    const auto& key = rows[static_cast<std::size_t>(queries.recordKeyColumn)];
    if (key.type != firebird::ColumnType::Char || key.size != 8 ||
        rows[static_cast<std::size_t>(queries.versionColumn)].type !=
            firebird::ColumnType::BigInt) {
        return false;
    }
    return std::all_of(texts.begin(), texts.end(), [&](const firebird::ColumnInfo& c) {
        return c.type == firebird::ColumnType::Varchar && c.size == static_cast<int>(slotBytes);
    });
}

std::size_t textStreamOf(std::string_view recordKey, std::size_t streams) {
    // The low byte of the record's number, as the statements pick it.
    return recordKey.size() > 4 ? static_cast<unsigned char>(recordKey[4]) % streams : 0;
}

}  // namespace dataset
