#include "TimelineStrip.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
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
    BarAccessible(TimelineStrip* strip, int period) : strip_(strip), period_(period) {}

    bool isValid() const override {
        return strip_ != nullptr && period_ < static_cast<int>(strip_->timeline().periods.size());
    }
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
        return tl.label(tl.periods[static_cast<std::size_t>(period_)]);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = strip_->barRect(period_);
        return QRect(strip_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && name == pressAction())
            strip_->activate(period_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<TimelineStrip> strip_;
    int period_;
};

class StripAccessible : public QAccessibleWidget {
  public:
    explicit StripAccessible(TimelineStrip* strip) : QAccessibleWidget(strip, QAccessible::Chart) {}

    int childCount() const override { return static_cast<int>(strip()->timeline().periods.size()); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? strip()->barInterface(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (strip()->barInterface(i) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int i = strip()->periodAt(strip()->mapFromGlobal(QPoint(x, y)));
        return i >= 0 ? strip()->barInterface(i) : nullptr;
    }

  private:
    TimelineStrip* strip() const { return static_cast<TimelineStrip*>(widget()); }
};

QAccessibleInterface* stripFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TimelineStrip") && object != nullptr && object->isWidgetType())
        return new StripAccessible(static_cast<TimelineStrip*>(object));
    return nullptr;
}

}  // namespace

TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(stripFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("Timeline"));
    setAccessibleName(QStringLiteral("Linha do tempo"));
    setFixedHeight(40);
    setMouseTracking(true);
}

TimelineStrip::~TimelineStrip() {
    dropBarInterfaces();
}

void TimelineStrip::dropBarInterfaces() {
    for (const QAccessible::Id id : bars_) {
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    }
    bars_.clear();
}

void TimelineStrip::setTimeline(Timeline timeline) {
    dropBarInterfaces();
    timeline_ = std::move(timeline);
    bars_.assign(timeline_.periods.size(), 0);
    QToolTip::hideText();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent e(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    }
}

QAccessibleInterface* TimelineStrip::barInterface(int period) {
    if (period < 0 || period >= static_cast<int>(bars_.size()))
        return nullptr;
    QAccessible::Id& id = bars_[static_cast<std::size_t>(period)];
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(new BarAccessible(this, period));
    return QAccessible::accessibleInterface(id);
}

std::pair<int, int> TimelineStrip::slotColumns(int key) const {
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
    const int h = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(p.count) * room / timeline_.largest)));
    return QRect(x0, height() - 2 - h, x1 - x0, h);
}

int TimelineStrip::periodAt(QPoint pos) const {
    if (timeline_.empty() || pos.x() < 0 || pos.x() >= width() || pos.y() < 0 ||
        pos.y() >= height())
        return -1;
    // The keys whose span this column shows.
    const double span = timeline_.lastKey - timeline_.firstKey + 1;
    const int low = timeline_.firstKey + static_cast<int>(std::floor(pos.x() * span / width()));
    const int high = std::max(
        low + 1, timeline_.firstKey + static_cast<int>(std::ceil((pos.x() + 1) * span / width())));
    const auto& ps = timeline_.periods;
    auto it = std::lower_bound(ps.begin(), ps.end(), low,
                               [](const Timeline::Period& p, int key) { return p.key < key; });
    int best = -1;
    for (; it != ps.end() && it->key < high; ++it) {
        const int i = static_cast<int>(it - ps.begin());
        if (barRect(i).left() <= pos.x() && pos.x() <= barRect(i).right() &&
            (best < 0 || it->count > ps[static_cast<std::size_t>(best)].count))
            best = i;
    }
    return best;
}

void TimelineStrip::activate(int period) {
    if (period >= 0 && period < static_cast<int>(timeline_.periods.size()))
        emit periodActivated(timeline_.periods[static_cast<std::size_t>(period)]);
}

void TimelineStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    p.drawLine(0, height() - 1, width(), height() - 1);
    for (int i = 0; i < static_cast<int>(timeline_.periods.size()); ++i)
        p.fillRect(barRect(i), QColor(0, 0, 128));
}

void TimelineStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        activate(periodAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

bool TimelineStrip::event(QEvent* event) {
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
        return true;
    }
    return QWidget::event(event);
}
