#pragma once

#include "Timeline.h"

#include <QAccessible>
#include <QWidget>

#include <vector>

// A strip of bars, one per period of a timeline, scaled to the largest; the
// periods without entries are gaps. Hovering a bar tells its period and count;
// clicking it, or its accessible press action, activates the period.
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

    // The accessible interface of a bar, made once per timeline.
    QAccessibleInterface* barInterface(int period);

  signals:
    void periodActivated(const Timeline::Period& period);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void dropBarInterfaces();
    // The columns [x0, x1) a key's slot takes.
    std::pair<int, int> slotColumns(int key) const;

    Timeline timeline_;
    std::vector<QAccessible::Id> bars_;  // 0 where not yet made
};
