/*
 * Tests the widgets layer's text and error helpers. systemText decodes valid UTF-8 and otherwise
 * takes each byte from the code page. errorBoxText adds a full stop only after a last character
 * whose code sorts above it. guarded turns an exception escaping a slot into one error box with
 * the innermost message.
 */
#include "widgets/Application.h"
#include "widgets/MessageBox.h"

#include "TestSupport.h"
#include "Windows1252Table.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(SystemText, UsesUtf8WhenItIsAndTheLogsCodePageForEveryOtherByte) {
    EXPECT_EQ(widgets::systemText("Conex\xC3\xA3o"), QStringLiteral("Conexão"));
    // Each byte from 1 to 255 follows an x, once at the end and once before a y; 0 is skipped
    // since the text goes in as a C string.
    for (int b = 1; b < 256; ++b) {
        // A byte above 0x7F alone is never UTF-8, also when it ends the text
        // where a longer sequence could have started.
        const std::string bytes = "x" + testsupport::byteText(b);
        EXPECT_EQ(widgets::systemText(bytes.c_str()),
                  u'x' + QString(testsupport::windows1252CharOf(b)))
            << "byte " << b;
        EXPECT_EQ(widgets::systemText((bytes + "y").c_str()),
                  u'x' + QString(testsupport::windows1252CharOf(b)) + u'y')
            << "byte " << b;
    }
}

TEST(DefaultErrorBox, AppendsAFullStopAfterCharactersAboveIt) {
    struct Case {
        QString message;
        QString shown;
    };
    // The last character decides: '/' sorts just above '.', so it gets one; '-', '!' and the line
    // break sort below and get none.
    for (const Case& c :
         {Case{"Falhou", "Falhou."}, Case{"Falhou.", "Falhou."}, Case{"Falhou!", "Falhou!"},
          Case{"Falhou...", "Falhou..."}, Case{"tem 3", "tem 3."}, Case{"Conexão", "Conexão."},
          Case{"linha\r\n", "linha\r\n"}, Case{"caminho/", "caminho/."}, Case{"", ""},
          Case{"fim-", "fim-"}}) {
        EXPECT_EQ(widgets::errorBoxText(c.message), c.shown) << c.message.toStdString();
    }
}

TEST(DefaultErrorBox, ShowsTheInnermostErrorOfAnEscapingHandler) {
    testsupport::MessageCatcher catcher;
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, widgets::guarded([] {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    }));
    button.click();
    ASSERT_EQ(catcher.messages.size(), 1u);
    EXPECT_EQ(catcher.messages[0].caption, "Tracora");
    // Only the innermost nested exception's text reaches the box, with its full stop added.
    EXPECT_EQ(catcher.messages[0].text, "inner.");
    EXPECT_EQ(catcher.messages[0].icon, widgets::MessageIcon::Error);
    // The event loop goes on: the next click is reported again.
    button.click();
    EXPECT_EQ(catcher.messages.size(), 2u);
}

}  // namespace
