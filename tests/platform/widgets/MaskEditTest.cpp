#include "widgets/MaskEdit.h"

#include <gtest/gtest.h>

namespace {

// A text read back from a masked edit is set again as it was, untyped places included.
TEST(MaskEdit, SetsATextAsItReadsBack) {
    const struct {
        const char* mask;
        const char* text;
        const char* readBack;
    } cases[] = {
        {"!99/99/9999;1;_", "01/03/2014", "01/03/2014"},
        {"!99/99/9999;1;_", "  /  /    ", "  /  /    "},
        {"!99/99/9999;1;_", " 1/ 3/14  ", " 1/ 3/14  "},
        {"!99/99/9999;1;_", "01/  /    ", "01/  /    "},
        {"!99/99/9999;1;_", "", "  /  /    "},
        {"!99:99;1;_", "  :30", "  :30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.text);
        widgets::MaskEdit edit;
        edit.setEditMask(QString::fromUtf8(c.mask));
        edit.setMaskedText(QString::fromUtf8(c.text));
        EXPECT_EQ(edit.text(), c.readBack);
    }
}

}  // namespace
