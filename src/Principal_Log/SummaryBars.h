#pragma once

#include <QListView>

#include <functional>

// One section of the summary: a list of bars, each labelled with its text and
// drawn as long as its part of the longest. Every bar is an item that screen
// readers name by its label; the arrows move between them, and Enter or a
// click activates one. A bar is read only when it is drawn or asked for, so
// a long list costs what is on screen.
class SummaryBars : public QListView {
    Q_OBJECT
  public:
    struct Bar {
        QString label;
        double length = 0;   // 0 to 1: the part of the longest
        bool active = true;  // false: drawn muted, since activating it does nothing
    };
    using Source = std::function<Bar(int)>;

    // `name` names the section to screen readers; at most `visibleRows` bars
    // are shown at once, the others are scrolled to.
    SummaryBars(const QString& name, int visibleRows, QWidget* parent = nullptr);

    // `count` bars, each read from `source`; the current bar keeps its place.
    void setBars(int count, Source source);
    int count() const;
    Bar bar(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void barActivated(int index);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class Model;
    Model* model_;
    int visibleRows_;
};
