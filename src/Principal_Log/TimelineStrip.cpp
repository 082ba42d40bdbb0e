/*
 * Draws a Timeline as bars on a strip of fixed height. Each period's bar takes the columns its key
 * holds within firstKey to lastKey, and is as tall as its count against the largest. A click on a
 * bar, or Space, activates a period. Dragging, or moving with Shift and the arrows, Home and End
 * and then pressing Enter, chooses a range of keys that is shaded and emitted. Screen readers see
 * the strip as a chart whose children are one interface per bar; these are made on demand and kept
 * by id in bars_ until setTimeline or the destructor drops them.
 */
#include "TimelineStrip.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// One bar to assistive technologies: its period and count as its name, and a
// press action that does what a click does.
class BarAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // strip_ is a QPointer, so an interface that outlives the strip finds it null and reports
    // itself invalid.
    BarAccessible(TimelineStrip* strip, int period) : strip_(strip), period_(period) {}

    bool isValid() const override {
        // A bar whose period lies past the current timeline's periods is invalid, as after a
        // setTimeline with fewer periods.
        return strip_ != nullptr && period_ < static_cast<int>(strip_->timeline().periods.size());
    }
    // A bar has no QObject of its own; it answers through the strip.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return strip_ != nullptr ? strip_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return strip_ != nullptr ? QAccessible::queryAccessibleInterface(strip_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description))
            return {};
        const Timeline& tl = strip_->timeline();
        // Both the name and the description give the period's label, its date or hour with its
        // count.
        return tl.label(tl.periods[static_cast<std::size_t>(period_)]);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = strip_->barRect(period_);
        // Accessibility takes screen coordinates, so the bar's rectangle is mapped from the
        // strip's.
        return QRect(strip_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    // Only the action interface is offered, so that a reader can press a bar.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Pressing does what a click does: the period is activated.
        if (isValid() && name == pressAction())
            strip_->activate(period_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<TimelineStrip> strip_;
    int period_;
};

// The strip as a chart whose children are its bars, made on demand through barInterface.
class StripAccessible : public QAccessibleWidget {
  public:
    explicit StripAccessible(TimelineStrip* strip) : QAccessibleWidget(strip, QAccessible::Chart) {}

    int childCount() const override { return static_cast<int>(strip()->timeline().periods.size()); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? strip()->barInterface(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            // barInterface returns the same registered interface for a period each time, so
            // comparing pointers finds it; any bar not yet asked for is registered on the way.
            if (strip()->barInterface(i) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The screen point is mapped to the strip, then to the bar under it.
        const int i = strip()->periodAt(strip()->mapFromGlobal(QPoint(x, y)));
        return i >= 0 ? strip()->barInterface(i) : nullptr;
    }

  private:
    TimelineStrip* strip() const { return static_cast<TimelineStrip*>(widget()); }
};

QAccessibleInterface* stripFactory(const QString& className, QObject* object) {
    // Only strips are answered here; any other class gets null and is left to the other factories.
    if (className == QLatin1String("TimelineStrip") && object != nullptr && object->isWidgetType())
        return new StripAccessible(static_cast<TimelineStrip*>(object));
    return nullptr;
}

}  // namespace

TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent) {
    // The static's initializer runs once, so the factory is installed once per process, by the
    // first strip made.
    static const bool installed = [] {
        QAccessible::installFactory(stripFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("Timeline"));
    setAccessibleName(QStringLiteral("Linha do tempo"));
    // 40 pixels: bars get the height minus 4, with the baseline along the bottom row.
    setFixedHeight(40);
    // Tracking delivers move events even with no button held; a drag is still only begun from a
    // left press.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

TimelineStrip::~TimelineStrip() {
    dropBarInterfaces();
}

void TimelineStrip::dropBarInterfaces() {
    // Id 0 marks a bar whose interface was never made.
    for (const QAccessible::Id id : bars_) {
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    }
    bars_.clear();
}

void TimelineStrip::setTimeline(Timeline timeline) {
    // The old interfaces are dropped before the timeline changes, since they index into its
    // periods.
    dropBarInterfaces();
    timeline_ = std::move(timeline);
    bars_.assign(timeline_.periods.size(), 0);
    // {1, 0}: first past second is the empty selection that paintEvent and Enter test for.
    selection_ = {1, 0};
    dragging_ = false;
    // Cursor and anchor start at the first bar, or at -1 when there are no bars.
    cursor_ = anchor_ = timeline_.empty() ? -1 : 0;
    QToolTip::hideText();
    update();
    if (QAccessible::isActive()) {
        // Tells assistive technologies the strip changed, so its bars are read again.
        QAccessibleEvent e(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    }
}

QAccessibleInterface* TimelineStrip::barInterface(int period) {
    if (period < 0 || period >= static_cast<int>(bars_.size()))
        return nullptr;
    QAccessible::Id& id = bars_[static_cast<std::size_t>(period)];
    // Registered on first request and kept by its id; the registry owns it until dropBarInterfaces
    // deletes it.
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(new BarAccessible(this, period));
    return QAccessible::accessibleInterface(id);
}

std::pair<int, int> TimelineStrip::slotColumns(int key) const {
    // The keys from firstKey to lastKey share the width evenly. With keys 10 to 13 and a width of
    // 400, key 11 takes columns 100 to 200; when there are more keys than pixels, a slot still
    // gets at least one column.
    const double span = timeline_.lastKey - timeline_.firstKey + 1;
    const int x0 = static_cast<int>(std::floor((key - timeline_.firstKey) * width() / span));
    const int x1 = static_cast<int>(std::floor((key - timeline_.firstKey + 1) * width() / span));
    return {x0, std::max(x1, x0 + 1)};
}

QRect TimelineStrip::barRect(int period) const {
    if (period < 0 || period >= static_cast<int>(timeline_.periods.size()))
        return {};
    const Timeline::Period& p = timeline_.periods[static_cast<std::size_t>(period)];
    auto [x0, x1] = slotColumns(p.key);
    if (x1 - x0 >= 3)
        --x1;  // a gap of a pixel between neighbours that have room for it
    const int room = height() - 4;
    // The height is in proportion to the largest count, at least one pixel: count 3 of a largest
    // 12 in a strip 40 high gives lround(3 * 36 / 12) = 9.
    const int h = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(p.count) * room / timeline_.largest)));
    // The bar ends on the third row from the bottom, leaving one pixel above the baseline drawn on
    // the last row.
    return QRect(x0, height() - 2 - h, x1 - x0, h);
}

int TimelineStrip::periodAt(QPoint pos) const {
    if (timeline_.empty() || pos.x() < 0 || pos.x() >= width() || pos.y() < 0 ||
        pos.y() >= height())
        return -1;
    // The keys whose span this column shows.
    const double span = timeline_.lastKey - timeline_.firstKey + 1;
    // A column covers part of one key or, when slots are narrower than a pixel, several; low and
    // high bound those keys. With 100 keys in 50 pixels, column 3 covers keys firstKey+6 up to,
    // but not including, firstKey+8.
    const int low = timeline_.firstKey + static_cast<int>(std::floor(pos.x() * span / width()));
    const int high = std::max(
        low + 1, timeline_.firstKey + static_cast<int>(std::ceil((pos.x() + 1) * span / width())));
    const auto& ps = timeline_.periods;
    auto it = std::lower_bound(ps.begin(), ps.end(), low,
                               [](const Timeline::Period& p, int key) { return p.key < key; });
    int best = -1;
    // Among the bars under the pointer, the one with the largest count wins, so a tall bar is not
    // hidden by a short neighbour sharing the column; the pixel gap between bars hits none.
    for (; it != ps.end() && it->key < high; ++it) {
        const int i = static_cast<int>(it - ps.begin());
        if (barRect(i).left() <= pos.x() && pos.x() <= barRect(i).right() &&
            (best < 0 || it->count > ps[static_cast<std::size_t>(best)].count))
            best = i;
    }
    return best;
}

void TimelineStrip::activate(int period) {
    // An index out of range, such as the -1 of a miss, emits nothing.
    if (period >= 0 && period < static_cast<int>(timeline_.periods.size()))
        emit periodActivated(timeline_.periods[static_cast<std::size_t>(period)]);
}

void TimelineStrip::choose(int first, int last) {
    if (timeline_.empty())
        return;
    // The range is cut to the timeline's keys; a range lying wholly outside them emits nothing.
    first = std::max(first, timeline_.firstKey);
    last = std::min(last, timeline_.lastKey);
    if (first > last)
        return;
    selection_ = {first, last};
    update();
    emit periodChosen(first, last);
}

int TimelineStrip::keyAt(int x) const {
    const double span = timeline_.lastKey - timeline_.firstKey + 1;
    // The inverse of slotColumns: the key whose slot holds column x, clamped so that a drag past
    // either edge stops at the end keys.
    const int key = timeline_.firstKey + static_cast<int>(std::floor(x * span / width()));
    return std::clamp(key, timeline_.firstKey, timeline_.lastKey);
}

void TimelineStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    // The selection is shaded across the slots of its first and last keys, including any empty
    // keys between them.
    if (!timeline_.empty() && selection_.first <= selection_.second) {
        const int x0 = slotColumns(selection_.first).first;
        const int x1 = slotColumns(selection_.second).second;
        p.fillRect(QRect(x0, 0, x1 - x0, height()), palette().highlight().color().lighter(160));
    }
    p.setPen(palette().mid().color());
    p.drawLine(0, height() - 1, width(), height() - 1);
    for (int i = 0; i < static_cast<int>(timeline_.periods.size()); ++i)
        p.fillRect(barRect(i), QColor(0, 0, 128));
    // The cursor is drawn as a dotted frame over its bar's columns, only while the strip has the
    // focus.
    if (hasFocus() && cursor_ >= 0) {
        const QRect bar = barRect(cursor_);
        p.setPen(QPen(palette().text().color(), 1, Qt::DotLine));
        p.drawRect(QRect(bar.left(), 0, bar.width(), height() - 1).adjusted(-1, 0, 0, 0));
    }
}

void TimelineStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // pressX_ is -1 while no left press is held; move and release both test it.
        pressX_ = event->position().toPoint().x();
        dragging_ = false;
    }
    QWidget::mousePressEvent(event);
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (pressX_ >= 0 && !timeline_.empty() &&
        (dragging_ || std::abs(x - pressX_) >= QApplication::startDragDistance())) {
        dragging_ = true;
        const int a = keyAt(pressX_);
        const int b = keyAt(x);
        selection_ = {std::min(a, b), std::max(a, b)};
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TimelineStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressX_ >= 0) {
        const int from = pressX_;
        pressX_ = -1;
        // A drag chooses the keys between press and release; a click activates the bar under the
        // press's x, taken at the release's y.
        if (dragging_) {
            dragging_ = false;
            const int a = keyAt(from);
            const int b = keyAt(event->position().toPoint().x());
            choose(std::min(a, b), std::max(a, b));
        } else {
            activate(periodAt(QPoint(from, event->position().toPoint().y())));
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void TimelineStrip::moveCursor(int to, bool widen) {
    const int bars = static_cast<int>(timeline_.periods.size());
    if (bars == 0)
        return;
    cursor_ = std::clamp(to, 0, bars - 1);
    // Without Shift the anchor follows the cursor, so the selection is one bar; with Shift the
    // anchor stays and the selection spans from anchor to cursor.
    if (!widen || anchor_ < 0)
        anchor_ = cursor_;
    const auto& ps = timeline_.periods;
    // The selection is held as keys in order, a range of days or hours, not of bar indices.
    selection_ = std::minmax(ps[static_cast<std::size_t>(anchor_)].key,
                             ps[static_cast<std::size_t>(cursor_)].key);
    update();
    const QRect bar = barRect(cursor_);
    // Keyboard users get the bar's label as a tool tip, the same one shown on hover.
    QToolTip::showText(mapToGlobal(bar.topRight()),
                       timeline_.label(ps[static_cast<std::size_t>(cursor_)]), this, bar);
}

void TimelineStrip::keyPressEvent(QKeyEvent* event) {
    const bool widen = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
        case Qt::Key_Left:
            // With no bars moveCursor does nothing; at either end the clamp keeps the cursor in
            // place.
            moveCursor(cursor_ - 1, widen);
            return;
        case Qt::Key_Right:
            moveCursor(cursor_ + 1, widen);
            return;
        case Qt::Key_Home:
            moveCursor(0, widen);
            return;
        case Qt::Key_End:
            moveCursor(static_cast<int>(timeline_.periods.size()) - 1, widen);
            return;
        case Qt::Key_Space:
            // Space activates the cursor's bar; a cursor of -1 activates nothing.
            activate(cursor_);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (cursor_ >= 0) {
                // With nothing selected, as after setTimeline, the cursor's own key is selected
                // first.
                if (selection_.first > selection_.second)
                    moveCursor(cursor_, false);
                choose(selection_.first, selection_.second);
            }
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool TimelineStrip::event(QEvent* event) {
    // Tool tips are answered here rather than set once, so the text follows the bar under the
    // pointer; a miss hides any tip already shown.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int i = periodAt(help->pos());
        if (i < 0) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(),
                               timeline_.label(timeline_.periods[static_cast<std::size_t>(i)]),
                               this, barRect(i));
        }
        // Handled here, so the base class shows no tool tip of its own.
        return true;
    }
    return QWidget::event(event);
}
