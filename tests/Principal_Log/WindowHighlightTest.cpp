#include "MainWindowFixture.h"

#include "TestSupport.h"

#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

// The detail's marks of what the text filter matched.
namespace {

using windowtest::MainWindow;

// What the detail memo marks, as the marked texts in order.
QStringList marked(QPlainTextEdit* memo) {
    QStringList l;
    for (const QTextEdit::ExtraSelection& s : memo->extraSelections()) {
        EXPECT_EQ(s.format.background().color(), QColor(255, 255, 0));
        l << s.cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    return l;
}

TEST_F(MainWindow, TheDetailMarksWhatTheTextFilterMatched) {
    entry("ANA", "MSG", "", "o cliente pagou; CLIENTE novo", "2014-03-01", "08:00:00");
    entry("ANA", "MSG", "", "50% pago, 5_0 e 500", "2014-03-01", "08:00:00");
    entry("ANA", "MSG", "", "x\r\nabc\r\nzabcabc", "2014-03-01", "08:00:00");
    entry("ANA", "MSG", "", "a\xE7\xE3o e A\xC7\xC3O", "2014-03-01", "08:00:00");
    show();
    struct Case {
        QString filter;
        QStringList marked;
    };
    for (const Case& c : {
             Case{"cliente", {"cliente"}},    // case as the server compares it
             Case{"  cli%e ", {"clie"}},      // trimmed; the shortest stretch
             Case{"5_0", {"5_0", "500"}},     // "_" is any one character
             Case{"abc", {"abc", "abcabc"}},  // after line breaks; touching ones joined
             Case{QStringLiteral("ção"), {QStringLiteral("ção")}},  // 8-bit, case exact
             Case{"%o%", {"o", "o", "o", "o"}},                     // "%" at the ends adds nothing
         }) {
        SCOPED_TRACE(c.filter.toStdString());
        ui().BitBtn2->click();
        ui().edConteudo->setText(c.filter);
        search();
        ASSERT_EQ(ui().DBGrid1->model()->rowCount(), c.filter == "%o%" ? 3 : 1);
        EXPECT_EQ(marked(ui().DBMemo1), c.marked);
    }
    // Moving to another entry marks that one's matches.
    ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(1, 0));
    EXPECT_EQ(marked(ui().DBMemo1), QStringList{"o"});

    // A search without a text filter marks nothing.
    ui().BitBtn2->click();
    ui().cbUsers->setEditText("ANA");
    search();
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 4);
    EXPECT_TRUE(ui().DBMemo1->extraSelections().isEmpty());
}

}  // namespace
