#pragma once

// The layout check: walks a shown widget tree and tells, one readable line each, what a user would
// see wrong in it.
//
//   clipped text  a visible word-wrapped label or paragraph lower than its height for its width
//   overflow      a visible child reaching outside its parent (Qt clips every child to its parent;
//                 the content of a scroll area's viewport is meant to and is skipped)
//   overlap       two visible items of one layout covering each other
//   colour        a label whose palette asks for the muted colour, drawn in another one (the text's
//                 pixels are sampled from an offscreen grab of the window)
//
// On a page:
//
//   QVERIFY2(layoutFindings(page).isEmpty(), qPrintable(layoutFindings(page).join('\n')));
//
// At every size the window allows (1240 x 800, 1600 x 1000, 1000 x 660) in both themes:
//
//   const QStringList found = layoutFindingsEverywhere(&window, [&] { return page; });
//   QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
//
// And the actions of a page keep the user's place:
//
//   const QStringList moved = actionFindings(page);
//
// Findings a known, filed fault explains go through `withoutKnown`, each named after its item, so
// the list shrinks to nothing when the fault is fixed (`seen` tells which entries still match).

#include <QColor>
#include <QImage>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QPushButton;
class QWidget;

class QLabel;
class QWidget;

namespace talvix::test {

// The readable findings of one shown tree (empty: nothing wrong).
QStringList layoutFindings(QWidget* root);

// The window sizes every page is checked at.
QList<QSize> layoutSizes();

// Resizes `window` to each size in the dark and the light theme, lets it settle (`settle`, or a
// short wait for layouts, fades and polls) and checks the tree `root` gives then. Each finding
// starts with the size and theme, e.g. "1000x660 light: clipped text: ...". Leaves the window at
// its first size in the dark theme.
QStringList layoutFindingsEverywhere(QWidget* window, const std::function<QWidget*()>& root,
                                     const std::function<void()>& settle = {});

// A finding a filed fault explains: `item` names it, `pattern` matches the finding's line.
struct KnownFinding {
    QString item;
    QRegularExpression pattern;
};

// The colour the text of `label` is drawn in, read from `grab` of `window` where the label's glyphs
// cover their pixels (nearly) whole, against the commonest colour of the pixels they leave bare;
// none when it is hardly drawn next to `expected`.
std::optional<QRgb> inkOf(const QLabel* label, const QImage& grab, const QWidget* window, QRgb expected);

// `findings` without the ones a known fault explains; the items that explained one are added to
// `seen`, so a suite can tell when a fixed fault's entry is left over.
QStringList withoutKnown(const QStringList& findings, const QList<KnownFinding>& known,
                         QSet<QString>* seen = nullptr);

// Presses each visible, enabled push button below `root` once, as the keyboard does (focus on it,
// Space), waits (`settle`, or about a second for the engine's answer), closes a dialog it opened
// with Escape, and reports a press after which a scroll area below `root` had scrolled or the
// focus had left a button that is still shown (for one the press turned off, unless a neighbour in
// its row took the focus). A press that takes `root` off screen ends the run. `pressable` picks
// the buttons pressed (all when empty).
QStringList actionFindings(QWidget* root, const std::function<void()>& settle = {},
                           const std::function<bool(QPushButton*)>& pressable = {});

// Lets layouts, queued calls and short fades finish (about `ms` milliseconds).
void settleLayout(int ms = 120);

// Lays out now what waits for a layout pass: a widget that changed its size asks its parent on
// the next pass, so a deep tree takes several. Before reading or scrolling to a place that a
// reload has just moved. False when the layouts never came to rest.
bool applyPendingLayouts();

// Waits up to `ms` until no card button below `root` is busy. A run shown in the progress dialog
// keeps its button busy until the dialog's Done, so a dialog that has finished is closed with
// Done, as the user does. False when a button is still busy at the end.
bool settleBusyButtons(QWidget* root, int ms);

} // namespace talvix::test
