#include "StepProgress.h"

#include "BackgroundWork.h"

#include <QApplication>
#include <QProgressDialog>
#include <QWidget>

namespace widgets {

StepProgress::StepProgress(QString title, QString label)
    : title_(std::move(title)), label_(std::move(label)), active_(QApplication::activeWindow()) {
    clock_.start();
}

StepProgress::~StepProgress() {
    // Without a window manager nothing else gives the window the keys again.
    if (dialog_ && active_) {
        dialog_.reset();
        active_->activateWindow();
    }
}

bool StepProgress::step(int done, int total) {
    if (!dialog_) {
        if (clock_.elapsed() < kProgressAfterMs)
            return true;
        QString text = label_;
        if (text.contains(QLatin1String("%1")))
            text = text.arg(total);
        dialog_ =
            std::make_unique<QProgressDialog>(text, QStringLiteral("Cancelar"), 0, total, active_);
        dialog_->setWindowTitle(title_);
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
        dialog_->show();
    }
    dialog_->setMaximum(total);
    // A modal progress window lets the events through here.
    dialog_->setValue(done);
    return !dialog_->wasCanceled();
}

}  // namespace widgets
