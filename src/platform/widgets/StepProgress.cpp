/*
 * Shows a progress window for stepwise work once the work has run longer than kProgressAfterMs.
 * Each step updates the window and reports a cancel. Destruction closes the window and returns
 * focus to the window that was active at construction.
 */
#include "StepProgress.h"

#include "BackgroundWork.h"
#include "ProgressWindow.h"

#include <QApplication>
#include <QProgressDialog>
#include <QWidget>

namespace widgets {

StepProgress::StepProgress(QString title, QString label)
    : title_(std::move(title)), label_(std::move(label)), active_(QApplication::activeWindow()) {
    clock_.start();
}

StepProgress::~StepProgress() {
    closeProgressWindow(dialog_, active_);
}

bool StepProgress::step(int done, int total) {
    if (!dialog_) {
        // Before the delay there is no window, and the work goes on.
        if (clock_.elapsed() < kProgressAfterMs)
            return true;
        QString text = label_;
        // %1 is filled once, with the total at the moment the window opens.
        if (text.contains(QLatin1String("%1")))
            text = text.arg(total);
        dialog_ = showProgressWindow(title_, text, QStringLiteral("Cancelar"), total, active_);
    }
    // The maximum is set on each step, so a total that changes between calls is followed.
    dialog_->setMaximum(total);
    // A modal progress window lets the events through here.
    dialog_->setValue(done);
    return !dialog_->wasCanceled();
}

}  // namespace widgets
