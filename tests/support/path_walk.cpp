/*
 * Drives the running shell by simulated mouse presses and returns one text line for each deviation
 * it notices, so an empty list means nothing was noticed. The four walks at the end share the
 * helpers above them: openFromSidebar brings a page up, settleLayout lets it come to rest, and
 * then the page is measured. Findings gather in a string list passed down by reference, and a page
 * that fails to open adds its line and is skipped. Pictures are compared by differingShare, either
 * the screen against a new paint of the window or a switched theme against a page opened afresh.
 * The order open, settle, measure matters, since a measurement during an entrance or a scroll
 * would catch a passing state.
 */
#include "support/path_walk.h"

#include "app/app_shell.h"
#include "app/page_switcher.h"
#include "app/sidebar.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/uninstaller_card.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_page.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/glass_panel.h"
#include "kit/modal_overlay.h"
#include "support/layout_check.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>

namespace talvix::test {
namespace {

// A page's first answers and its entrances (the grid's rows, the count-ups) as a user waits them.
constexpr int kAnswersMs = 1500;

// Section -1 counts from the right, so "talvix::GlassPanel" gives "GlassPanel" and a name without
// "::" comes back whole.
QString className(const QObject* o) {
    return QString::fromLatin1(o->metaObject()->className()).section(QStringLiteral("::"), -1);
}

// The widget's place below `root`, by classes and names, with its text.
QString placeOf(const QWidget* w, const QWidget* root) {
    // Climbs from the widget to its parents and prepends, so the outermost comes first; `root`
    // itself is left out. Names starting with "qt_" are Qt's own and are dropped.
    QStringList parts;
    for (const QWidget* p = w; p && p != root; p = p->parentWidget())
        parts.prepend(className(p) +
                      (p->objectName().isEmpty() || p->objectName().startsWith(QLatin1String("qt_"))
                           ? QString()
                           : u'#' + p->objectName()));
    return parts.join(u'/');
}

// Gives a null string for a widget that is neither kind of label, which textColours then skips as
// having no text.
QString labelText(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* elided = qobject_cast<const ElidedLabel*>(w))
        return elided->text();
    return {};
}

// A text of 40 characters stays whole; one of 41 becomes its first 38 and an ellipsis, 39 in all.
// Line breaks turn into spaces so that a finding stays on one line.
QString pathWalkShortText(QString text) {
    text.replace(u'\n', u' ');
    return text.size() > 40 ? text.left(38) + QStringLiteral("…") : text;
}

// Falls back to the number when the shell has no title for the page, so a finding still says where
// it arose.
QString pageName(int page) {
    const QString title = AppShell::titleFor(page);
    return title.isEmpty() ? QStringLiteral("page %1").arg(page) : title;
}

// The largest difference in one channel, not the sum, with alpha ignored: (10, 20, 30) against
// (12, 60, 30) gives 40.
int channelDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The share of the area's blocks of 8 x 8 px whose average colours differ by more than `levels`.
double differingShare(const QImage& a, const QImage& b, const QRect& area, int levels) {
    // Clipped to both images, so neither copy below reaches outside its picture and takes in empty
    // pixels.
    const QRect r = area & a.rect() & b.rect();
    // Whole blocks by integer division: an area of 100 x 50 gives 12 x 6, each block then covering
    // slightly more than 8 px. Areas under 16 px on a side count as equal, so the division at the
    // end has at least 2 x 2 blocks.
    const QSize blocks(std::max(1, r.width() / 8), std::max(1, r.height() / 8));
    if (r.width() < 16 || r.height() < 16)
        return 0;
    // Smooth scaling down to one pixel per block does the averaging, so a few stray pixels are
    // thinned out while a missing surface still shows.
    const QImage sa = a.copy(r).scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage sb = b.copy(r).scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int differ = 0;
    for (int y = 0; y < sa.height(); ++y)
        for (int x = 0; x < sa.width(); ++x)
            differ += channelDistance(sa.pixel(x, y), sb.pixel(x, y)) > levels;
    // Each differing block added 1 above: 9 of 72 blocks give 0.125.
    return double(differ) / (sa.width() * sa.height());
}

// What the window has on screen, and what it paints when asked now, taken one after the other
// with no event in between.
struct TwoGrabs {
    QImage screen;
    QImage painted;
};

TwoGrabs grabBoth(QWidget* window) {
    // Events are handled here, before the first grab; a wait between the two grabs would let the
    // window change and make them differ for no fault of the painting.
    settleLayout(60);
    TwoGrabs g;
    // Reads the pixels on the display, whereas QWidget::grab below renders the widgets anew. Both
    // become RGB32 so that their pixels compare directly.
    g.screen = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    g.painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return g;
}

bool switchDone(AppShell* shell) {
    // qWaitFor keeps handling events, so the entrance goes on while this waits. With no entrance
    // running it returns true at once.
    return QTest::qWaitFor([shell] { return !shell->switcher()->entering(); }, 5000);
}

// Opens `page` as the sidebar does, with a press on its entry; false when the switch did not
// animate (the walk is about the entrance) or did not end.
bool openFromSidebar(AppShell* shell, int page, QStringList& out) {
    // A page already open counts as opened, with no press and no entrance. Callers that need a
    // fresh opening must go to another page first.
    if (shell->page() == page)
        return true;
    NavItem* item = shell->sidebar()->item(page);
    if (!item) {
        out << QStringLiteral("%1: no sidebar entry").arg(pageName(page));
        return false;
    }
    QTest::mousePress(item, Qt::LeftButton);
    QTest::mouseRelease(item, Qt::LeftButton);
    // Checked straight after the release with no wait between, so the shell has to change its page
    // within the press or release itself.
    if (shell->page() != page) {
        out << QStringLiteral("%1: the sidebar entry did not open it").arg(pageName(page));
        return false;
    }
    // Must be read before the wait, as entering() is false once switchDone has succeeded. A
    // missing entrance is reported after the wait, so the next step doesn't start in the middle of
    // a switch.
    const bool animated = shell->switcher()->entering();
    if (!switchDone(shell)) {
        out << QStringLiteral("%1: the switcher's entrance did not end").arg(pageName(page));
        return false;
    }
    if (!animated) {
        out << QStringLiteral("%1: the switch did not animate (is the window active?)").arg(pageName(page));
        return false;
    }
    return true;
}

// The cards (glass panels) of the page in view, with the part of each that shows, in the window.
QList<QPair<QWidget*, QRect>> cardsInView(QWidget* view) {
    QList<QPair<QWidget*, QRect>> out;
    QWidget* window = view->window();
    for (GlassPanel* panel : view->findChildren<GlassPanel*>()) {
        if (!panel->isVisible())
            continue;
        // The visible region leaves out what the scroll area clips. The inset of 4 px keeps the
        // card's edge out of the comparison, so a visible width of 40 leaves 32 and is just
        // enough.
        const QRect shown = panel->visibleRegion().boundingRect().adjusted(4, 4, -4, -4);
        if (shown.width() < 32 || shown.height() < 32)
            continue;
        // A panel inside another is checked with it.
        bool inner = false;
        // Stops at `view`, so a page that is itself a panel would not make its cards count as
        // inner ones.
        for (QWidget* p = panel->parentWidget(); p && p != view; p = p->parentWidget())
            inner = inner || qobject_cast<GlassPanel*>(p);
        // Mapped to the window's coordinates, the ones both grabs are taken in.
        if (!inner)
            out.append({panel, QRect(panel->mapTo(window, shown.topLeft()), shown.size())});
    }
    return out;
}

void checkPainted(AppShell* shell, const QString& where, QStringList& out) {
    QWidget* view = shell->pageView();
    if (!view)
        return;
    // A fade or a repaint still on its way is looked at once more before it counts.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The cards and their boxes are found anew on each attempt, since the layout may have
        // moved while waiting.
        const TwoGrabs g = grabBoth(view->window());
        QStringList found;
        for (const auto& [card, box] : cardsInView(view)) {
            const double share = differingShare(g.screen, g.painted, box, 32);
            // The smallest box, 32 x 32, has 16 blocks: two differing ones are 12.5 % and pass,
            // three are 18.75 % and are reported.
            if (share > 0.15)
                found << QStringLiteral(
                             "painted: %1: %2 at %3,%4 %5x%6 shows otherwise on screen (%7 % of it)")
                             .arg(where, placeOf(card, view))
                             .arg(box.x())
                             .arg(box.y())
                             .arg(box.width())
                             .arg(box.height())
                             .arg(int(share * 100));
        }
        // One attempt without differences clears the page, and what earlier attempts found is
        // dropped; lines are passed on from the third attempt alone.
        if (found.isEmpty())
            return;
        if (attempt == 2)
            out << found;
        settleLayout(300);
    }
}

