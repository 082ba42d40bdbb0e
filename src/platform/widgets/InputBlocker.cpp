/*
 * Drops user input across the application while a blocker lives, through an event filter installed
 * on qApp. Each blocker is recorded in alive so that escapeAll can call the Esc handlers, newest
 * first. The filter passes input for an active message box, for windows when there are open
 * widgets, and for the open widgets themselves. Esc keys and Esc shortcuts call onEscape_; other
 * input, close requests, context menus and shortcut overrides are swallowed.
 */
#include "InputBlocker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShortcutEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace widgets {

namespace {

// Those alive, on the window's thread, in the order they were made.
std::vector<InputBlocker*> alive;

}  // namespace

InputBlocker::InputBlocker(std::function<void()> onEscape, std::vector<QWidget*> open)
    : onEscape_(std::move(onEscape)), open_(std::move(open)) {
    qApp->installEventFilter(this);
    alive.push_back(this);
}

void InputBlocker::escapeAll() {
    // A blocker destroyed by a handler erases itself from alive; iterating a copy keeps the loop's
    // iterators valid.
    const std::vector<InputBlocker*> now = alive;
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        if ((*it)->onEscape_)
            (*it)->onEscape_();
    }
}

bool InputBlocker::isOpen(const QObject* target) const {
    const auto* widget = qobject_cast<const QWidget*>(target);
    if (widget == nullptr)
        return false;
    for (const QWidget* w : open_) {
        // isAncestorOf covers children at any depth, so a child of an open container also counts.
        if (w == widget || w->isAncestorOf(widget))
            return true;
    }
    return false;
}

bool InputBlocker::inMessageBox(const QObject* target) {
    // Only a message box that is the active modal widget counts.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr)
        return false;
    // Events also reach the QWindow itself; it matches the box's own window handle.
    if (target->isWindowType())
        return box->windowHandle() == target;
    const auto* widget = qobject_cast<const QWidget*>(target);
    return widget != nullptr && (widget == box || box->isAncestorOf(widget));
}

InputBlocker::~InputBlocker() {
    qApp->removeEventFilter(this);
    // Each blocker pushed itself in its constructor, so find locates it.
    alive.erase(std::find(alive.begin(), alive.end(), this));
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
    // A box that opens during the wait must take keys and clicks, or it could never be answered.
    if (inMessageBox(watched))
        return QObject::eventFilter(watched, event);
    // With open widgets, a window's input is let on to its widgets, where it is
    // judged.
    if (!open_.empty() && watched->isWindowType())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
            // Esc is consumed even with no handler, so it reaches no widget.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                if (onEscape_)
                    onEscape_();
                return true;
            }
            // Other key presses fall through to the same rule as releases.
            [[fallthrough]];
        case QEvent::KeyRelease:
            // A key passes only when both the focus widget and the receiver lie inside an open
            // widget; a key aimed at an open widget while the focus is elsewhere is dropped.
            if (isOpen(QApplication::focusWidget()) && isOpen(watched))
                return QObject::eventFilter(watched, event);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (isOpen(watched))
                return QObject::eventFilter(watched, event);
            return true;
        case QEvent::Shortcut:
            // Esc bound to a shortcut, as a progress window's own is, comes
            // here instead of as a key.
            if (static_cast<QShortcutEvent*>(event)->key() == QKeySequence(Qt::Key_Escape)) {
                if (onEscape_)
                    onEscape_();
            }
            return true;
        // These are dropped whatever their target, so no window can be closed and no context menu
        // can open during the wait.
        case QEvent::ShortcutOverride:
        case QEvent::Close:
        case QEvent::ContextMenu:
            return true;
        default:
            // Paints, timers and all other events go on.
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace widgets
