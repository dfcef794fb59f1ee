#pragma once

// The path walk: the real shell taken along the ways a user reaches its pages, one readable line
// for each place where a page then looks or works otherwise than opened directly.
//
//   painted    a card in view that the screen does not show as the window paints it (a card left
//              unpainted after the page switcher's entrance shows the backdrop there)
//   theme      after a runtime theme switch, a text in another colour than on the same page
//              opened afresh in that theme, or the page looking otherwise
//   route      a health-card fix whose target card's top did not come to the top of the view
//   press      a card button pressed with the mouse in a scrolled page, while the focus was
//              elsewhere, that did nothing or moved the page
//
// Each walk runs in the window's current size and theme; the layout suite runs them at every size
// in both themes in one app process:
//
//   const QStringList found = sidebarWalkFindings(shell, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

#include <QList>
#include <QString>
#include <QStringList>

namespace talvix {
class AppShell;
}

namespace talvix::test {

// Starts on the dashboard and opens each of `pages` through the sidebar, the switcher's entrance
// playing; once each page is in place and its first answers came, every card in view must show on
// screen what the window paints there.
QStringList sidebarWalkFindings(AppShell* shell, const QList<int>& pages);

// On each of `pages`, opened through the sidebar, switches the theme as the settings do (animated)
// and, after the transition, compares the page with itself opened afresh in the new theme. Leaves
// the theme switched an even number of times per page (as it found it).
QStringList themeSwitchFindings(AppShell* shell, const QList<int>& pages);

// Presses each fix button of the performance page's health card that leads to another card, from a
// freshly opened page, and checks the target card's top comes into view (on the cleanup page for
// "disk" and "uninstall").
QStringList healthRouteFindings(AppShell* shell);

// On each of `pages`, scrolled half way, presses card buttons in view with the mouse while the
// sidebar has the focus: each press must reach its button, and the page stay where it was.
QStringList scrolledPressFindings(AppShell* shell, const QList<int>& pages);

} // namespace talvix::test