// The colour each text of the page is drawn in, keyed by its place and text.
QHash<QString, QColor> textColours(QWidget* view) {
    QHash<QString, QColor> out;
    for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QString text = labelText(w);
        if (text.trimmed().isEmpty())
            continue;
        // The palette's colour holds unless an ElidedLabel has a valid colour of its own, which
        // takes its place.
        QColor colour = w->palette().color(QPalette::WindowText);
        if (auto* elided = qobject_cast<ElidedLabel*>(w); elided && elided->color().isValid())
            colour = elided->color();
        // The key holds no pointer, so it still matches after the page was left and opened again.
        // Texts with the same place and the same shortened form share one entry, and the last one
        // found wins.
        out.insert(placeOf(w, view) + QStringLiteral(" \"") + pathWalkShortText(text) + u'"', colour);
    }
    return out;
}

QScrollArea* mainScrollArea(QWidget* view) {
    // The tallest visible area is taken for the page's own, which passes over smaller lists inside
    // it; null when none is visible.
    QScrollArea* best = nullptr;
    for (QScrollArea* area : view->findChildren<QScrollArea*>())
        if (area->isVisible() && (!best || area->height() > best->height()))
            best = area;
    return best;
}

bool scrollSettled(QScrollArea* area) {
    return QTest::qWaitFor(
        [area] {
            // A direct child of this name stands for a scroll under way, and its absence for a
            // finished one. That also holds before a scroll has begun, so the callers ask for
            // topInView as well.
            return !area->findChild<QObject*>(QStringLiteral("talvixScrollTo"), Qt::FindDirectChildrenOnly);
        },
        5000);
}

