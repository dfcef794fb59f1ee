#include "support/layout_check.h"

#include "features/dashboard/paragraph.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/modal_overlay.h"
#include "kit/rocket_progress.h"
#include "kit/shadow.h"

#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace talvix::test {
namespace {

QString shortText(QString text) {
    text.replace(u'\n', u' ');
    return text.size() > 40 ? text.left(38) + QStringLiteral("…") : text;
}

QString nameOf(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className()).section(QStringLiteral("::"), -1);
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        name += u'#' + w->objectName();
    if (auto* label = qobject_cast<const QLabel*>(w))
        name += QStringLiteral(" \"%1\"").arg(shortText(label->text()));
    else if (auto* paragraph = qobject_cast<const Paragraph*>(w))
        name += QStringLiteral(" \"%1\"").arg(shortText(paragraph->text()));
    return name;
}

// From below `root` down to `w`, the classes only; the widget itself named in full.
QString pathOf(const QWidget* w, const QWidget* root) {
    QStringList parts{nameOf(w)};
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        parts.prepend(QString::fromLatin1(p->metaObject()->className()).section(QStringLiteral("::"), -1));
    parts.prepend(QString::fromLatin1(root->metaObject()->className()).section(QStringLiteral("::"), -1));
    return parts.join(u'/');
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The content of a scroll area's viewport is larger than it on purpose.
bool scrolledContent(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return false;
    auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area && area->viewport() == parent;
}

bool shown(const QWidget* w, const QWidget* root) {
    return w->isVisibleTo(root) && !w->isWindow() && w->width() > 0 && w->height() > 0;
}

void checkClipped(const QWidget* w, const QWidget* root, QStringList& out) {
    int need = -1;
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() && !label->text().isEmpty())
            need = label->heightForWidth(label->width());
    } else if (auto* paragraph = qobject_cast<const Paragraph*>(w)) {
        if (!paragraph->text().isEmpty())
            need = paragraph->heightForWidth(paragraph->width());
    }
    if (need > w->height())
        out << QStringLiteral("clipped text: %1 is %2 px high, its text needs %3 at width %4")
                   .arg(pathOf(w, root))
                   .arg(w->height())
                   .arg(need)
                   .arg(w->width());
}

void checkOverflow(const QWidget* w, const QWidget* root, QStringList& out) {
    const QWidget* parent = w->parentWidget();
    // The focus ring stands outside its control on purpose, and is clipped where the view ends.
    if (!parent || w == root || scrolledContent(w) || w->objectName() == QLatin1String("talvixFocusRing"))
        return;
    // What is cut off beyond the window's edge was never on screen to be cut.
    const QRect cut = w->geometry();
    const QRect inWindow = QRect(parent->mapTo(w->window(), cut.topLeft()), cut.size()) & w->window()->rect();
    const QRect keptInWindow = QRect(parent->mapTo(w->window(), QPoint()), parent->size()) & inWindow;
    if (inWindow != keptInWindow)
        out << QStringLiteral("overflow: %1 at %2 reaches outside its parent %3 (%4x%5)")
                   .arg(pathOf(w, root), rectText(w->geometry()), nameOf(parent))
                   .arg(parent->width())
                   .arg(parent->height());
}

// The part of the parent a layout item covers with visible widgets (empty when none shows).
QRect coveredBy(QLayoutItem* item, const QWidget* root) {
    if (QWidget* w = item->widget())
        return shown(w, root) ? w->geometry() : QRect();
    QRect covered;
    if (QLayout* layout = item->layout())
        for (int i = 0; i < layout->count(); ++i)
            covered |= coveredBy(layout->itemAt(i), root);
    return covered;
}

QString itemName(QLayoutItem* item, const QWidget* root) {
    if (QWidget* w = item->widget())
        return pathOf(w, root);
    return QString::fromLatin1(item->layout()->metaObject()->className()).section(QStringLiteral("::"), -1);
}

void checkOverlap(QLayout* layout, const QWidget* root, QStringList& out) {
    if (!layout)
        return;
    QList<QPair<QLayoutItem*, QRect>> items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->layout())
            checkOverlap(item->layout(), root, out);
        const QRect covered = coveredBy(item, root);
        if (!covered.isEmpty())
            items.append({item, covered});
    }
    if (qobject_cast<QStackedLayout*>(layout))
        return; // its pages share one place; only one shows
    for (int i = 0; i < items.size(); ++i)
        for (int j = i + 1; j < items.size(); ++j) {
            const QRect both = items[i].second & items[j].second;
            if (!both.isEmpty())
                out << QStringLiteral("overlap: %1 at %2 and %3 at %4 cover %5x%6")
                           .arg(itemName(items[i].first, root), rectText(items[i].second),
                                itemName(items[j].first, root), rectText(items[j].second))
                           .arg(both.width())
                           .arg(both.height());
        }
}

