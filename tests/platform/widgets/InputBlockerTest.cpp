#include "widgets/InputBlocker.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// An error box shown by work that goes on while the operator's input waits
// (a check of the log failing during a print's wait) is answered with the
// mouse or the keys; the window behind it keeps waiting, and Esc there still
// reaches the blocker once the box is gone.
TEST(InputBlocker, AMessageBoxOpenedDuringTheWaitCanBeAnsweredAndTheRestStillWaits) {
    QWidget main;
    QPushButton* button = new QPushButton(QStringLiteral("Imprimir"), &main);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    main.show();
    main.activateWindow();
    QApplication::processEvents();

    const struct {
        const char* name;
        std::function<void(QMessageBox&)> answer;
    } answers[] = {
        {"a click on OK",
         [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); }},
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        int escapes = 0;
        widgets::InputBlocker blocker([&] { ++escapes; });
        bool answered = false;
        QTimer::singleShot(0ms, [&] {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"),
                            QStringLiteral("Error writing data to the connection."),
                            QMessageBox::Ok, &main);
            QTimer::singleShot(50ms, [&] {
                QTest::mouseClick(button, Qt::LeftButton);  // behind the box: waits
                a.answer(box);
                // Not answered: hidden here, which ends its loop whatever the
                // input does, so that the test goes on and fails.
                answered = !box.isVisible();
                box.hide();
            });
            box.exec();
        });
        for (int i = 0; i < 50 && !answered; ++i)
            QTest::qWait(10);
        EXPECT_TRUE(answered);
        EXPECT_EQ(escapes, 0) << "the box took its Esc";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        QTest::keyClick(&main, Qt::Key_Escape);
        EXPECT_EQ(escapes, 1);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(pressed, 0);
}

}  // namespace
