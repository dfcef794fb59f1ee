#include "support/tab_walk.h"

#include "kit/feature_card.h"
#include "kit/focus_ring.h"
#include "kit/framed_list.h"
#include "kit/modal_overlay.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace talvix::test {
namespace {

QString tabWalkNameOf(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        name += u'#' + w->objectName();
    QString label = w->accessibleName();
    if (auto* button = qobject_cast<const QAbstractButton*>(w); button && label.isEmpty())
        label = button->text();
    if (!label.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(label);
    return name;
}

bool takesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
}

QRect inWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

QWidget* firstUnder(QWidget* root) {
    QWidget* w = root;
    do {
        if (w != root && root->isAncestorOf(w) && takesTab(w))
            return w;
        w = w->nextInFocusChain();
    } while (w && w != root);
    return nullptr;
}

// How many controls below `root` Tab can go to (one taking the focus for another counts once).
int controlsUnder(QWidget* root) {
    int n = 0;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && takesTab(w) && !w->focusProxy())
            ++n;
    return n;
}

// The viewport of the scroll area `w` sits in, if any.
const QWidget* viewportOf(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p)
            return p;
    }
    return nullptr;
}

// The part of `w` the keyboard acts on, in the window: the focused row of a list that marks
// its own row (the list as a whole may be taller than the view it scrolls in), else `w`.
QRect focusedPartOf(QWidget* w) {
    QRect part;
    if (auto* parts = qobject_cast<FramedPartsView*>(w))
        part = parts->partRect(parts->focusItem(), parts->focusPart());
    else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->currentIndex().isValid())
        part = view->visualRect(view->currentIndex());
    if (part.isEmpty())
        return inWindow(w);
    auto* view = static_cast<QAbstractItemView*>(w);
    return QRect(view->viewport()->mapTo(w->window(), part.topLeft()), part.size());
}

// What groups controls for the reading order: their card or dialog, else their parent.
const QWidget* groupOf(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const FeatureCard*>(p) || dynamic_cast<const DialogCard*>(p))
            return p;
    }
    return w->parentWidget();
}

// The focused control's surroundings with and without the keyboard's mark.
bool marked(QWidget* w) {
    QWidget* window = w->window();
    const int reach = int(std::ceil(focus_ring::reach())) + 1;
    const QRect box = inWindow(w).adjusted(-reach, -reach, reach, reach) & window->rect();
    const QImage with = window->grab(box).toImage();
    focus_ring::setFromKeyboard(false);
    const QImage without = window->grab(box).toImage();
    focus_ring::setFromKeyboard(true);
    return with != without;
}

bool inDialog(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const ModalOverlay*>(w))
            return true;
    return false;
}

// Whether `key` goes down on a focused button as a press of the mouse does. The button is let
// go without the key's release, so nothing is clicked and the walk acts on nothing.
bool keyPresses(QAbstractButton* button, Qt::Key key) {
    // A button with a menu opens it on the press, in a loop of its own: left to its own test.
    auto* push = qobject_cast<QPushButton*>(button);
    auto* tool = qobject_cast<QToolButton*>(button);
    if (!button->isEnabled() || (push && push->menu()) || (tool && tool->menu()))
        return true;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                    key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(button, &press);
    const bool down = button->isDown();
    button->setDown(false);
    return down;
}

// What a button is called for a user: its text, else what a screen reader or its tooltip says.
QString shownName(const QWidget* w) {
    QString name;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        name = b->text();
    if (name.isEmpty())
        name = w->accessibleName();
    if (name.isEmpty())
        name = w->toolTip();
    return name.remove(u'&').simplified();
}

// Names of presses that change something lasting, leave the app, or wait in a window of their own.
const QRegularExpression kLasting(
    QStringLiteral("remove|delete|uninstall|sign|log out|forget|shred|clear|move|empty|erase|wipe|turn|"
                   "enable|disable|block|allow|quarantine|restore|recover|repair|fix|kill|end|close|stop|"
                   "pause|resume|install|update|upgrade|scan|clean|boost|optimi|free|approve|yes|apply|"
                   "reset|eject|start|create|trust|save|file|folder|browse|choose|disconnect|revoke|report|"
                   "dismiss|keep|undo|cancel|buy|subscribe|send|roll|reboot|ignore|review|open|visit|store|"
                   "website|learn|support|policy|account|password|decide|rescue|deep|quick|full|custom|"
                   "protect|shield|notif|http|www"),
    QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kRemoves(QStringLiteral("remove|delete|forget|uninstall|shred"),
                                  QRegularExpression::CaseInsensitiveOption);

// The scroll positions of every scroll area around `w`.
QList<int> scrollsAround(const QWidget* w) {
    QList<int> out;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p))
            out << area->verticalScrollBar()->value() << area->horizontalScrollBar()->value();
    return out;
}

ModalOverlay* openDialogIn(QWidget* window) {
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>())
        if (!overlay->closed())
            return overlay;
    return nullptr;
}

} // namespace

