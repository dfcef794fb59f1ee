#pragma once

// The Tab walk: presses Tab through a shown tree as a keyboard user does and tells, one readable
// line each, what such a user meets wrong on the way.
//
//   no ring        a focused control whose edge looks the same with the ring as without it (or a
//                  list that marks its own row and shows no mark)
//   out of view    a focused control outside the view of the scroll area it sits in
//   reading order  a control reached after one of the same card that lies below it, or to its
//                  right on the same line; and a Backtab walk that is not the Tab walk reversed
//   no Space       a button that Space does not press as the mouse does (it is let go again
//                  before the key comes up, so the walk clicks nothing)
//
//   const QStringList found = tabWalkFindings(page);
//   QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));

#include <QStringList>

class QWidget;

namespace talvix::test {

// Walks from the first control below `root` that takes Tab focus until the focus leaves `root`
// or comes back to where it started (at most `steps` presses), then back with Backtab. A
// dialog's controls are walked by passing its content: Tab goes round inside it.
QStringList tabWalkFindings(QWidget* root, int steps = 400);

} // namespace talvix::test
