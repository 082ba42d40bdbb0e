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
#include <thread>

namespace widgets {

void runInBackground(const QString& title, const QString& label,
                     const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr error;
    const QPointer<QWidget> active = QApplication::activeWindow();
    // Esc does nothing: the work cannot be stopped halfway, and it is short.
    const InputBlocker blocker({});
    std::unique_ptr<QProgressDialog> progress;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&] {
        progress = showProgressWindow(title, label, QString(), 0, QApplication::activeWindow());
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
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    closeProgressWindow(progress, active);
    if (error)
        std::rethrow_exception(error);
}

void readInBackground(dataset::ResultSet& set, const QString& title, const QString& label,
                      const std::function<void()>& work) {
    if (set.recordCount() < kBackgroundRows) {
        work();
        return;
    }
    const dataset::ResultSet::BackgroundRead reading(set);
    runInBackground(title, label.arg(set.recordCount()), work);
}

}  // namespace widgets
