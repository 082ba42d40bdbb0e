#pragma once

#include "Timeline.h"

#include <QAccessible>
#include <QWidget>

#include <vector>

// A strip of bars, one per period of a timeline, scaled to the largest; the
// periods without entries are gaps. Hovering a bar tells its period and count;
// clicking it, or its accessible press action, activates the period. Dragging
// across it chooses the periods from one key to another; from the keyboard,
// the arrows move between bars, Shift with them widens the choice, Space
// activates the bar and Enter chooses.
class TimelineStrip : public QWidget {
    Q_OBJECT
  public:
    explicit TimelineStrip(QWidget* parent = nullptr);
    ~TimelineStrip() override;

    void setTimeline(Timeline timeline);
    const Timeline& timeline() const noexcept { return timeline_; }

    // The period under a point of the strip, the largest when several share
    // it; -1 over a gap.
    int periodAt(QPoint pos) const;
    // Where a period's bar is drawn.
    QRect barRect(int period) const;
    void activate(int period);
    // The keys from `first` to `last` chosen, as a drag or Enter does.
    void choose(int first, int last);
    // The keys chosen and not yet searched, or being dragged over; none when
    // first > last.
    std::pair<int, int> selection() const noexcept { return selection_; }
    // The bar the keyboard is on; -1 when none.
    int cursor() const noexcept { return cursor_; }

    // The accessible interface of a bar, made once per timeline.
    QAccessibleInterface* barInterface(int period);

  signals:
    void periodActivated(const Timeline::Period& period);
    void periodChosen(int firstKey, int lastKey);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void dropBarInterfaces();
    // The columns [x0, x1) a key's slot takes.
    std::pair<int, int> slotColumns(int key) const;
    // The key whose slot holds column x, within the timeline's keys.
    int keyAt(int x) const;
    void moveCursor(int to, bool widen);

    Timeline timeline_;
    std::vector<QAccessible::Id> bars_;  // 0 where not yet made
    std::pair<int, int> selection_{1, 0};
    int cursor_ = -1;
    int anchor_ = -1;  // the bar a widening choice started from
    int pressX_ = -1;  // where the left button went down; -1 when up
    bool dragging_ = false;
};