// The target's top is at the top of the view, or the view cannot scroll further.
bool topInView(QScrollArea* area, QWidget* target) {
    QScrollBar* bar = area->verticalScrollBar();
    // Measured in the scrolled widget, where a top equals the bar value that brings it to the
    // view's top.
    const int top = target->mapTo(area->widget(), QPoint()).y();
    // With a top of 900 and a maximum of 700, the bar at 700 is as far as it goes and counts; at
    // 600 it does not. Otherwise the match must be exact to the pixel.
    return bar->value() == top || (bar->value() == bar->maximum() && top > bar->value());
}

void closeDialogs(QWidget* window) {
    for (ModalOverlay* o : window->findChildren<ModalOverlay*>())
        if (!o->closed()) {
            // Escape goes to the control focused inside the overlay, as from a keyboard, or to the
            // overlay itself when it has none.
            QTest::keyClick(o->focusWidget() ? o->focusWidget() : o, Qt::Key_Escape);
            settleLayout(400);
        }
}

} // namespace

QStringList sidebarWalkFindings(AppShell* shell, const QList<int>& pages) {
    QStringList out;
    // The way to page 0 is not itself under test, so it is selected directly and the result of the
    // wait is dropped.
    if (shell->page() != 0) {
        shell->select(0);
        switchDone(shell);
    }
    settleLayout(kAnswersMs);
    checkPainted(shell, pageName(0), out);
    for (int page : pages) {
        if (!openFromSidebar(shell, page, out))
            continue;
        settleLayout(kAnswersMs);
        checkPainted(shell, pageName(page), out);
    }
    return out;
}

