#pragma once

// For the screenshot programs: a widget pressed by its object name, as a user would.
#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <optional>

namespace talvix::test {

// The last visible widget below `root` named `name` (none when no such widget is shown); "name#N"
// takes the Nth visible one from 0 instead, for rows of like widgets (the drive chips).
inline QWidget* shownNamed(QWidget* root, const QString& name) {
    const qsizetype hash = name.lastIndexOf(QLatin1Char('#'));
    bool numbered = false;
    const int nth = hash < 0 ? -1 : name.mid(hash + 1).toInt(&numbered);
    QWidget* target = nullptr;
    int seen = 0;
    for (auto* w : root->findChildren<QWidget*>(numbered ? name.left(hash) : name)) {
        if (!w->isVisible())
            continue;
        if (numbered && seen++ != nth)
            continue;
        target = w;
        if (numbered)
            break;
    }
    return target;
}

// Clicks the last visible widget below `root` named `name` (a list on its viewport) at `point`, or
// at its centre without one, then waits `settleMs`. A negative x counts from the right edge, and
// whatever lies at the point takes the click, as under a user's pointer (the buttons that lists
// paint on their rows, a segment of a switch).
inline void pressNamed(QWidget* root, const QString& name, int settleMs, std::optional<QPoint> point = {}) {
    QWidget* target = shownNamed(root, name);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
        target = area->viewport();
    if (!target) {
        std::fprintf(stderr, "no widget %s\n", qPrintable(name));
        QTest::qWait(settleMs);
        return;
    }
    QPoint at = target->rect().center();
    if (point) {
        at = QPoint(point->x() < 0 ? target->width() + point->x() : point->x(), point->y());
        if (QWidget* under = target->childAt(at)) {
            at = under->mapFrom(target, at);
            target = under;
        }
    }
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QTest::qWait(settleMs);
}

} // namespace talvix::test
