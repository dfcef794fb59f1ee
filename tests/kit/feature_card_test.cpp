#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/feature_card.h"
#include "kit/frame_clock.h"
#include "kit/mesh_image.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/pattern_background.h"
#include "kit/pause_when_hidden.h"
#include "kit/scroll_to.h"
#include "kit/shadow.h"
#include "kit_test_support.h"
#include "support/image_compare.h"
#include "support/test_main.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace talvix;
using talvix::test::FakeWakeTimer;

namespace {

struct Shown {
    QWidget window;
    explicit Shown(QWidget* content) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(content);
        window.resize(520, 400);
        window.show();
    }
};

// Where each widget of a window was painted, in the window's coordinates.
class PaintSpots : public QObject {
public:
    explicit PaintSpots(QWidget* window) : m_window(window) {}
    QList<std::pair<QWidget*, QRect>> spots;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window) {
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            spots.append({widget, QRect(widget->mapTo(m_window, r.topLeft()), r.size())});
        }
        return false;
    }

private:
    QWidget* m_window;
};

// A card on a page as the app lays it out: the window's backdrop with checkers over part of it
// (a picture taken at the wrong place shows as an offset), a see-through scroll area and a
// column holding the card and room to scroll.
struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PatternBackground* background = new PatternBackground(QColor(0x2E, 0xC2, 0x7E), window.get());
    test::Checkers* checkers = new test::Checkers(window.get());
    QScrollArea* area = new QScrollArea(window.get());
    FeatureCard* card = new FeatureCard("speed", "Boost", "Ends busy apps that slow the PC down.",
                                        {.status = QStringLiteral("Ready to boost")});
    BackdropCache* cache = nullptr;
    BackLayer* glow = nullptr;
    QWidget* cap = nullptr; // over the dot's branch, the glow's box painted alone

    Page() {
        window->resize(560, 420);
        background->setGeometry(0, 0, 560, 420);
        checkers->setGeometry(0, 0, 90, 420);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(24, 40, 24, 24);
        layout->addWidget(card);
        layout->addSpacing(600);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        setSeeThroughContent(area, column);
        area->setGeometry(0, 0, 560, 420);
        checkers->lower();
        background->lower();
        cache = card->findChild<BackdropCache*>();
        glow = cache ? qobject_cast<BackLayer*>(cache->parent()) : nullptr;
        cap = window->findChild<QWidget*>(QStringLiteral("talvixGlowCap"));
        window->show();
    }
    // Shown, with the backdrop's mesh made and the glow's picture taken; the pulse is held so
    // the test picks the glow's steps.
    bool ready() {
        if (!glow || !QTest::qWaitForWindowExposed(window.get()))
            return false;
        QTest::qWait(MeshImage::kSettleMs + 200);
        card->pulse()->stop();
        card->pulse()->setValue(0);
        return QTest::qWaitFor([&] { return cache->holds(); });
    }
    QRect box() const { return {glow->mapTo(window.get(), QPoint()), glow->size()}; }
    // What the window shows there now.
    QImage onScreen() const {
        const QRect r = box();
        return window->screen()->grabWindow(window->winId(), r.x(), r.y(), r.width(), r.height()).toImage();
    }
    // What it shows with the glow layer see-through, painted over everything under it.
    QImage seeThrough() const {
        cache->drop();
        return window->grab(box()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

class FeatureCardTest : public QObject {
    Q_OBJECT

private slots:
    void partsThatAreNotGivenTakeNoSpace() {
        auto* bare = new FeatureCard("cleaning_services", "Junk cleaner", "Frees space.");
        auto* full = new FeatureCard("cleaning_services", "Junk cleaner", "Frees space.",
                                     {.actions = {new QPushButton("Clean"), new QPushButton("Details")},
                                      .status = QStringLiteral("Scanning…")});
        auto* both = new QWidget;
        auto* layout = new QVBoxLayout(both);
        layout->addWidget(bare);
        layout->addWidget(full);
        Shown shown(both);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(!bare->statusLine());
        QVERIFY(!bare->pulse());
        QVERIFY(bare->findChildren<QPushButton*>().isEmpty());
        QVERIFY(full->statusLine());
        QCOMPARE(full->findChildren<QPushButton*>().size(), 2);
        // The status line and the actions (with their 14 px gap) make the difference.
        QVERIFY(full->heightForWidth(480) > bare->heightForWidth(480) + 14 + 20);
        QCOMPARE(full->statusColorShown(), shield().safe); // the default dot
        QCOMPARE(full->padding(), QMargins(20, 18, 20, 18));
        QVERIFY(full->lift());
    }

    void thePulseRunsOnTheSharedFrameClock() {
        PauseWhenHidden gate(std::make_unique<FakeWakeTimer>(), false);
        auto* card =
            new FeatureCard("speed", "Boost", "Ends busy apps.", {.status = QStringLiteral("Ready")});
        Shown shown(card);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        PacedLoop* pulse = card->pulse();
        QVERIFY(pulse);
        QCOMPARE(pulse->period(), FeatureCard::kPulseMs);
        QVERIFY(pulse->reverse()); // forth and back
        QVERIFY(pulse->running());
        QVERIFY(FrameClock::contains(pulse));
        gate.minimise();
        QVERIFY(!pulse->running());
        QVERIFY(!FrameClock::contains(pulse));
        gate.restore();
        QVERIFY(pulse->running());
        shown.window.hide();
        QVERIFY(!pulse->running());
    }

    // Everything under the glow is painted again on each beat: a beat must mark no more than the
    // glow's own disc, so the dim half of the pulse leaves the status text alone.
    void aBeatRepaintsOnlyWhereTheGlowReaches() {
        qint64 nowUs = 0;
        PacedLoop::setClockForTests([&nowUs] { return nowUs; });
        auto* card =
            new FeatureCard("speed", "Boost", "Ends busy apps.", {.status = QStringLiteral("Ready")});
        Shown shown(card);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QWidget* dot = nullptr;
        QWidget* text = nullptr;
        for (QWidget* child : card->statusLine()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            (child->size() == QSize(8, 8) ? dot : text) = child;
        QVERIFY(dot && text);
        QTest::qWait(50);
        const QRect dotBox(dot->mapTo(&shown.window, QPoint(0, 0)), dot->size());
        const int beats = 2 * FeatureCard::kPulseMs / 83;
        int dimBeats = 0;
        int paintedBeats = 0;
        double before = card->pulse()->value();
        for (int beat = 0; beat < beats; ++beat) {
            PaintSpots spots(&shown.window);
            qApp->installEventFilter(&spots);
            nowUs += 83'000;
            FrameClock::tickForTests();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            qApp->removeEventFilter(&spots);
            const double v = card->pulse()->value();
            paintedBeats += !spots.spots.isEmpty();
            bool textPainted = false;
            for (const auto& [widget, spot] : spots.spots) {
                QVERIFY2(dotBox.adjusted(-11, -11, 11, 11).contains(spot), qPrintable(QString::number(beat)));
                textPainted = textPainted || widget == text;
            }
            if (beat > 0 && std::max(v, before) < 0.3) { // the first beat clears what came before
                ++dimBeats;
                QVERIFY2(!textPainted, qPrintable(QString::number(v)));
            }
            before = v;
        }
        QVERIFY(dimBeats >= 4);
        // The glow moves in steps coarser than a beat: the beats that leave it on its step paint
        // nothing, and it still moves on most of the others.
        QVERIFY2(paintedBeats < beats, qPrintable(QString::number(paintedBeats)));
        QVERIFY2(paintedBeats > beats / 3, qPrintable(QString::number(paintedBeats)));
        PacedLoop::setClockForTests({});
    }

    // Dots that pulse at once step at once, so one repaint serves them all: a dot that starts
    // later (shown later, scrolled into view, the window back on screen) takes the step of those
    // already pulsing, and keeps it.
    void dotsPulsingTogetherKeepOneStep() {
        qint64 nowUs = 0;
        PacedLoop::setClockForTests([&nowUs] { return nowUs; });
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first =
            new FeatureCard("speed", "Boost", "Ends busy apps.", {.status = QStringLiteral("Ready")});
        layout->addWidget(first);
        window.resize(520, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(first->pulse()->running());
        nowUs += 700'000;
        FrameClock::tickForTests();
        auto* second =
            new FeatureCard("clean", "Clean", "Removes junk files.", {.status = QStringLiteral("Ready")});
        second->hide();
        layout->addWidget(second);
        QCoreApplication::processEvents();
        QVERIFY(!second->pulse()->running());
        second->show();
        QCoreApplication::processEvents();
        QVERIFY(second->pulse()->running());
        for (int beat = 0; beat < 30; ++beat) {
            nowUs += 83'000;
            FrameClock::tickForTests();
            QCOMPARE(second->pulse()->value(), first->pulse()->value());
        }
        QVERIFY(first->pulse()->value() > 0);
        // The first one resting a while and coming back joins the step of the other.
        first->hide();
        nowUs += 400'000;
        FrameClock::tickForTests();
        first->show();
        QCoreApplication::processEvents();
        nowUs += 83'000;
        FrameClock::tickForTests();
        QCOMPARE(first->pulse()->value(), second->pulse()->value());
        PacedLoop::setClockForTests({});
    }

    // The title is drawn once and kept: whatever changes what it shows must draw it again.
    void theTitleShowsWhatItWasLastGiven_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("new title") << 0;
        QTest::newRow("other theme") << 1;
    }
    void theTitleShowsWhatItWasLastGiven() {
        QFETCH(int, change);
        AppTheme::instance().setDark(true, false);
        auto* card = new FeatureCard("speed", "Boost your PC now", "Ends busy apps.");
        Shown shown(card);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QLabel* title = card->findChild<QLabel*>();
        QVERIFY(title && title->text() == card->title());
        const QImage before = title->grab().toImage();
        if (change == 0)
            card->setTitle("Clean your PC now");
        else
            AppTheme::instance().setDark(false, false);
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QVERIFY(title->grab().toImage() != before);
        AppTheme::instance().setDark(true, false);
    }

    void cleanup() {
        AppTheme::instance().setDark(true, false);
        Motion::instance().setReducedMotion(false);
    }

    // With its picture held, a beat paints the glow layer and what is stacked over it, none of
    // the translucent parents under it (the window, the page's scroll area, the card).
    void aBeatPaintsNoParentUnderTheGlow() {
        Page page;
        QVERIFY(page.ready());
        QVERIFY(page.glow->testAttribute(Qt::WA_OpaquePaintEvent));
        const int taken = page.cache->taken();
        for (double v : {0.3, 0.6, 1.0, 0.5, 0.0}) {
            PaintSpots spots(page.window.get());
            qApp->installEventFilter(&spots);
            page.card->pulse()->setValue(v);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            qApp->removeEventFilter(&spots);
            bool glowPainted = false;
            for (const auto& [widget, spot] : spots.spots) {
                glowPainted = glowPainted || widget == page.glow || (page.cap && widget == page.cap);
                QVERIFY2(widget == page.glow || !widget->isAncestorOf(page.glow),
                         widget->metaObject()->className());
            }
            QVERIFY2(glowPainted, qPrintable(QString::number(v)));
        }
        QCOMPARE(page.cache->taken(), taken); // the beats keep the picture
    }

    // Qt paints an opaque widget alone only while nothing see-through lies over it: a beat paints
    // one widget, inside the glow's box, and none of the backdrop, glass, dot or text around it.
    void aBeatPaintsTheGlowBoxAlone() {
        Page page;
        QVERIFY(page.ready());
        QTest::qWait(50); // pictures taken after the one under the glow
        QCoreApplication::processEvents();
        for (double v : {0.3, 0.6, 1.0, 0.5, 0.0}) {
            PaintSpots spots(page.window.get());
            qApp->installEventFilter(&spots);
            page.card->pulse()->setValue(v);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            qApp->removeEventFilter(&spots);
            QSet<QWidget*> painted;
            QStringList names;
            for (const auto& [widget, spot] : spots.spots) {
                QVERIFY2(page.box().contains(spot), qPrintable(QString::number(v)));
                if (!painted.contains(widget))
                    names << QString::fromLatin1(widget->metaObject()->className());
                painted.insert(widget);
            }
            QVERIFY2(painted.size() == 1, qPrintable(QString::number(v) + ": " + names.join(", ")));
        }
    }

    void theGlowLooksAsItDidSeeThrough_data() {
        QTest::addColumn<std::function<void(Page&)>>("change");
        using Change = std::function<void(Page&)>;
        QTest::newRow("as shown") << Change([](Page&) {});
        QTest::newRow("light theme") << Change([](Page&) { AppTheme::instance().setDark(false, false); });
        QTest::newRow("new status text") << Change([](Page& p) {
            p.card->setStatus(QStringLiteral("Boosting two apps now"));
            QVERIFY(QTest::qWaitFor([&] { return !p.card->statusCrossFading(); }, 2000));
        });
        QTest::newRow("status colour") << Change([](Page& p) { p.card->setStatusColor(shield().danger); });
        QTest::newRow("new title") << Change(
            [](Page& p) { p.card->setTitle(QStringLiteral("Boost it all")); });
        QTest::newRow("page scrolled") << Change([](Page& p) { p.area->verticalScrollBar()->setValue(25); });
        // Out of view the pulse rests (its beats would paint nothing) and comes back with the page.
        QTest::newRow("scrolled out of view and back") << Change([](Page& p) {
            p.card->pulse()->run(true); // as shown: the page holds it still
            p.area->verticalScrollBar()->setValue(p.area->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            QVERIFY(p.card->mapTo(p.window.get(), QPoint(0, p.card->height())).y() < -20);
            QVERIFY(!p.card->pulse()->running());
            p.area->verticalScrollBar()->setValue(0);
            QCoreApplication::processEvents();
            QVERIFY(p.card->pulse()->running());
        });
        QTest::newRow("window resized") << Change([](Page& p) {
            p.window->resize(470, 380);
            p.area->resize(470, 380);
        });
        QTest::newRow("card hovered") << Change([](Page& p) {
            QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
            QCoreApplication::sendEvent(p.card, &enter);
            QVERIFY(QTest::qWaitFor([&] { return p.card->liftProgress() == 1; }, 2000));
        });
        QTest::newRow("card glow") << Change([](Page& p) {
            p.card->setGlow(QColor(0xE5, 0x48, 0x4D));
            QTest::qWait(1000); // the glow eases in
        });
        QTest::newRow("hidden and shown") << Change([](Page& p) {
            p.card->hide();
            QCoreApplication::processEvents();
            p.card->show();
        });
        QTest::newRow("reduced motion") << Change([](Page& p) {
            Motion::instance().setReducedMotion(true);
            QVERIFY(!p.card->pulse()->running());
        });
    }

    // Whatever changes around or under the dot, the glow painted over its picture shows on screen
    // what painting the whole stack shows, at every step of the pulse.
    void theGlowLooksAsItDidSeeThrough() {
        QFETCH(std::function<void(Page&)>, change);
        Page page;
        QVERIFY(page.ready());
        change(page);
        if (QTest::currentTestFailed())
            return;
        page.card->pulse()->stop();
        for (double v : {0.0, 0.3, 0.7, 1.0}) {
            QTest::qWait(20); // what the change left queued
            QTRY_VERIFY(page.cache->holds());
            page.card->pulse()->setValue(v);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY(page.cache->holds());
            QVERIFY(page.glow->testAttribute(Qt::WA_OpaquePaintEvent));
            QVERIFY(page.cap);
            QTRY_VERIFY(page.cap->testAttribute(Qt::WA_OpaquePaintEvent));
            page.card->pulse()->setValue(v == 0 ? 0.1 : 0); // painted by the cap with its pictures
            page.card->pulse()->setValue(v);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const QImage shown = page.onScreen().convertToFormat(QImage::Format_RGB32);
            QVERIFY2(test::nearlySame(shown, page.seeThrough(), 1), qPrintable(QString::number(v)));
        }
    }

    // The glow moves in twelve steps each way: the frame clock wakes for each step, not for the
    // frames between two.
    void aPulseWakesOnlyToMoveItsGlow() {
        QList<long> steps;
        auto* card =
            new FeatureCard("speed", "Boost", "Ends busy apps.", {.status = QStringLiteral("Ready")});
        Shown shown(card);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(card->pulse()->running());
        connect(card->pulse(), &PacedLoop::valueChanged, card,
                [&steps](double v) { steps << std::lround(v * 11); });
        QTRY_VERIFY_WITH_TIMEOUT(steps.size() >= 16, 30000);
        QStringList idle;
        for (qsizetype i = 1; i < steps.size(); ++i) {
            if (steps[i] == steps[i - 1])
                idle << QString::number(i);
        }
        QVERIFY2(idle.size() <= 1, qPrintable(idle.join(' ')));
    }

    void aNewStatusCrossFadesAColourChangesAtOnce() {
        auto* card =
            new FeatureCard("speed", "Boost", "Ends busy apps.", {.status = QStringLiteral("Ready")});
        Shown shown(card);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        card->setStatusColor(shield().warning);
        QCOMPARE(card->statusColorShown(), shield().warning);
        QVERIFY(!card->statusCrossFading());
        card->setStatus(QStringLiteral("Boosting…"));
        QVERIFY(card->statusCrossFading());
        QTRY_VERIFY_WITH_TIMEOUT(!card->statusCrossFading(), 2000);
        QCOMPARE(card->status(), std::optional<QString>(QStringLiteral("Boosting…")));
        card->setStatus(std::nullopt);
        QVERIFY(!card->pulse());
    }
};

TALVIX_TEST_MAIN(FeatureCardTest)
#include "feature_card_test.moc"
