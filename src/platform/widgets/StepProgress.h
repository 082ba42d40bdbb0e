#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace widgets {

// A progress window for long work done in steps on the window's thread, such
// as printing a report page by page. Once the work has taken longer than a
// glance it shows `label` (which may hold %1 for the total) and "Cancelar";
// the windows then repaint between steps and nothing else takes input. When it
// goes, the keys go back to the window that had them.
class StepProgress {
  public:
    StepProgress(QString title, QString label);
    ~StepProgress();
    StepProgress(const StepProgress&) = delete;
    StepProgress& operator=(const StepProgress&) = delete;

    // After a step: `done` of `total`. False once the operator has cancelled.
    bool step(int done, int total);

  private:
    QString title_;
    QString label_;
    QElapsedTimer clock_;
    QPointer<QWidget> active_;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace widgets