QStringList themeSwitchFindings(AppShell* shell, const QList<int>& pages) {
    QStringList out;
    // Kept for the end: the loop flips the theme once per page, so an odd number of pages would
    // leave it changed.
    const bool startedDark = AppTheme::instance().isDark();
    for (int page : pages) {
        const int other = page == 0 ? 1 : 0;
        // The page must be left first if it is open, because openFromSidebar would otherwise
        // return without an entrance.
        if (shell->page() == page && !openFromSidebar(shell, other, out))
            continue;
        if (!openFromSidebar(shell, page, out))
            continue;
        settleLayout(kAnswersMs);
        // The opposite of the present theme, so the direction alternates: from dark, three pages
        // are switched to light, dark and light.
        const bool dark = !AppTheme::instance().isDark();
        const QString where =
            QStringLiteral("%1, switched to %2").arg(pageName(page), dark ? "dark" : "light");
        AppTheme::instance().setDark(dark);
        // A transition that overruns is reported, yet the comparisons below still run on whatever
        // is shown by then.
        if (!QTest::qWaitFor([] { return !AppTheme::instance().changing(); }, 5000))
            out << where + QStringLiteral(": the theme's transition did not end");
        settleLayout(300);
        checkPainted(shell, where, out);
        // Colours and picture are taken now, before the page is left, because opening it again
        // below replaces this state.
        const QHash<QString, QColor> switched = textColours(shell->pageView());
        const QImage switchedLook = shell->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);

        // The same page opened afresh in that theme.
        if (!openFromSidebar(shell, other, out) || !openFromSidebar(shell, page, out))
            continue;
        settleLayout(kAnswersMs);
        const QHash<QString, QColor> fresh = textColours(shell->pageView());
        const QImage freshLook = shell->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (auto it = switched.cbegin(); it != switched.cend(); ++it) {
            const auto f = fresh.constFind(it.key());
            // A text missing from the fresh page, such as a figure that has changed meanwhile, is
            // passed over. Differences of up to 8 levels are tolerated.
            if (f != fresh.cend() && channelDistance(f->rgb(), it->rgb()) > 8)
                out << QStringLiteral("theme: %1: %2 is drawn in %3, opened afresh in %4")
                           .arg(where, it.key(), it->name(), f->name());
        }
        QWidget* view = shell->pageView();
        // Limits the comparison to the page, so the rest of the window has no part in it.
        const QRect pageBox(view->mapTo(view->window(), QPoint()), view->size());
        // A block must differ by more here than in checkPainted, 60 levels against 32, but a
        // smaller share of them, 8 % against 15 %, is enough to report.
        const double share = differingShare(switchedLook, freshLook, pageBox, 60);
        if (share > 0.08)
            out << QStringLiteral("theme: %1: the page looks otherwise than opened afresh (%2 % of it)")
                       .arg(where)
                       .arg(int(share * 100));
    }
    // Reached whatever happened to the pages, as a failure inside the loop goes on to the next
    // page instead of returning.
    AppTheme::instance().setDark(startedDark, false);
    settleLayout(0);
    return out;
}

QStringList healthRouteFindings(AppShell* shell) {
    QStringList out;
    // The button's text finds the fix, and the section picks the card expected below. "startup"
    // and "heavy" share the speed anchor, the fallback of that choice.
    const QList<QPair<QString, QString>> fixes{{"Choose apps", "startup"}, {"See apps", "heavy"},
                                               {"Change plan", "power"},   {"Update apps", "updates"},
                                               {"Free up space", "disk"},  {"Remove", "uninstall"}};
    for (const auto& [text, section] : fixes) {
        if (shell->page() == 6 && !openFromSidebar(shell, 0, out))
            continue;
        if (!openFromSidebar(shell, 6, out))
            continue;
        auto* page = qobject_cast<PerformancePage*>(shell->pageView());
        if (!page || !page->health()) {
            out << QStringLiteral("route %1: the performance page did not show").arg(section);
            continue;
        }
        HealthCard* health = page->health();
        // The card's buttons are looked for after its result has arrived; before that, a missing
        // button would pass for a fix not offered.
        if (!QTest::qWaitFor([health] { return health->health().has_value(); }, 10000)) {
            out << QStringLiteral("route %1: the health card did not load").arg(section);
            continue;
        }
        settleLayout(300);
        QPushButton* button = nullptr;
        for (QPushButton* b : health->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == text)
                button = b;
        if (!button)
            continue; // the engine lists no such issue now
        page->scrollArea()->ensureWidgetVisible(button);
        settleLayout(0);
        QTest::mouseClick(button, Qt::LeftButton);
        const QString where = QStringLiteral("route \"%1\" (%2)").arg(text, section);
        // These two lead to the cleanup page, so the switch must end before pageView() is cast to
        // it. The other sections stay on the performance page.
        if (section == QLatin1String("disk") || section == QLatin1String("uninstall")) {
            if (!switchDone(shell)) {
                out << where + QStringLiteral(": the switch did not end");
                continue;
            }
            auto* cleanup = qobject_cast<CleanupPage*>(shell->pageView());
            auto* uninstaller = cleanup ? qobject_cast<UninstallerCard*>(cleanup->uninstaller()) : nullptr;
            QWidget* target = !cleanup                                ? nullptr
                              : section == QLatin1String("uninstall") ? cleanup->uninstaller()
                                                                      : cleanup->finder();
            if (!target || !uninstaller) {
                out << where + QStringLiteral(": the cleanup page's card is not there");
                continue;
            }
            QScrollArea* area = cleanup->scrollArea();
            // The programs must be loaded, the scroll over and the top in place in one and the
            // same poll. scrollSettled waits up to 5 s itself, so a late poll can run past the 10
            // s.
            const bool shown = QTest::qWaitFor(
                [&] {
                    return uninstaller->programs().has_value() && scrollSettled(area) &&
                           topInView(area, target);
                },
                10000);
            // A top of 900 with the bar at 700 reads 200 px; a negative number means the card's
            // top lies above the view.
            if (!shown)
                out << QStringLiteral("%1: the card's top is %2 px below the view's top")
                           .arg(where)
                           .arg(target->mapTo(area->widget(), QPoint()).y() -
                                area->verticalScrollBar()->value());
            continue;
        }
        QWidget* target = section == QLatin1String("power")     ? page->powerAnchor()
                          : section == QLatin1String("updates") ? page->updaterAnchor()
                                                                : page->speedAnchor();
        QScrollArea* area = page->scrollArea();
        // A missing anchor is reported through the same line, with 0 as its distance.
        if (!target || !QTest::qWaitFor([&] { return scrollSettled(area) && topInView(area, target); }, 8000))
            out << QStringLiteral("%1: the card's top is %2 px below the view's top")
                       .arg(where)
                       .arg(target ? target->mapTo(area->widget(), QPoint()).y() -
                                         area->verticalScrollBar()->value()
                                   : 0);
    }
    return out;
}

