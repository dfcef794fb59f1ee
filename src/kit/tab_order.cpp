#include "kit/tab_order.h"

#include <QWidget>

namespace talvix {

void placeInTabOrder(QWidget* container, const QList<QWidget*>& controls) {
    // setTabOrder() moves a control right after another focusable one; the container usually
    // takes no focus, so it is focusable for as long as its place is used.
    const Qt::FocusPolicy policy = container->focusPolicy();
    if (policy == Qt::NoFocus)
        container->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = container;
    for (QWidget* control : controls) {
        if (!control || control->focusPolicy() == Qt::NoFocus || control->window() != container->window())
            continue;
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
    if (policy == Qt::NoFocus)
        container->setFocusPolicy(Qt::NoFocus);
}

QWidget* firstInTabOrder(QWidget* container) {
    if (!container)
        return nullptr;
    for (QWidget* w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain()) {
        if (container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
            w->isVisible() && w->isEnabled())
            return w;
    }
    return nullptr;
}

} // namespace talvix