int distance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

// The colour the text of `label` is drawn in on screen, where its own glyphs cover their pixels
// (nearly) whole, against the commonest (background) colour of the pixels they leave bare; none
// when it is hardly drawn at all next to `expected`. Small anti-aliased text has few pixels of its
// full colour and many shades between, and which shade is commonest depends on where the glyphs
// fall between pixels: so the label is drawn once more alone on nothing, and that picture tells
// how much of each pixel the glyphs cover.
std::optional<QRgb> inkOf(const QLabel* label, const QImage& grab, const QWidget* window, QRgb expected) {
    const QRect area = label->contentsRect() & label->visibleRegion().boundingRect();
    // A label cut by the edge of its scroll area shows only the tops of its glyphs: too little
    // of their stems to tell the colour by.
    if (area.isEmpty() || area.height() < label->contentsRect().height())
        return std::nullopt;
    const QRect inWindow = QRect(label->mapTo(window, area.topLeft()), area.size()) &
                           QRect(QPoint(), grab.deviceIndependentSize().toSize());
    if (inWindow.isEmpty())
        return std::nullopt;
    const double dpr = grab.devicePixelRatio();
    QImage alone(inWindow.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    alone.setDevicePixelRatio(dpr);
    alone.fill(Qt::transparent);
    const_cast<QLabel*>(label)->render(
        &alone, QPoint(), QRegion(QRect(label->mapFrom(window, inWindow.topLeft()), inWindow.size())),
        QWidget::RenderFlags());
    const QPoint origin(int(inWindow.left() * dpr), int(inWindow.top() * dpr));
    const int width = std::min(alone.width(), grab.width() - origin.x());
    const int height = std::min(alone.height(), grab.height() - origin.y());
    QHash<QRgb, int> bare;
    int peak = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int cover = qAlpha(alone.pixel(x, y));
            peak = std::max(peak, cover);
            if (cover == 0)
                ++bare[grab.pixel(origin.x() + x, origin.y() + y) | 0xff000000u];
        }
    if (peak == 0 || bare.isEmpty())
        return std::nullopt;
    QRgb background = 0;
    int most = -1;
    for (auto it = bare.cbegin(); it != bare.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // Each well covered pixel tells the ink: its distance from the background grown by its cover.
    // The median of each channel: a decoration passing over the text (a scene's creature) moves
    // only a few of them.
    QList<int> channels[3];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int cover = qAlpha(alone.pixel(x, y));
            if (cover * 10 < peak * 9)
                continue;
            const QRgb shown = grab.pixel(origin.x() + x, origin.y() + y);
            const auto ink = [&](int on, int under) {
                return std::clamp(int(std::lround(under + (on - under) * 255.0 / cover)), 0, 255);
            };
            channels[0] << ink(qRed(shown), qRed(background));
            channels[1] << ink(qGreen(shown), qGreen(background));
            channels[2] << ink(qBlue(shown), qBlue(background));
        }
    for (QList<int>& c : channels)
        std::sort(c.begin(), c.end());
    const qsizetype middle = channels[0].size() / 2;
    const QRgb ink = qRgb(channels[0][middle], channels[1][middle], channels[2][middle]);
    if (distance(ink, background) * 2 < distance(expected, background))
        return std::nullopt; // hardly drawn yet (fading in): nothing to tell from it
    return ink;
}