QStringList scrolledPressFindings(AppShell* shell, const QList<int>& pages) {
    QStringList out;
    for (int page : pages) {
        if (shell->page() == page && !openFromSidebar(shell, page == 0 ? 1 : 0, out))
            continue;
        if (!openFromSidebar(shell, page, out))
            continue;
        settleLayout(kAnswersMs);
        QWidget* view = shell->pageView();
        QScrollArea* area = view ? mainScrollArea(view) : nullptr;
        if (!area)
            continue;
        QScrollBar* bar = area->verticalScrollBar();
        // On a page too short to scroll the maximum is 0, so it stays at the top and its buttons
        // are still pressed.
        bar->setValue(bar->maximum() / 2);
        settleLayout(200);
        const QRect viewport(area->viewport()->mapTo(shell->window(), QPoint()), area->viewport()->size());
        QStringList pressed;
        // Up to three buttons with different texts; the search is repeated before each press
        // because the previous one may have changed the page.
        for (int presses = 0; presses < 3; ++presses) {
            QPointer<CardButton> button;
            for (CardButton* b : view->findChildren<CardButton*>()) {
                const QRect box(b->mapTo(shell->window(), QPoint()), b->size());
                // The whole button must lie inside the viewport, so that bringing it into view is
                // no reason for the page to move.
                if (b->isVisible() && b->isEnabled() && viewport.contains(box) &&
                    !pressed.contains(b->text())) {
                    button = b;
                    break;
                }
            }
            if (!button)
                break;
            // Noted before the press, as the button's text may be another one afterwards.
            pressed << button->text();
            // The focus is elsewhere: on the page's sidebar entry, as after a click on it.
            shell->sidebar()->item(page)->setFocus(Qt::OtherFocusReason);
            const int before = bar->value();
            // The spy has to exist before the click, since it records only what is emitted from
            // then on.
            QSignalSpy clicked(button.data(), &QPushButton::clicked);
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            const QString where = QStringLiteral("press: %1: \"%2\"").arg(pageName(page), button->text());
            if (clicked.isEmpty())
                out << where + QStringLiteral(" did not act");
            QCoreApplication::processEvents();
            // A bar at its maximum is excused: if the press shortens the page and the maximum
            // drops from 800 to 400, a bar at 500 is pushed to 400 without any scrolling.
            if (bar->value() != before && bar->value() != bar->maximum())
                out << QStringLiteral("%1 moved the page from %2 to %3")
                           .arg(where)
                           .arg(before)
                           .arg(bar->value());
            closeDialogs(shell->window());
            (void)settleBusyButtons(view, 20000);
            settleLayout(300);
            // The press led to another page, so the remaining presses for this one are given up.
            if (shell->pageView() != view)
                break;
            // Puts the page back, so the next press starts from the same offset.
            bar->setValue(before);
            settleLayout(100);
        }
    }
    return out;
}

} // namespace talvix::test
