#include "kit/scroll_to.h"

#include "kit/tween.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace talvix {

namespace {

const char* const kScrollName = "talvixScrollTo";
const char* const kFollowerName = "talvixScrollFollower";

void stopScrolling(QScrollArea* area) {
    if (auto* running = area->findChild<Tween*>(QLatin1String(kScrollName), Qt::FindDirectChildrenOnly))
        delete running;
}

} // namespace

void scrollToWidget(QScrollArea* area, QWidget* target, int durationMs) {
    if (!area || !target || !area->widget() || !area->widget()->isAncestorOf(target))
        return;
    QScrollBar* bar = area->verticalScrollBar();
    const int top = target->mapTo(area->widget(), QPoint(0, 0)).y();
    const int to = std::clamp(top, bar->minimum(), bar->maximum());
    stopScrolling(area);
    auto* tween = new Tween(durationMs, QEasingCurve::OutCubic, area);
    tween->setObjectName(QLatin1String(kScrollName));
    QPointer<QScrollBar> guard(bar);
    QObject::connect(tween, &QVariantAnimation::valueChanged, area, [guard](const QVariant& v) {
        if (guard)
            guard->setValue(v.toInt());
    });
    QObject::connect(tween, &QAbstractAnimation::finished, tween, &QObject::deleteLater);
    tween->play(bar->value(), to);
}

ScrollFollower* ScrollFollower::follow(QScrollArea* area, QWidget* target, int durationMs) {
    stopOn(area);
    return new ScrollFollower(area, target, durationMs);
}

ScrollFollower* ScrollFollower::of(QScrollArea* area) {
    return area ? area->findChild<ScrollFollower*>(QLatin1String(kFollowerName), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void ScrollFollower::stopOn(QScrollArea* area) {
    if (ScrollFollower* old = of(area)) {
        old->stop();
        old->setObjectName(QString());
        old->deleteLater();
    }
}

ScrollFollower::ScrollFollower(QScrollArea* area, QWidget* target, int durationMs)
    : QObject(area), m_area(area), m_areaWidget(area), m_content(area->widget()), m_target(target),
      m_durationMs(durationMs) {
    setObjectName(QLatin1String(kFollowerName));
    // Only the user moves the scroll bar through an action; our own scrolls set its value.
    connect(area->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &ScrollFollower::userMoved);
    // The application's filter sees the area's show, the content's resizes and the target's moves,
    // and every focus move with its reason.
    qApp->installEventFilter(this);
    if (area->isVisible()) {
        m_scrolled = true;
        scrollToWidget(m_area, m_target, m_durationMs);
    }
}

void ScrollFollower::stop() {
    if (!m_following)
        return;
    m_following = false;
    qApp->removeEventFilter(this);
    disconnect(m_area->verticalScrollBar(), nullptr, this, nullptr);
}

bool ScrollFollower::eventFilter(QObject* watched, QEvent* event) {
    if (!m_following)
        return false;
    const QEvent::Type type = event->type();
    // A key or a press on the page is the user taking over, as a scroll or a focus move is.
    if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && watched->isWidgetType() &&
        m_areaWidget->isAncestorOf(static_cast<QWidget*>(watched))) {
        userMoved();
        return false;
    }
    if (type == QEvent::FocusOut && watched->isWidgetType()) {
        m_sawFocusOut = true;
        m_focusOut = static_cast<QWidget*>(watched);
    } else if (type == QEvent::FocusIn && watched->isWidgetType()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A focused control that hides or goes passes the focus along the Tab chain itself.
        const bool passedOn = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
                              m_sawFocusOut && (!m_focusOut || !m_focusOut->isVisible());
        m_sawFocusOut = false;
        m_focusOut = nullptr;
        if (!passedOn && m_areaWidget->isAncestorOf(static_cast<QWidget*>(watched)) &&
            (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
             reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)) {
            userMoved();
            return false;
        }
    }
    const bool shownNow = watched == m_areaWidget && type == QEvent::Show;
    const bool changed =
        (watched == m_content && type == QEvent::Resize) || (watched == m_target && type == QEvent::Move);
    if (shownNow || (changed && m_areaWidget->isVisible())) {
        m_scrolled = true;
        scrollSoon();
    }
    return false;
}

void ScrollFollower::userMoved() {
    // The scroll still on its way would take the page from where the user put it.
    stopScrolling(m_area);
    stop();
}

void ScrollFollower::scrollSoon() {
    if (m_pending)
        return;
    m_pending = true;
    // After the layouts the show or the change sets off.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        if (m_following)
            scrollToWidget(m_area, m_target, m_durationMs);
    });
}

void setSeeThrough(QAbstractScrollArea* area) {
    // Clear brushes too, not only no fill: a grab of the view (a picture of it, a check of what
    // it paints) fills its root with them. The other roles still follow the app's palette.
    for (QWidget* w : {static_cast<QWidget*>(area), area->viewport()}) {
        w->setAutoFillBackground(false);
        QPalette palette = w->palette();
        palette.setBrush(QPalette::Window, Qt::transparent);
        palette.setBrush(QPalette::Base, Qt::transparent);
        w->setPalette(palette);
    }
}

void setSeeThroughContent(QScrollArea* area, QWidget* content) {
    setSeeThrough(area);
    area->setWidget(content);
    content->setAutoFillBackground(false);
}

} // namespace talvix
