#pragma once

// For the screenshot programs: a widget pressed by its object name, as a user would.
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdio>

namespace talvix::test {

// Clicks the centre of the last visible widget below `root` named `name`, then waits `settleMs`.
inline void pressNamed(QWidget* root, const QString& name, int settleMs) {
    QWidget* target = nullptr;
    for (auto* w : root->findChildren<QWidget*>(name))
        target = w->isVisible() ? w : target;
    if (target)
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    else
        std::fprintf(stderr, "no widget %s\n", qPrintable(name));
    QTest::qWait(settleMs);
}

} // namespace talvix::test
