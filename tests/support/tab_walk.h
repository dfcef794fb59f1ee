#pragma once

// The Tab walk: presses Tab through a shown tree as a keyboard user does and tells, one readable
// line each, what such a user meets wrong on the way.
//
//   no ring        a focused control whose edge looks the same with the ring as without it (or a
//                  list that marks its own row and shows no mark)
//   out of view    a focused control outside the view of the scroll area it sits in
//   reading order  a control reached after one of the same card that lies below it, or to its
//                  right on the same line; and a Backtab walk that is not the Tab walk reversed
//   Tab stays      a control that Tab does not leave (while there are others to go to)
//   no Space       a button that Space does not press as the mouse does (it is let go again
//                  before the key comes up, so the walk clicks nothing)
//   no Enter       the same for Return on a button of a page (a dialog answers Enter at once)
//
//   const QStringList found = tabWalkFindings(page);
//   QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));

#include <QStringList>
#include <functional>

class QWidget;

namespace talvix::test {

// Walks from the first control below `root` that takes Tab focus until the focus leaves `root`
// or comes back to where it started (at most `steps` presses), then back with Backtab. A
// dialog's controls are walked by passing its content: Tab goes round inside it.
QStringList tabWalkFindings(QWidget* root, int steps = 400);

// After an action: presses with Space, one at a time, each button below `root` that Tab reaches
// and whose name promises nothing lasting (no remove, delete, uninstall, sign-out, scan, switch,
// link or file dialog; see kLasting in the source), and once `settle` has returned tells, one
// line each, where
//
//   after "X": focus ...   the focus left the button that is still there
//   after "X": scrolled    the page (or a list around it) scrolled while it is still there
//   after "X": on remove   it went away and the focus landed on a remove or delete control
//
// A dialog the press opens is left with Escape (the focus must come back); a window of its own
// (a file dialog) is closed. Buttons named in `pressed` are skipped and each pressed one is added,
// so a walk cut short by a press that left the page (false) can go on after the page is back.
bool afterActionFindings(QWidget* root, const std::function<void()>& settle, QStringList& pressed,
                         QStringList& found);

} // namespace talvix::test
