/*
 * Opens and closes the application-modal progress dialog of long work; the caller owns the dialog
 * through the returned pointer and passes it back to close it.
 */
#include "ProgressWindow.h"

#include <QProgressDialog>
#include <QWidget>

namespace widgets {

std::unique_ptr<QProgressDialog> showProgressWindow(const QString& title, const QString& label,
                                                    const QString& cancel, int maximum,
                                                    QWidget* parent) {
    auto progress = std::make_unique<QProgressDialog>(label, cancel, 0, maximum, parent);
    progress->setWindowTitle(title);
    progress->setWindowModality(Qt::ApplicationModal);
    // A minimum duration of 0 shows the dialog at once instead of after Qt's delay.
    progress->setMinimumDuration(0);
    progress->show();
    return progress;
}

void closeProgressWindow(std::unique_ptr<QProgressDialog>& progress, QWidget* active) {
    if (!progress)
        return;
    // reset deletes the dialog; focus then goes back to active.
    progress.reset();
    if (active != nullptr)
        active->activateWindow();
}

}  // namespace widgets
