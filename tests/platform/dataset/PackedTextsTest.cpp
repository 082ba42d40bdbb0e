// Reading the packed texts that come beside the rows, however the slots cut
// them.

#include "dataset/fetch/PackedTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string frame(const std::string& key, const std::string& version, const std::string& text) {
    return key + version + " " + std::to_string(text.size()) + " " + text;
}

TEST(PackedTexts, EveryTextWholeWhereverTheSlotsCutThem) {
    const std::string big(9000, '\xFF');
    const std::string stream = frame(std::string("k\0 1 2 3 ", 8), "17", "a\xE7\xE3o 1 2 ") +
                               frame("KEY2KEY2", "18", "") + "KEY3KEY319 -1 " +
                               frame("KEY4KEY4", "20", big);
    for (const std::size_t cut :
         {std::size_t{1}, std::size_t{5}, std::size_t{4000}, stream.size()}) {
        SCOPED_TRACE("slots of " + std::to_string(cut));
        dataset::PackedTextReader reader;
        std::vector<dataset::PackedText> texts;
        for (std::size_t at = 0; at < stream.size(); at += cut)
            ASSERT_TRUE(reader.feed(std::string_view(stream).substr(at, cut), texts));
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0].recordKey, std::string("k\0 1 2 3 ", 8));
        EXPECT_EQ(texts[0].version, 17);
        EXPECT_EQ(texts[0].bytes, std::string("a\xE7\xE3o 1 2 "));
        EXPECT_EQ(texts[1].bytes, std::string());
        EXPECT_EQ(texts[2].recordKey, "KEY3KEY3");
        EXPECT_FALSE(texts[2].bytes) << "too long to be packed";
        EXPECT_EQ(texts[3].version, 20);
        EXPECT_TRUE(texts[3].bytes == big);
    }
}

TEST(PackedTexts, ASlotOutOfFormStopsTheReading) {
    for (const std::string& bad :
         std::vector<std::string>{"KEY1KEY1x 3 abc", "KEY1KEY112 -2 ", "KEY1KEY1 3 abc",
                                  "KEY1KEY1" + std::string(60, '1')}) {
        dataset::PackedTextReader reader;
        std::vector<dataset::PackedText> texts;
        EXPECT_FALSE(reader.feed(frame("KEY0KEY0", "1", "ok") + bad, texts)) << bad;
        EXPECT_EQ(texts.size(), 1u) << "what came before stands";
        EXPECT_FALSE(reader.feed("KEY2KEY21 1 z", texts));
        EXPECT_EQ(texts.size(), 1u);
    }
}

}  // namespace
