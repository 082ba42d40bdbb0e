/*
 * Checks that the case-blind comparison and the upper-casing change only the letters A to Z and a
 * to z, leaving neighbouring punctuation, bytes above 0x7F and embedded zero bytes as they are.
 */
#include "text/AsciiCase.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(AsciiCase, OnlyTheLettersAToZHaveACase) {
    struct Case {
        std::string_view a, b;
        bool same;
    };
    const Case cases[] = {
        {"LOG", "log", true},
        {"Usuario_1", "USUARIO_1", true},
        {"", "", true},
        {"LOG", "LOGS", false},
        {"LOG", "", false},
        // The bytes next to the letters and 8-bit letters are themselves.
        {"@[`{", "`{@[", false},
        {"@", "`", false},
        {"[", "{", false},
        {"A\xC7\xC3O", "a\xE7\xE3o", false},
        {"A\xC7\xC3O", "a\xC7\xC3o", true},
        {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
    };
    // Each pair is compared in both orders, so a comparison that treats its two arguments
    // differently fails here.
    for (const Case& c : cases) {
        EXPECT_EQ(text::equalsIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(text::equalsIgnoringAsciiCase(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
    EXPECT_EQ(text::asciiUpper("select *, a_z@`{ from log \xE7\xE3o"),
              "SELECT *, A_Z@`{ FROM LOG \xE7\xE3O");
}

}  // namespace
