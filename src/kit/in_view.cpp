/*
 * Recomputes a widget's visibility from events on it and its ancestors, and reports only the
 * flips. The filters installed by watch() lead to check(), which compares a fresh computeInView()
 * with the stored answer. Joining another parent rebuilds the ancestor list first.
 */
#include "kit/in_view.h"

#include <QEvent>
#include <QWidget>

namespace talvix {

InView::InView(QWidget* widget, const QMargins& reach, std::function<void()> changed)
    : QObject(widget), m_widget(widget), m_reach(reach), m_changed(std::move(changed)) {
    m_widget->installEventFilter(this);
    watch();
    // The first answer is stored without running the callback, so the owner has to read inView()
    // once itself.
    m_inView = computeInView();
}

InView::~InView() {
    for (const QPointer<QWidget>& ancestor : m_ancestors)
        if (ancestor)
            ancestor->removeEventFilter(this);
}

void InView::watch() {
    for (const QPointer<QWidget>& ancestor : m_ancestors)
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    // The window itself is watched too, and the walk ends there.
    for (QWidget* w = m_widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->installEventFilter(this);
        m_ancestors << w;
    }
}

bool InView::computeInView() const {
    if (!m_widget->isVisible())
        return false;
    // The widget's box, clipped by each parent's on the way up to the window.
    QRect box = m_widget->rect().marginsAdded(m_reach);
    const QWidget* w = m_widget;
    while (!w->isWindow() && !box.isEmpty()) {
        // Moves the box into the parent's coordinates before clipping: a 40 px tall child at y =
        // -50 spans -50 to -10, so nothing is left.
        box.translate(w->pos());
        w = w->parentWidget();
        if (!w)
            break;
        box &= w->rect();
    }
    return !box.isEmpty();
}

void InView::check() {
    const bool now = computeInView();
    if (now == m_inView)
        return;
    m_inView = now;
    if (m_changed)
        m_changed();
}

bool InView::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        // The widget, or the top of the tree it was built in, joined another parent.
        watch();
        check();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        check();
        break;
    default:
        break;
    }
    // Only observes: the event goes on to its receiver.
    return false;
}

} // namespace talvix
