#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace talvix {

// Follows whether any part of a widget lies inside the window's visible area: a widget scrolled
// out of its page's view, or clipped away by a parent, is shown but out of view. `changed` runs
// whenever that flips (a parent moves or resizes, as a scroll does, or the widget is shown,
// hidden or moved to another parent). A looping decoration runs only while its widget is in
// view: out of it, each frame would cost a wake-up and paint nothing. `reach` widens the box for
// what the widget paints beyond it (a glow).
class InView : public QObject {
public:
    InView(QWidget* widget, const QMargins& reach, std::function<void()> changed);
    ~InView() override;

    bool inView() const { return m_inView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch();
    void check();
    bool computeInView() const;

    QWidget* m_widget;
    QMargins m_reach;
    std::function<void()> m_changed;
    QList<QPointer<QWidget>> m_ancestors;
    bool m_inView = false;
};

} // namespace talvix
