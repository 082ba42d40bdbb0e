/*
 * Runs work on a thread of its own while a local event loop keeps the window's thread painting. An
 * InputBlocker holds back input during the run. A single-shot timer shows the progress window only
 * after kProgressAfterMs. The worker posts quit to the loop when it is done. An exception from the
 * work crosses threads in an exception_ptr and is rethrown after the join.
 */
#include "BackgroundWork.h"

#include "InputBlocker.h"
#include "ProgressWindow.h"

#include "dataset/ResultSet.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace widgets {

void runInBackground(const QString& title, const QString& label, const std::function<void()>& work,
                     std::atomic<bool>* cancel) {
    QEventLoop loop;
    std::exception_ptr error;
    const QPointer<QWidget> active = QApplication::activeWindow();
    // Without `cancel` Esc does nothing: the work cannot be stopped halfway.
    const auto onEscape = [cancel] {
        if (cancel != nullptr)
            *cancel = true;
    };
    std::optional<InputBlocker> blocker(std::in_place, onEscape);
    std::unique_ptr<QProgressDialog> progress;
    QTimer later;
    later.setSingleShot(true);
    // Fires only while the loop still runs; work that ends sooner never creates the dialog.
    QObject::connect(&later, &QTimer::timeout, [&] {
        progress = showProgressWindow(title, label,
                                      cancel != nullptr ? QStringLiteral("Cancelar") : QString(), 0,
                                      QApplication::activeWindow());
        if (cancel == nullptr)
            return;
        QObject::connect(progress.get(), &QProgressDialog::canceled, [cancel] { *cancel = true; });
        // Its button is the one input let through.
        blocker.emplace(onEscape, std::vector<QWidget*>{progress.get()});
    });
    later.start(kProgressAfterMs);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: it reaches the loop even if it has not started yet.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Without cancel, user input is left out of the loop altogether, since nothing could stop the
    // work anyway.
    loop.exec(cancel != nullptr ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // The join comes before error is read, and before the locals the worker captured by reference
    // are destroyed.
    worker.join();
    blocker.reset();
    closeProgressWindow(progress, active);
    if (error)
        std::rethrow_exception(error);
}

void readInBackground(dataset::ResultSet& set, const QString& title, const QString& label,
                      const std::function<void()>& work, std::atomic<bool>* cancel) {
    if (set.recordCount() < kBackgroundRows) {
        work();
        return;
    }
    // Held for the whole run, so the set stays unchanged while the worker reads it.
    const dataset::ResultSet::BackgroundRead reading(set);
    runInBackground(title, label.arg(set.recordCount()), work, cancel);
}

}  // namespace widgets
