#include "kit/scroll_to.h"

#include "kit/tween.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace talvix {

void scrollToWidget(QScrollArea* area, QWidget* target, int durationMs) {
    if (!area || !target || !area->widget() || !area->widget()->isAncestorOf(target))
        return;
    QScrollBar* bar = area->verticalScrollBar();
    const int top = target->mapTo(area->widget(), QPoint(0, 0)).y();
    const int to = std::clamp(top, bar->minimum(), bar->maximum());
    static const char* const kName = "talvixScrollTo";
    if (auto* running = area->findChild<Tween*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        delete running;
    auto* tween = new Tween(durationMs, QEasingCurve::OutCubic, area);
    tween->setObjectName(QLatin1String(kName));
    QPointer<QScrollBar> guard(bar);
    QObject::connect(tween, &QVariantAnimation::valueChanged, area, [guard](const QVariant& v) {
        if (guard)
            guard->setValue(v.toInt());
    });
    QObject::connect(tween, &QAbstractAnimation::finished, tween, &QObject::deleteLater);
    tween->play(bar->value(), to);
}

void setSeeThroughContent(QScrollArea* area, QWidget* content) {
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    content->setAutoFillBackground(false);
}

} // namespace talvix
