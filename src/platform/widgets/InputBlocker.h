#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace widgets {

// While it lives, the operator's input waits: keys and clicks anywhere in the
// application are dropped, except Esc, which calls `onEscape`. Repaints and
// other events go on, so a long operation can show its progress. Input to
// the `open` widgets and their children (keys while one has the focus) goes
// on too, so the operator can read what has arrived. A message box that opens
// meanwhile, such as the error of work that goes on behind the wait, gets the
// input it needs to be answered; else it could never be closed.
class InputBlocker : public QObject {
    Q_OBJECT
  public:
    explicit InputBlocker(std::function<void()> onEscape, std::vector<QWidget*> open = {});
    ~InputBlocker() override;
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

    // Presses Esc for every blocker alive, the latest first: the program is
    // asked to end, and the work each waits on gives up.
    static void escapeAll();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool isOpen(const QObject* target) const;
    static bool inMessageBox(const QObject* target);

    std::function<void()> onEscape_;
    std::vector<QWidget*> open_;
};

}  // namespace widgets
