/*
 * Tests runInBackground and the model's background sort from the window thread's side. A
 * WindowThread timer counts ticks and records the modal progress dialog, showing the event loop
 * keeps turning while work runs. The tests check that an exception from the work reaches the
 * caller. They also check cancellation by Esc or the dialog's button through the atomic flag
 * passed in, and that a set being sorted refuses appends.
 */
#include "dataset/ResultSet.h"
#include "dataset/Values.h"
#include "widgets/BackgroundWork.h"
#include "widgets/ResultSetModel.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the window's thread saw while the work ran: its timer kept firing, and
// the progress window that was up.
struct WindowThread {
    int ticks = 0;
    QString progressTitle;
    QString progressLabel;
    QTimer timer;

    WindowThread() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            // Only a QProgressDialog as the active modal widget is recorded, so title and label
            // keep the values from the last tick it was up.
            if (auto* p = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
                progressTitle = p->windowTitle();
                progressLabel = p->labelText();
            }
        });
        timer.start();
    }
};

TEST(BackgroundWork, LongWorkRunsBehindAProgressWindowWhileTheWindowGoesOnAndItsErrorComesBack) {
    {
        QWidget main;
        main.show();
        main.activateWindow();
        QApplication::processEvents();
        WindowThread window;
        bool done = false;
        widgets::runInBackground(QStringLiteral("Ordenar"), QStringLiteral("Ordenando..."), [&] {
            std::this_thread::sleep_for(400ms);
            done = true;
        });
        EXPECT_TRUE(done);
        // 400 ms of work at a 10 ms interval leaves room for about 40 ticks; more than 5 shows the
        // loop ran during the work, not only after it.
        EXPECT_GT(window.ticks, 5);
        EXPECT_EQ(window.progressTitle, "Ordenar");
        EXPECT_EQ(window.progressLabel, "Ordenando...");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &main) << "the keys go back to the window";
    }
    WindowThread window;
    EXPECT_THROW(widgets::runInBackground(QStringLiteral("Ordenar"), QStringLiteral("..."),
                                          [] {
                                              std::this_thread::sleep_for(200ms);
                                              throw std::runtime_error("failed");
                                          }),
                 std::runtime_error);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(BackgroundWork, WorkThatMayBeCancelledStopsOnEscOrOnItsProgressWindowsButton) {
    QWidget main;
    main.show();
    main.activateWindow();
    QApplication::processEvents();
    enum class Way { Esc, Button, EscWithoutCancel };
    for (const Way way : {Way::Esc, Way::Button, Way::EscWithoutCancel}) {
        SCOPED_TRACE(static_cast<int>(way));
        // EscWithoutCancel passes no flag: Esc must then neither stop the work nor show a Cancelar
        // button, and the loop below runs all 100 steps.
        const bool cancellable = way != Way::EscWithoutCancel;
        std::atomic<bool> cancel{false};
        QString button;
        // Fires 300 ms in, while the work is still sleeping, and only if events are processed
        // during the work.
        QTimer::singleShot(300ms, [&] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (progress == nullptr)
                return;
            auto* cancelButton = progress->findChild<QPushButton*>();
            if (cancelButton != nullptr && cancelButton->isVisible())
                button = cancelButton->text();
            if (way == Way::Button && cancelButton != nullptr)
                QTest::mouseClick(cancelButton, Qt::LeftButton);
            else
                QTest::keyClick(progress, Qt::Key_Escape);
        });
        int slept = 0;
        widgets::runInBackground(
            QStringLiteral("Exportar XML"), QStringLiteral("Exportando..."),
            [&] {
                // Checks the flag every 10 ms, up to 100 times, so a cancel at 300 ms leaves slept
                // near 30, well under 100.
                for (; slept < 100 && !cancel; ++slept)
                    std::this_thread::sleep_for(10ms);
            },
            cancellable ? &cancel : nullptr);
        EXPECT_EQ(cancel.load(), cancellable);
        EXPECT_EQ(slept < 100, cancellable) << "stopped after " << slept * 10 << " ms";
        EXPECT_EQ(button, cancellable ? "Cancelar" : "");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(BackgroundWork, ALargeResultIsSortedInTheBackgroundAndCannotChangeMeanwhile) {
    dataset::ResultSet set;
    dataset::RowStore rows({{"N", dataset::FieldType::Float, 0, true}});
    // Values are computed in long long so that i * 7919 cannot overflow int; the modulo keeps each
    // in 0 to count - 1.
    const auto count = static_cast<int>(widgets::kBackgroundRows);
    for (int i = 0; i < count; ++i)
        dataset::appendRow(rows, {static_cast<double>((i * 7919LL) % count)});
    set.open(std::move(rows));
    widgets::ResultSetModel model(set, {QStringLiteral("N")});

    // A timer that would add rows, as following does, finds the set being read.
    bool seenBeingRead = false;
    bool appendRefused = false;
    QTimer other;
    other.setInterval(1);
    // On each 1 ms tick, once the set is marked as being read, this tries to append a row of -1.
    // The set must throw logic_error, and the count check below confirms no row got in.
    QObject::connect(&other, &QTimer::timeout, [&] {
        if (!set.beingRead())
            return;
        seenBeingRead = true;
        dataset::RowStore more(set.fields());
        dataset::appendRow(more, {-1.0});
        try {
            set.append(more);
        } catch (const std::logic_error&) {
            appendRefused = true;
        }
    });
    other.start();
    model.sort(0, Qt::DescendingOrder);
    other.stop();

    EXPECT_FALSE(set.beingRead());
    EXPECT_TRUE(seenBeingRead);
    EXPECT_TRUE(appendRefused);
    EXPECT_EQ(set.recordCount(), widgets::kBackgroundRows);
    // Descending order: view row 0 holds the largest value, count - 1, and the last view row holds
    // 0.
    EXPECT_EQ(set.floatValue(model.setRow(0), 0), count - 1);
    EXPECT_EQ(set.floatValue(model.setRow(count - 1), 0), 0);
    // setRow and viewRow must invert each other, checked at an arbitrary row.
    EXPECT_EQ(model.viewRow(model.setRow(12345)), 12345);
}

}  // namespace
