#pragma once

// Tab order for controls made after their window was shown: Qt puts such a control last in the
// window's Tab order, wherever it sits on screen.

#include <QList>

class QWidget;

namespace talvix {

// Places `controls`, in this order, in the Tab order right where `container` stands (before
// whatever follows it). Controls that take no focus are left out.
void placeInTabOrder(QWidget* container, const QList<QWidget*>& controls);

// The first control below `container` that Tab goes to (shown and enabled), or null.
QWidget* firstInTabOrder(QWidget* container);

} // namespace talvix
