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
#include <QPushButton>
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

// Whether Space goes down on a focused button as a press of the mouse does. The button is let
// go without the key's release, so nothing is clicked and the walk acts on nothing.
bool spacePresses(QAbstractButton* button) {
    // A button with a menu opens it on the press, in a loop of its own: left to its own test.
    auto* push = qobject_cast<QPushButton*>(button);
    auto* tool = qobject_cast<QToolButton*>(button);
    if (!button->isEnabled() || (push && push->menu()) || (tool && tool->menu()))
        return true;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &press);
    const bool down = button->isDown();
    button->setDown(false);
    return down;
}

} // namespace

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
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !spacePresses(button))
            out << QStringLiteral("no Space: %1").arg(tabWalkNameOf(w));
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
                out << QStringLiteral("reading order: %1 after %2")
                           .arg(tabWalkNameOf(w), tabWalkNameOf(before));
        }
        QTest::keyClick(w, Qt::Key_Tab);
        QCoreApplication::processEvents();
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
