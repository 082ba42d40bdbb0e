// The packed texts' reader, by record version or by place: any bytes, cut
// into columns anywhere, are read alike or refused alike, with no read past
// the end and no text the format does not allow; texts packed by the
// reference packer read back whole.

#include "FuzzSupport.h"

#include "PackedTextPacker.h"
#include "dataset/fetch/PackedTexts.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Format = dataset::PackedTextFormat;
using Keys = dataset::PackedTextKeys;

struct Reading {
    bool ok = true;
    std::vector<dataset::PackedText> texts;
};

Reading read(std::string_view bytes, std::size_t column, Keys keys) {
    dataset::PackedTextReader reader(keys);
    Reading r;
    for (std::size_t at = 0; at < bytes.size() && r.ok; at += column)
        r.ok = reader.feed(bytes.substr(at, column), r.texts);
    return r;
}

// Sizes about the format's bounds, where a text changes how it is packed.
constexpr std::size_t kBounds[] = {Format::kColumnBytes - Format::kHeaderRoom,
                                   Format::kColumnBytes - Format::kHeaderRoom + 1,
                                   Format::kColumnBytes,
                                   Format::kColumnBytes + 1,
                                   2 * Format::kColumnBytes,
                                   Format::kMaxText,
                                   Format::kMaxText + 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;

    // The first byte names the texts by place when odd, and cuts the rest
    // into columns of 1 to 128 bytes: read so and in one column, the bytes
    // give the same texts and the same answer.
    const Keys keys = data[0] % 2 == 1 ? Keys::Places : Keys::RecordVersions;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Reading whole = read(bytes, std::max<std::size_t>(bytes.size(), 1), keys);
    const Reading cut = read(bytes, std::size_t{1} + data[0] / 2, keys);
    fuzz::check(whole.ok == cut.ok && whole.texts == cut.texts,
                "the columns' cuts changed what was read", fuzz::hex(bytes.substr(0, 200)));
    std::size_t total = 0;
    for (const dataset::PackedText& t : whole.texts) {
        if (keys == Keys::Places) {
            fuzz::check(!t.recordKey.empty() && t.version == 0 &&
                            std::all_of(t.recordKey.begin(), t.recordKey.end(),
                                        [](char c) { return c >= '0' && c <= '9'; }),
                        "a place that is not one", t.recordKey);
        } else {
            fuzz::check(t.recordKey.size() == Format::kKeyBytes, "a key of another size");
        }
        if (t.bytes) {
            fuzz::check(t.bytes->size() <= Format::kMaxText, "a text longer than any packed");
            total += t.bytes->size();
        }
    }
    fuzz::check(total <= bytes.size(), "the texts hold more than the bytes");

    // Texts of the input's choosing, packed by the rules, read back whole.
    FuzzedDataProvider in(data, size);
    std::vector<packing::Text> texts;
    int large = 0;
    while (in.remaining_bytes() > 0 && texts.size() < 64) {
        packing::Text t;
        if (keys == Keys::Places) {
            t.version = in.ConsumeIntegralInRange<std::int64_t>(0, INT64_MAX);
        } else {
            t.recordKey = in.ConsumeBytesAsString(Format::kKeyBytes);
            t.recordKey.resize(Format::kKeyBytes, ' ');
            t.version = in.ConsumeIntegral<std::int64_t>();
        }
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
                break;  // a null text
            case 1:
                if (large < 2) {
                    ++large;
                    const std::size_t n =
                        kBounds[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kBounds) - 1)];
                    t.bytes = std::string(n, in.ConsumeIntegral<char>());
                    break;
                }
                [[fallthrough]];
            default:
                t.bytes = in.ConsumeRandomLengthString(600);
        }
        texts.push_back(std::move(t));
    }
    const std::vector<packing::Row> rows =
        packing::pack(texts, keys == Keys::Places ? Format::kColumnsByPlace : Format::kColumns);
    dataset::PackedTextReader reader(keys);
    std::vector<dataset::PackedText> back;
    for (const std::string& column : packing::columnsOf(rows)) {
        fuzz::check(column.size() <= Format::kColumnBytes, "a packed column too wide");
        fuzz::check(reader.feed(column, back), "a packed column refused", fuzz::hex(column));
    }
    fuzz::check(back == packing::expected(texts, keys), "packed texts read back otherwise",
                std::to_string(back.size()) + " of " + std::to_string(texts.size()) + " texts");
    return 0;
}