bool afterActionFindings(QWidget* root, const std::function<void()>& settle, QStringList& pressed,
                         QStringList& found) {
    QList<QPointer<QAbstractButton>> buttons;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        auto* push = qobject_cast<QPushButton*>(w);
        auto* tool = qobject_cast<QToolButton*>(w);
        if (b && root->isAncestorOf(b) && takesTab(b) && !(push && push->menu()) && !(tool && tool->menu()) &&
            !shownName(b).isEmpty() && !shownName(b).contains(kLasting))
            buttons << b;
    }
    QWidget* window = root->window();
    const QPointer<QWidget> page(root);
    for (const QPointer<QAbstractButton>& button : buttons) {
        if (!button || !takesTab(button) || pressed.contains(shownName(button)))
            continue;
        const QString name = shownName(button);
        pressed << name;
        focus_ring::focusFromKeyboard(button);
        QCoreApplication::processEvents();
        const QList<int> before = scrollsAround(button);
        QTest::keyClick(button, Qt::Key_Space);
        QCoreApplication::processEvents();
        if (QWidget* own = QApplication::activeModalWidget(); own && own != window) {
            // A window of its own (a file dialog): closed, and the app's window made active again.
            own->close();
            window->activateWindow();
            (void)QTest::qWaitForWindowActive(window);
        }
        if (ModalOverlay* dialog = openDialogIn(window)) {
            (void)QTest::qWaitFor([dialog] { return dialog->content()->isVisible(); }, 5000);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                            Qt::Key_Escape);
            (void)QTest::qWaitFor([window] { return !openDialogIn(window); }, 5000);
        }
        settle();
        if (!page || !page->isVisible())
            return false; // it led to another page
        QWidget* now = QApplication::focusWidget();
        const QString where = QStringLiteral("after \"%1\": ").arg(name);
        const bool scrolled = button && scrollsAround(button) != before;
        // A press that shows another part of the page (a fix leading to its card) may scroll there
        // when the focus goes along to a control now in view.
        const QWidget* view = now ? viewportOf(now) : nullptr;
        const bool tookFocusAlong = scrolled && now != button && view && root->isAncestorOf(now) &&
                                    inWindow(view).adjusted(-1, -1, 1, 1).contains(inWindow(now));
        if (button && takesTab(button) && !tookFocusAlong) {
            if (now != button)
                found << where +
                             QStringLiteral("focus on %1").arg(now ? tabWalkNameOf(now) : QStringLiteral("nothing"));
            if (scrolled)
                found << where + QStringLiteral("scrolled");
        } else if (now && shownName(now).contains(kRemoves)) {
            found << where + QStringLiteral("on remove: %1").arg(tabWalkNameOf(now));
        }
    }
    return true;
}

QStringList tabWalkFindings(QWidget* root, int steps) {
    QStringList out;
    QWidget* first = firstUnder(root);
    if (!first)
        return out;
    first->setFocus(Qt::TabFocusReason);
    focus_ring::setFromKeyboard(true);
    QCoreApplication::processEvents();
    QList<QWidget*> walked;
    for (int i = 0; i < steps; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w || !(w == root || root->isAncestorOf(w)) || (i > 0 && w == first))
            break;
        walked << w;
        if (!marked(w))
            out << QStringLiteral("no ring: %1 at %2").arg(tabWalkNameOf(w)).arg(inWindow(w).topLeft().y());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!keyPresses(button, Qt::Key_Space))
                out << QStringLiteral("no Space: %1").arg(tabWalkNameOf(w));
            // In a dialog Enter answers at once (the dialog's own key test covers it).
            if (!inDialog(button) && !keyPresses(button, Qt::Key_Return))
                out << QStringLiteral("no Enter: %1").arg(tabWalkNameOf(w));
        }
        if (const QWidget* view = viewportOf(w)) {
            const QRect seen = inWindow(view);
            const QRect at = focusedPartOf(w);
            const bool fits = at.height() <= seen.height() && at.width() <= seen.width();
            if (fits ? !seen.adjusted(-1, -1, 1, 1).contains(at) : !seen.intersects(at))
                out << QStringLiteral("out of view: %1").arg(tabWalkNameOf(w));
        }
        if (walked.size() > 1) {
            QWidget* before = walked[walked.size() - 2];
            const QRect a = inWindow(before);
            const QRect b = inWindow(w);
            const bool sameLine = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) >
                                  std::min(a.height(), b.height()) / 2;
            if (groupOf(before) == groupOf(w) &&
                ((!sameLine && b.bottom() < a.top()) || (sameLine && b.right() < a.left())))
                out << QStringLiteral("reading order: %1 after %2").arg(tabWalkNameOf(w), tabWalkNameOf(before));
        }
        QTest::keyClick(w, Qt::Key_Tab);
        QCoreApplication::processEvents();
        if (QApplication::focusWidget() == w && controlsUnder(root) > 1) {
            out << QStringLiteral("Tab stays on %1").arg(tabWalkNameOf(w));
            break;
        }
    }
    // Back the same way.
    if (walked.size() > 1) {
        walked.last()->setFocus(Qt::BacktabFocusReason);
        for (qsizetype i = walked.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCoreApplication::processEvents();
            if (QApplication::focusWidget() != walked[i]) {
                out << QStringLiteral("reading order: Backtab from %1 reached %2, not %3")
                           .arg(tabWalkNameOf(walked[i + 1]),
                                QApplication::focusWidget() ? tabWalkNameOf(QApplication::focusWidget())
                                                            : QStringLiteral("nothing"),
                                tabWalkNameOf(walked[i]));
                break;
            }
        }
    }
    out.removeDuplicates();
    return out;
}

} // namespace talvix::test
