#pragma once

// The packed-text format (dataset/fetch/PackedTexts.h) written a second time,
// apart from the server's packing block: the packed rows it returns for given
// texts. Tests and the fuzz target check the reader against it, and the
// server's packing against it byte for byte.

#include "dataset/fetch/PackedTexts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace packing {

// By place (PackedTextKeys::Places) the key is empty and the version is the
// text's place.
struct Text {
    std::string recordKey;  // kKeyBytes bytes
    std::int64_t version = 0;
    std::optional<std::string> bytes;  // none: a null text
};

// A packed row: kColumns columns, null where nothing was put.
using Row = std::vector<std::optional<std::string>>;

// The rows the packing block returns for these texts, in their order, with
// `filled` columns of each row filled.
inline std::vector<Row> pack(const std::vector<Text>& texts,
                             std::size_t filled = dataset::PackedTextFormat::kColumns) {
    using Format = dataset::PackedTextFormat;
    std::vector<Row> rows;
    Row row(Format::kColumns);
    std::size_t column = 0;
    std::string filling;
    const auto put = [&] {
        row[column++] = filling;
        if (column == filled) {
            rows.push_back(row);
            row.assign(Format::kColumns, std::nullopt);
            column = 0;
        }
    };
    const auto add = [&](const std::string& part) {
        if (filling.size() + part.size() <= Format::kColumnBytes) {
            filling += part;
        } else {
            put();
            filling = part;
        }
    };
    for (const Text& t : texts) {
        if (!t.bytes)
            continue;
        const std::string head = t.recordKey + std::to_string(t.version) + " ";
        const std::string& b = *t.bytes;
        if (b.size() > Format::kMaxText) {
            add(head + "-1 ");
        } else if (b.size() <= Format::kColumnBytes - Format::kHeaderRoom) {
            add(head + std::to_string(b.size()) + " " + b);
        } else {
            add(head + std::to_string(b.size()) + " ");
            for (std::size_t at = 0; at < b.size(); at += Format::kColumnBytes)
                add(b.substr(at, Format::kColumnBytes));
        }
    }
    if (!filling.empty())
        put();
    if (column > 0)
        rows.push_back(row);
    return rows;
}

// What the reader should give for these texts: each one not null, with no
// bytes when it is too long to be packed.
inline std::vector<dataset::PackedText> expected(
    const std::vector<Text>& texts,
    dataset::PackedTextKeys keys = dataset::PackedTextKeys::RecordVersions) {
    std::vector<dataset::PackedText> out;
    for (const Text& t : texts) {
        if (!t.bytes)
            continue;
        dataset::PackedText p{t.recordKey, t.version, {}};
        if (keys == dataset::PackedTextKeys::Places)
            p = {std::to_string(t.version), 0, {}};
        if (t.bytes->size() <= dataset::PackedTextFormat::kMaxText)
            p.bytes = t.bytes;
        out.push_back(std::move(p));
    }
    return out;
}

// The rows' columns that are not null, in order, as the reader takes them.
inline std::vector<std::string> columnsOf(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) {
        for (const auto& c : row) {
            if (c)
                out.push_back(*c);
        }
    }
    return out;
}

}  // namespace packing
