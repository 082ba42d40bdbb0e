#pragma once

#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace widgets {

// The progress window of long work: application-modal, shown at once, over
// `parent`. `cancel` is the button's text; empty, it has none. A maximum of 0
// makes it a busy bar.
std::unique_ptr<QProgressDialog> showProgressWindow(const QString& title, const QString& label,
                                                    const QString& cancel, int maximum,
                                                    QWidget* parent);

// Closes the progress window and gives the keys back to `active`, the
// window that had them: without a window manager nothing else does.
void closeProgressWindow(std::unique_ptr<QProgressDialog>& progress, QWidget* active);

}  // namespace widgets