namespace {

// Waits (up to a limit a loaded machine does not reach) until no animation of the window's
// widgets that ends by itself (a fade, an expand; not a looping one) still runs.
void waitForAnimationsToEnd(QWidget* window) {
    const auto running = [window] {
        QList<QAbstractAnimation*> animations = window->findChildren<QAbstractAnimation*>();
        // Tweens kept by app-wide objects (the theme's cross-fade) count too.
        animations += QCoreApplication::instance()->findChildren<QAbstractAnimation*>();
        return std::any_of(animations.begin(), animations.end(), [](const QAbstractAnimation* a) {
            return a->state() == QAbstractAnimation::Running && a->loopCount() >= 0;
        });
    };
    // A fade drawn from a snapshot runs on no animation this can see: give it its time first.
    QTest::qWait(600);
    QDeadlineTimer deadline(10'000);
    while (running() && !deadline.hasExpired())
        QTest::qWait(20);
    // The last frame of what just ended reaches the screen.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void checkColours(const QWidget* root, QStringList& out) {
    QWidget* window = const_cast<QWidget*>(root->window());
    const QColor muted = shield().muted;
    QList<const QLabel*> labels;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (shown(label, root) && !label->text().trimmed().isEmpty() && label->pixmap().isNull() &&
            label->palette().color(QPalette::WindowText) == muted)
            labels << label;
    if (labels.isEmpty())
        return;
    // Scenes that spill over their box may pass over a text; they are hidden while it is sampled.
    const auto grabWithoutScenes = [window] {
        QList<QWidget*> scenes;
        for (BackLayer* layer : window->findChildren<BackLayer*>())
            if (layer->spill() && layer->isVisible()) {
                layer->hide();
                scenes << layer;
            }
        const QImage grab = window->grab().toImage();
        for (QWidget* scene : scenes)
            scene->show();
        return grab;
    };
    // Anti-aliased glyphs reach their full colour in their stems; allow a little for that.
    const auto offColour = [&](const QImage& grab, const QLabel* label) -> std::optional<QRgb> {
        const std::optional<QRgb> ink = inkOf(label, grab, window, muted.rgb());
        if (ink && distance(*ink, muted.rgb()) > 24)
            return ink;
        return std::nullopt;
    };
    QList<const QLabel*> off;
    const QImage grab = grabWithoutScenes();
    for (const QLabel* label : labels)
        if (offColour(grab, label))
            off << label;
    if (off.isEmpty())
        return;
    // A text still fading in on a loaded machine is not drawn wrong: it is looked at once more
    // when the window's animations have ended.
    waitForAnimationsToEnd(window);
    const QImage later = grabWithoutScenes();
    for (const QLabel* label : off)
        if (const std::optional<QRgb> ink = offColour(later, label))
            out << QStringLiteral("colour: %1 should be muted %2 but is drawn in %3")
                       .arg(pathOf(label, root), muted.name(), QColor(*ink).name());
}

void walk(QWidget* w, const QWidget* root, QStringList& out) {
    if (w != root && !shown(w, root))
        return;
    checkClipped(w, root, out);
    checkOverflow(w, root, out);
    checkOverlap(w->layout(), root, out);
    for (QObject* child : w->children())
        if (auto* c = qobject_cast<QWidget*>(child))
            walk(c, root, out);
}

// With TALVIX_LAYOUT_SHOTS set to a folder, every checked state is saved there as a picture.
void saveShot(QWidget* window, const QString& where) {
    const QString dir = qEnvironmentVariable("TALVIX_LAYOUT_SHOTS");
    if (dir.isEmpty())
        return;
    QString name = QStringLiteral("%1-%2-%3")
                       .arg(QString::fromLatin1(QTest::currentTestFunction()),
                            QString::fromLatin1(QTest::currentDataTag()), where);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]+")), QStringLiteral("_"));
    window->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

} // namespace

QStringList layoutFindings(QWidget* root) {
    QStringList out;
    if (!root || !root->isVisible())
        return {QStringLiteral("not shown: the tree to check is not on screen")};
    walk(root, root, out);
    checkColours(root, out);
    return out;
}

QList<QSize> layoutSizes() {
    return {QSize(1240, 800), QSize(1600, 1000), QSize(1000, 660)};
}

void settleLayout(int ms) {
    QCoreApplication::processEvents();
    QTest::qWait(ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool applyPendingLayouts() {
    struct Requests : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            seen += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } requests;
    QCoreApplication::instance()->installEventFilter(&requests);
    // A pass delivers only the requests posted before it; each level of the tree posts the next.
    constexpr int kDeepest = 100;
    int passes = 0;
    do {
        requests.seen = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    } while (requests.seen > 0 && ++passes < kDeepest);
    QCoreApplication::instance()->removeEventFilter(&requests);
    return requests.seen == 0;
}

bool settleBusyButtons(QWidget* root, int ms) {
    // A press may lead to another page, which takes this one down meanwhile: nothing is busy then.
    const QPointer<QWidget> page(root);
    const auto noneBusy = [page] {
        if (!page)
            return true;
        const QList<CardButton*> buttons = page->findChildren<CardButton*>();
        return std::none_of(buttons.begin(), buttons.end(), [](CardButton* b) { return b->busy(); });
    };
    QSet<RocketProgressDialog*> closed;
    QDeadlineTimer deadline(ms);
    while (!noneBusy()) {
        if (deadline.hasExpired())
            return false;
        for (RocketProgressDialog* dialog : root->window()->findChildren<RocketProgressDialog*>()) {
            if (dialog->isVisible() && dialog->done() && !closed.contains(dialog)) {
                settleLayout(300); // the summary as the user reads it
                closed.insert(dialog);
                dialog->button()->click();
            }
        }
        QTest::qWait(20);
    }
    return true;
}

QStringList layoutFindingsEverywhere(QWidget* window, const std::function<QWidget*()>& root,
                                     const std::function<void()>& settle) {
    QStringList out;
    const bool wasDark = AppTheme::instance().isDark();
    for (bool dark : {true, false}) {
        AppTheme::instance().setDark(dark, false);
        for (const QSize& size : layoutSizes()) {
            window->resize(size);
            if (settle)
                settle();
            else
                settleLayout();
            const QString where = QStringLiteral("%1x%2 %3: ")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(dark ? "dark" : "light");
            saveShot(window, where);
            // On a loaded machine an expand or fade may still be running: look again for a
            // while, and report only what stays.
            QStringList found = layoutFindings(root());
            for (int again = 0; again < 10 && !found.isEmpty(); ++again) {
                settleLayout(150);
                const QStringList next = layoutFindings(root());
                const bool same = next == found;
                found = next;
                if (same)
                    break;
            }
            for (const QString& finding : found)
                out << where + finding;
        }
    }
    AppTheme::instance().setDark(wasDark, false);
    window->resize(layoutSizes().first());
    settleLayout(0);
    return out;
}

QStringList actionFindings(QWidget* root, const std::function<void()>& settle,
                           const std::function<bool(QPushButton*)>& pressable) {
    QStringList out;
    QPointer<QWidget> page(root);
    QSet<QString> pressed;
    const auto nextButton = [&]() -> QPushButton* {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && !b->window()->isHidden() &&
                b->window() == page->window() && !pressed.contains(b->text() + b->toolTip()) &&
                (!pressable || pressable(b)))
                return b;
        return nullptr;
    };
    const auto openDialog = [&]() -> ModalOverlay* {
        for (ModalOverlay* o : page->window()->findChildren<ModalOverlay*>())
            if (!o->closed())
                return o;
        return nullptr;
    };
    for (int presses = 0; presses < 40 && page && page->isVisible(); ++presses) {
        QPointer<QPushButton> button = nextButton();
        if (!button)
            break;
        const QString name = pathOf(button, root);
        pressed.insert(button->text() + button->toolTip());
        // Bring it into view first, as the user would by scrolling to it.
        for (QWidget* w = button->parentWidget(); w && w != root->parentWidget(); w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w))
                area->ensureWidgetVisible(button);
        settleLayout(0);
        QList<QPair<QPointer<QScrollBar>, int>> positions;
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>())
            if (area->isVisible())
                positions.append({area->verticalScrollBar(), area->verticalScrollBar()->value()});
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        if (settle)
            settle();
        else
            settleLayout(1000);
        if (!page)
            break;
        if (ModalOverlay* dialog = openDialog()) {
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
            settleLayout(500);
        }
        if (!page || !page->isVisible())
            break;
        for (const auto& [bar, before] : positions)
            // A list that got shorter may have had to scroll back; nothing else may move it.
            if (bar && bar->value() != before && bar->value() != bar->maximum())
                out << QStringLiteral("scrolled: pressing %1 moved a scroll area from %2 to %3")
                           .arg(name)
                           .arg(before)
                           .arg(bar->value());
        // A button its press turned off cannot keep the focus; a neighbour of its row may take it.
        const auto handedOn = [&] {
            QWidget* now = QApplication::focusWidget();
            return !button->isEnabled() && now && now->parentWidget() == button->parentWidget();
        };
        if (button && button->isVisible() && QApplication::focusWidget() != button && !handedOn())
            out << QStringLiteral("focus: pressing %1 moved the focus to %2")
                       .arg(name, QApplication::focusWidget() ? pathOf(QApplication::focusWidget(), root)
                                                              : QStringLiteral("nothing"));
    }
    return out;
}

QStringList withoutKnown(const QStringList& findings, const QList<KnownFinding>& known, QSet<QString>* seen) {
    QStringList out;
    for (const QString& finding : findings) {
        bool explained = false;
        for (const KnownFinding& k : known)
            if (k.pattern.match(finding).hasMatch()) {
                explained = true;
                if (seen)
                    seen->insert(k.item);
            }
        if (!explained)
            out << finding;
    }
    return out;
}

} // namespace talvix::test
