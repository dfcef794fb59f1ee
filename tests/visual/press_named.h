#pragma once

// For the screenshot programs: a widget pressed by its object name, as a user would.
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdio>

namespace talvix::test {

// The last visible widget below `root` named `name` (none when no such widget is shown).
inline QWidget* shownNamed(QWidget* root, const QString& name) {
    QWidget* target = nullptr;
    for (auto* w : root->findChildren<QWidget*>(name))
        target = w->isVisible() ? w : target;
    return target;
}

// Clicks the centre of the last visible widget below `root` named `name`, then waits `settleMs`.
inline void pressNamed(QWidget* root, const QString& name, int settleMs) {
    QWidget* target = shownNamed(root, name);
    if (target)
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    else
        std::fprintf(stderr, "no widget %s\n", qPrintable(name));
    QTest::qWait(settleMs);
}

} // namespace talvix::test
