#include "kit_test_support.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entrance_fade.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/icon_view.h"
#include "kit/motion.h"
#include "kit/pill_button.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/talvix_style.h"
#include "kit/talvix_switch.h"
#include "kit/talvix_switch_tile.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QMoveEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

using namespace talvix;
using talvix::test::ManualAnimationDriver;
using talvix::test::ScriptedGate;

namespace {

void hover(QWidget* w, bool in) {
    if (in) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

int distance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A known opaque background the panels sit on.
QWidget* stage(int w, int h) {
    auto* stage = new QWidget;
    stage->setAutoFillBackground(true);
    QPalette p = stage->palette();
    p.setColor(QPalette::Window, QColor(0x06, 0x11, 0x1F));
    stage->setPalette(p);
    stage->resize(w, h);
    return stage;
}

// Two frames of an animation inside a panel: the same small piece of its surface painted again.
void repaintPiece(GlassPanel* panel, const QRect& box) {
    QCoreApplication::processEvents(); // what was asked before paints first, on its own
    for (int i = 0; i < 2; ++i)
        panel->backLayer()->repaint(box);
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    void init() { Motion::instance().setReducedMotion(false); }

    void gradientButtonStates_data() {
        QTest::addColumn<bool>("callback");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("clicks");
        QTest::newRow("enabled") << true << false << 1.0 << int(Qt::PointingHandCursor) << true;
        QTest::newRow("busy") << true << true << 1.0 << int(Qt::BusyCursor) << false;
        QTest::newRow("disabled") << false << false << 0.45 << int(Qt::ForbiddenCursor) << false;
    }
    void gradientButtonStates() {
        QFETCH(bool, callback);
        QFETCH(bool, busy);
        QFETCH(double, opacity);
        QFETCH(int, cursor);
        QFETCH(bool, clicks);
        int pressed = 0;
        QWidget parent;
        auto* button =
            new GradientButton(QStringLiteral("Scan now"), QStringLiteral("radar"),
                               callback ? std::function<void()>([&] { ++pressed; }) : nullptr, &parent);
        button->setBusy(busy);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QCOMPARE(button->opacityShown(), opacity);
        QCOMPARE(int(button->cursor().shape()), cursor);
        QCOMPARE(button->spinner()->active(), busy);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(pressed, clicks ? 1 : 0);
    }

    // Buttons of one colour share the pictures their shadows are painted from, whatever their
    // size, and look the same on every paint.
    void gradientButtonsOfOneColourShareTheirShadow() {
        clearShadowCache();
        std::unique_ptr<QWidget> back(stage(520, 300));
        auto* first = new GradientButton(
            QStringLiteral("Scan now"), QStringLiteral("radar"), [] {}, back.get());
        first->move(60, 60);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        back->grab();
        const QImage before = back->grab().toImage();
        const int kept = shadowCacheCount();
        auto* second = new GradientButton(
            QStringLiteral("Run a full scan"), QStringLiteral("radar"), [] {}, back.get());
        second->move(60, 180);
        second->show();
        for (int i = 0; i < 3; ++i)
            back->grab();
        QCOMPARE(shadowCacheCount(), kept);
        delete second;
        QCOMPARE(back->grab().toImage(), before);
    }

    void busyAndBackFadesOnlyTheDisabledCase() {
        ManualAnimationDriver driver;
        QWidget parent;
        auto* button = new GradientButton(
            QStringLiteral("Go"), QStringLiteral("check"), [] {}, &parent);
        parent.show();
        button->setOnPressed({});
        driver.step(100);
        QVERIFY(button->opacityShown() < 1.0 && button->opacityShown() > 0.45); // 200 ms fade
        driver.step(150);
        QCOMPARE(button->opacityShown(), 0.45);
        button->setBusy(true);
        driver.step(250);
        QCOMPARE(button->opacityShown(), 1.0);
    }

    void draggingOffAButtonCancelsTheTap() {
        ManualAnimationDriver driver;
        int pressed = 0;
        QWidget parent;
        parent.resize(300, 200);
        auto* button = new GradientButton(
            QStringLiteral("Go"), QStringLiteral("check"), [&] { ++pressed; }, &parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(button->pressed());
        driver.step(200);
        QCOMPARE(button->scaleShown(), 0.97);
        QTest::mouseMove(button, QPoint(button->width() + 40, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(button->width() + 40, 10),
                         QPointF(button->width() + 40, 10), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(button, &move);
        QVERIFY(!button->pressed());
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(button->width() + 40, 10));
        QCOMPARE(pressed, 0);
        driver.step(200);
        QCOMPARE(button->scaleShown(), 1.0);
    }

    void sheenSweepsOnceOnEntryWhileEnabled() {
        ManualAnimationDriver driver;
        QWidget parent;
        auto* button = new GradientButton(
            QStringLiteral("Go"), QStringLiteral("check"), [] {}, &parent);
        auto* off = new GradientButton(QStringLiteral("Off"), QStringLiteral("check"), {}, &parent);
        parent.show();
        hover(button, true);
        hover(off, true);
        QVERIFY(button->sheenRunning());
        QVERIFY(!off->sheenRunning());
        driver.step(950);
        QVERIFY(!button->sheenRunning());
    }

    void switchNeverChangesItsOwnValue() {
        QList<bool> asked;
        QWidget parent;
        auto* sw = new TalvixSwitch(
            false, [&](bool v) { asked << v; }, &parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::mouseClick(sw, Qt::LeftButton);
        QCOMPARE(asked, QList<bool>{true});
        QCOMPARE(sw->value(), false);
        QCOMPARE(sw->thumbPosition(), 0.0); // the page did not rebuild: it stays where it was
        QTest::keyClick(sw, Qt::Key_Space);
        QCOMPARE(asked, (QList<bool>{true, true}));
        sw->setValue(true);
        QTest::mouseClick(sw, Qt::LeftButton);
        QCOMPARE(asked.last(), false);
    }

    // Switches at rest share one drawn look per state: a switch moved to a state, and one after
    // the theme changes, must look like a switch made that way.
    void switchAtRestLooksAsItsStateAndTheme() {
        ManualAnimationDriver driver;
        AppTheme::instance().setDark(true, false);
        QWidget parent;
        auto* moved = new TalvixSwitch(
            false, [](bool) {}, &parent);
        auto* on = new TalvixSwitch(
            true, [](bool) {}, &parent);
        on->move(0, 40);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const QImage offLook = moved->grab().toImage();
        QVERIFY(offLook != on->grab().toImage());
        moved->setValue(true);
        driver.step(400);
        QCOMPARE(moved->grab().toImage(), on->grab().toImage());
        AppTheme::instance().setDark(false, false);
        moved->setValue(false);
        driver.step(400);
        const QImage lightOff = moved->grab().toImage();
        QVERIFY(lightOff != offLook);
        auto* fresh = new TalvixSwitch(
            false, [](bool) {}, &parent);
        fresh->move(0, 80);
        fresh->show();
        QCOMPARE(fresh->grab().toImage(), lightOff);
        AppTheme::instance().setDark(true, false);
    }

    void switchMovesWithOvershootWhenThePageSetsIt() {
        ManualAnimationDriver driver;
        QWidget parent;
        auto* sw = new TalvixSwitch(
            false, [](bool) {}, &parent);
        parent.show();
        sw->setValue(true);
        double peak = 0;
        for (int t = 0; t < 340; t += 16) {
            driver.step(16);
            peak = std::max(peak, sw->thumbPosition());
        }
        QVERIFY(peak > 1.0); // ease-out back overshoots a little
        QCOMPARE(sw->thumbPosition(), 1.0);
    }

    void disabledSwitch() {
        ManualAnimationDriver driver;
        QWidget parent;
        auto* sw = new TalvixSwitch(true, {}, &parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QCOMPARE(sw->opacityShown(), 0.45);
        QCOMPARE(sw->cursor().shape(), Qt::ArrowCursor);
        QTest::mousePress(sw, Qt::LeftButton);
        driver.step(200);
        QVERIFY(!sw->pressed());
        QCOMPARE(sw->thumbWidth(), 24.0);
        QTest::mouseRelease(sw, Qt::LeftButton);
    }

    void enabledSwitchWidensItsThumbWhilePressed() {
        ManualAnimationDriver driver;
        QWidget parent;
        auto* sw = new TalvixSwitch(
            false, [](bool) {}, &parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::mousePress(sw, Qt::LeftButton);
        driver.step(200);
        QCOMPARE(sw->thumbWidth(), 29.0);
        QTest::mouseRelease(sw, Qt::LeftButton);
        driver.step(200);
        QCOMPARE(sw->thumbWidth(), 24.0);
    }

    void switchTile() {
        QList<bool> asked;
        QWidget parent;
        auto* layout = new QVBoxLayout(&parent);
        auto* tile = new TalvixSwitchTile(QStringLiteral("Real-time protection"),
                                          QStringLiteral("Checks files"), true, [&](bool v) { asked << v; });
        auto* inert = new TalvixSwitchTile(QStringLiteral("Locked"), QStringLiteral("No callback"), false);
        layout->addWidget(tile);
        layout->addWidget(inert);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, tile->height() / 2));
        QCOMPARE(asked, QList<bool>{false});
        QTest::mouseClick(tile->toggleSwitch(), Qt::LeftButton);
        QCOMPARE(asked, (QList<bool>{false, false})); // the switch asks once, the row not again
        QCOMPARE(tile->value(), true);
        QVERIFY(!inert->toggleSwitch()->active());
        QTest::mouseClick(inert, Qt::LeftButton, {}, QPoint(20, inert->height() / 2));
        QTest::mouseClick(inert->toggleSwitch(), Qt::LeftButton);
        QCOMPARE(asked.size(), 2);
    }

    void entranceFadePlaysOnce() {
        ManualAnimationDriver driver;
        QWidget parent;
        auto* layout = new QVBoxLayout(&parent);
        auto* child = new QLabel(QStringLiteral("hello"));
        auto* fade = new EntranceFade(child, 120);
        layout->addWidget(fade);
        parent.show();
        QVERIFY(fade->entering());
        QVERIFY(child->isHidden());
        driver.step(112);
        QCOMPARE(fade->eased(), 0.0); // invisible during the delay
        driver.step(220);
        QVERIFY(fade->eased() > 0.3 && fade->eased() < 1.0);
        driver.step(250);
        QVERIFY(!fade->entering());
        QVERIFY(child->isVisible());
        QCOMPARE(fade->eased(), 1.0);
        fade->setDelay(500);
        parent.hide();
        parent.show();
        QVERIFY(!fade->entering()); // played once per view
    }

    // The picture is taken once the child is hidden; it must still show the child's insides where
    // the child puts them, including a part placed only in its own resize handler.
    void entranceFadeShowsTheWholeChild() {
        ManualAnimationDriver driver;
        class Placed : public QWidget {
        public:
            Placed() : m_part(new QWidget(this)) {
                m_part->setAutoFillBackground(true);
                QPalette palette = m_part->palette();
                palette.setColor(QPalette::Window, Qt::red);
                m_part->setPalette(palette);
                setMinimumSize(200, 80);
            }

        protected:
            void resizeEvent(QResizeEvent*) override { m_part->setGeometry(width() - 40, 20, 30, 30); }

        private:
            QWidget* m_part;
        };
        QWidget parent;
        parent.resize(300, 120);
        auto* layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* fade = new EntranceFade(new Placed, 0);
        layout->addWidget(fade);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QVERIFY(fade->child()->isHidden());
        QCOMPARE(fade->child()->width(), 300); // placed while hidden
        driver.step(400);
        QVERIFY(fade->entering());
        const double e = fade->eased();
        QVERIFY(e > 0.9 && e < 1.0);
        const QImage picture = fade->grab().toImage();
        const int rise = int(std::ceil((1 - e) * EntranceFade::kRisePx));
        const QColor part = picture.pixelColor(300 - 25, 35 + rise);
        QVERIFY2(part.red() > 200 && part.green() < 60, qPrintable(part.name()));
        QVERIFY(picture.pixelColor(20, 35 + rise).green() > 150); // nothing of it at its first place
    }

    void entranceFadeIsSkippedWhenGatedOrReduced_data() {
        QTest::addColumn<bool>("gated");
        QTest::newRow("gate closed") << true;
        QTest::newRow("reduced motion") << false;
    }
    void entranceFadeIsSkippedWhenGatedOrReduced() {
        QFETCH(bool, gated);
        ScriptedGate gate;
        if (gated)
            gate.close();
        else
            Motion::instance().setReducedMotion(true);
        QWidget parent;
        auto* layout = new QVBoxLayout(&parent);
        auto* child = new QLabel(QStringLiteral("hello"));
        auto* fade = new EntranceFade(child, 120);
        layout->addWidget(fade);
        parent.show();
        QVERIFY(!fade->entering());
        QVERIFY(child->isVisible());
        QCOMPARE(fade->eased(), 1.0);
        gate.open();
        Motion::instance().setReducedMotion(false);
        QVERIFY(!fade->entering()); // the entrance does not come later
    }

    // A card whose height changes with each keystroke (a list filtered as the user types):
    // each new height is drawn straight, with no new blur and no image kept per height, and looks
    // as it does once the height has settled.
    void aPanelChangingHeightLooksAsAtRest_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("cached");
        QTest::newRow("dark") << true << false;
        QTest::newRow("light") << false << false;
        QTest::newRow("light, cached surface") << false << true;
    }
    void aPanelChangingHeightLooksAsAtRest() {
        QFETCH(bool, dark);
        QFETCH(bool, cached);
        AppTheme::instance().setDark(dark, false);
        clearShadowCache();
        std::unique_ptr<QWidget> back(stage(400, 520));
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        panel->setCachedSurface(cached);
        panel->setGeometry(40, 30, 300, 200);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        back->grab();
        back->grab();
        const int blurs = shadowBlurCount();
        const int kept = shadowCacheCount();
        for (int h = 210; h <= 400; h += 19) {
            panel->resize(300, h);
            const QImage moving = back->grab().toImage();
            QCOMPARE(shadowBlurCount(), blurs);
            QCOMPARE(shadowCacheCount(), kept);
            if (h == 400) {
                back->grab(); // the same height again: it has settled
                const QImage settled = back->grab().toImage();
                int worst = 0;
                for (int y = 0; y < settled.height(); ++y) {
                    for (int x = 0; x < settled.width(); ++x)
                        worst = std::max(worst, distance(moving.pixel(x, y), settled.pixel(x, y)));
                }
                QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
                repaintPiece(panel, QRect(30, 30, 20, 20));
                QCOMPARE(panel->holdsSurface(), cached);
            }
        }
        AppTheme::instance().setDark(true, false);
    }

    // A page taken down with the pointer over a lifted card: its layer goes first (it is stacked
    // below the card), then the widget under the pointer tells the going card the pointer left.
    // The card must not ease its lift on the layer that is gone.
    void aCardTakenDownUnderThePointerGoesQuietly() {
        std::unique_ptr<QWidget> back(stage(400, 300));
        auto* page = new QFrame(back.get()); // a page of its own kind: the layer lives in it
        page->setGeometry(0, 0, 400, 300);
        auto* label = new QLabel(QStringLiteral("Under the pointer"));
        auto* panel = new GlassPanel(label, QMargins(20, 20, 20, 20), page);
        panel->setLift(true);
        panel->setGeometry(40, 30, 300, 200);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        QTest::mouseMove(back->windowHandle(), label->mapTo(back.get(), label->rect().center()));
        QTRY_VERIFY(label->underMouse());
        QTRY_VERIFY(panel->hovered());
        QVERIFY(panel->backLayer() && panel->backLayer()->parentWidget() == page);
        delete page;
        QCoreApplication::processEvents();
        QVERIFY(back->isVisible());
    }

    // A cached card that grows past what is worth keeping (a long list in it) lets its image go
    // and draws straight; small again, it keeps one, and it looks the same both ways.
    void aVeryTallPanelKeepsNoImage() {
        clearShadowCache();
        std::unique_ptr<QWidget> back(stage(400, 300));
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        panel->setCachedSurface(true);
        panel->setGeometry(40, 30, 300, 200);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        back->grab();
        repaintPiece(panel, QRect(30, 30, 20, 20));
        const QImage small = back->grab().toImage();
        QVERIFY(panel->holdsSurface());

        panel->resize(300, 20000); // over 16 MB of surface
        back->grab();
        repaintPiece(panel, QRect(30, 30, 20, 20));
        const QImage tall = back->grab().toImage();
        QVERIFY(!panel->holdsSurface());
        // The top of the card is the same as on the small one (the gradient runs longer).
        int worst = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < small.width(); ++x)
                worst = std::max(worst, distance(small.pixel(x, y), tall.pixel(x, y)));
        }
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));

        panel->resize(300, 200);
        back->grab();
        repaintPiece(panel, QRect(30, 30, 20, 20));
        QCOMPARE(back->grab().toImage(), small);
        QVERIFY(panel->holdsSurface());
    }

    // A card with an animation inside keeps pictures of the pieces its frames repaint, not of its
    // whole surface (a window's worth over a page of such cards); with them it looks as drawn
    // straight, and after the card has been off screen they come back the same.
    void aCachedPanelKeepsOnlyThePiecesItsFramesRepaint_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void aCachedPanelKeepsOnlyThePiecesItsFramesRepaint() {
        QFETCH(bool, dark);
        AppTheme::instance().setDark(dark, false);
        clearShadowCache();
        std::unique_ptr<QWidget> back(stage(520, 400));
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        panel->setCachedSurface(true);
        panel->setGlow(QColor(0x3b, 0xd6, 0x71));
        panel->setGeometry(40, 30, 420, 300);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        back->grab();
        const QImage straight = back->grab().toImage();
        // Painted whole (shown, scrolled): nothing is worth keeping.
        QVERIFY(!panel->holdsSurface());

        // A pulse's box, across the corner of four pieces, and the card's rounded corner.
        const QRect beat(GlassPanel::kSurfaceTile * 2 - 10, GlassPanel::kSurfaceTile * 2 - 10, 20, 20);
        const QRect corner(10, 10, 40, 40);
        repaintPiece(panel, beat);
        repaintPiece(panel, corner);
        QVERIFY(panel->holdsSurface());
        const qsizetype piece = qsizetype(GlassPanel::kSurfaceTile) * GlassPanel::kSurfaceTile * 4;
        const qsizetype whole = qsizetype(panel->backLayer()->width()) * panel->backLayer()->height() * 4;
        // At most the four pieces each box lies across.
        QVERIFY2(panel->surfaceBytes() <= 8 * piece && panel->surfaceBytes() * 4 < whole,
                 qPrintable(QString::number(panel->surfaceBytes())));
        const QImage kept = back->grab().toImage();
        int worst = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x)
                worst = std::max(worst, distance(kept.pixel(x, y), straight.pixel(x, y)));
        }
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));

        panel->hide();
        QVERIFY(!panel->holdsSurface());
        panel->show();
        back->grab();
        repaintPiece(panel, beat);
        repaintPiece(panel, corner);
        QVERIFY(panel->holdsSurface());
        QCOMPARE(back->grab().toImage(), kept);
        AppTheme::instance().setDark(true, false);
    }

    // Pieces kept for frames that have ended (a card's entrance, a text's cross-fade) go while a
    // pulse beats on; the pulse's stay. Where they went the card is drawn as before, and frames
    // there again keep them again.
    void piecesOfEndedFramesGoWhileABeatGoesOn() {
        clearShadowCache();
        std::unique_ptr<QWidget> back(stage(520, 400));
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        panel->setCachedSurface(true);
        panel->setGeometry(40, 30, 420, 300);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        back->grab();
        const QImage straight = back->grab().toImage();
        const auto worstAgainstStraight = [&] {
            const QImage now = back->grab().toImage();
            int worst = 0;
            for (int y = 0; y < now.height(); ++y) {
                for (int x = 0; x < now.width(); ++x)
                    worst = std::max(worst, distance(now.pixel(x, y), straight.pixel(x, y)));
            }
            return worst;
        };
        const qsizetype piece = qsizetype(GlassPanel::kSurfaceTile) * GlassPanel::kSurfaceTile * 4;
        // Across the corner of four pieces.
        const QRect beat(GlassPanel::kSurfaceTile * 2 - 10, GlassPanel::kSurfaceTile * 2 - 10, 20, 20);
        const QRect fade(200, 150, 180, 40);
        repaintPiece(panel, fade);
        repaintPiece(panel, beat);
        QVERIFY2(panel->surfaceBytes() > 4 * piece, qPrintable(QString::number(panel->surfaceBytes())));
        const QImage withAll = back->grab().toImage();

        for (int i = 0; i < GlassPanel::kPieceRounds; ++i)
            repaintPiece(panel, beat);
        QCOMPARE(panel->surfaceBytes(), 4 * piece);
        QVERIFY(panel->holdsSurface());
        const int worst = worstAgainstStraight();
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));

        repaintPiece(panel, fade);
        QVERIFY(panel->surfaceBytes() > 4 * piece);
        QCOMPARE(back->grab().toImage(), withAll);
    }

    void panelCornerAndFill() {
        std::unique_ptr<QWidget> back(stage(260, 200));
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        panel->setGeometry(30, 30, 200, 140);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        const QImage image = back->grab().toImage();
        const ShieldColors& c = shield();
        const QColor bg(0x06, 0x11, 0x1F);
        QColor half = c.hover;
        half.setAlphaF(c.hover.alphaF() / 2);
        const QRgb top = alphaBlend(alphaBlend(half, c.panel), bg).rgb();
        const QRgb bottom = alphaBlend(c.panel, bg).rgb();
        QVERIFY2(distance(image.pixel(30 + 100, 31), top) <= 3, "top edge fill");
        QVERIFY2(distance(image.pixel(30 + 100, 30 + 138), bottom) <= 3, "bottom edge fill");
        // 20 px corners: the very corner is background, 20 px along the edge is panel.
        QCOMPARE(image.pixel(31, 31), bg.rgb());
        QVERIFY(distance(image.pixel(50, 31), top) <= 3);
        QVERIFY(distance(image.pixel(31, 50), image.pixel(31, 100)) <= 3);
        QCOMPARE(image.pixel(30 + 199 - 1, 30 + 139 - 1), bg.rgb());
        // The dark theme's shadow is fully transparent: nothing is drawn outside the panel.
        QCOMPARE(image.pixel(130, 30 + 140 + 8), bg.rgb());
    }

    void panelWithoutLiftLooksTheSameHovered() {
        ManualAnimationDriver driver;
        std::unique_ptr<QWidget> back(stage(260, 200));
        auto* plain = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        plain->setGeometry(30, 30, 200, 140);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        const QImage before = back->grab().toImage();
        hover(plain, true);
        driver.step(300);
        QCOMPARE(back->grab().toImage(), before);
        plain->setLift(true);
        driver.step(300);
        QCOMPARE(plain->liftProgress(), 1.0);
        QVERIFY(back->grab().toImage() != before);
        hover(plain, false);
        driver.step(300);
        QCOMPARE(plain->liftProgress(), 0.0);
    }

    // A hovered card's lift eases its shadow's alpha over some fifteen frames, each painted more
    // than once: the frames keep no picture of their own colour (each kept a tint and a
    // card-sized image, about 10 MB a card on the cleanup page).
    void aLiftKeepsNoPictureOfEachFrame() {
        ManualAnimationDriver driver;
        clearShadowCache();
        std::unique_ptr<QWidget> back(stage(560, 400));
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        panel->setGeometry(40, 40, 480, 300);
        panel->setLift(true);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        back->grab();
        const int atRest = shadowCacheCount();
        hover(panel, true);
        for (int frame = 0; frame < 20; ++frame) {
            driver.step(16);
            back->grab();
            back->grab();
        }
        QCOMPARE(panel->liftProgress(), 1.0);
        QVERIFY2(shadowCacheCount() <= atRest + 4,
                 qPrintable(QStringLiteral("%1 kept, %2 at rest").arg(shadowCacheCount()).arg(atRest)));
    }

    // Risen, the card under the pointer keeps no card-sized picture of its lift shadow however
    // often it repaints (one stayed behind for each card the pointer rested on), and its shadow
    // looks the same on every paint.
    void aRisenCardKeepsNoPictureOfItsShadow() {
        ManualAnimationDriver driver;
        clearShadowCache();
        std::unique_ptr<QWidget> back(stage(560, 400));
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        panel->setGeometry(40, 40, 480, 300);
        panel->setLift(true);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        hover(panel, true);
        driver.step(300);
        QCOMPARE(panel->liftProgress(), 1.0);
        clearShadowCache(); // what the paints while it rose asked for is forgotten
        const QImage risen = back->grab().toImage();
        const int kept = shadowCacheCount();
        for (int paint = 0; paint < 3; ++paint)
            QCOMPARE(back->grab().toImage(), risen);
        QCOMPARE(shadowCacheCount(), kept);
    }

    // A child that keeps a picture of the surface under it learns of every change of its look,
    // and of none when nothing changed.
    void panelTellsWhenItsSurfaceChanges() {
        ManualAnimationDriver driver;
        std::unique_ptr<QWidget> back(stage(260, 200));
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), back.get());
        panel->setGeometry(30, 30, 200, 140);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        QSignalSpy changed(panel, &GlassPanel::surfaceChanged);
        hover(panel, true); // no lift: the surface stays as it is
        driver.step(300);
        QCOMPARE(changed.size(), 0);
        hover(panel, false);
        panel->setLift(true);
        hover(panel, true);
        driver.step(300);
        QVERIFY(changed.size() > 0);
        changed.clear();
        panel->setGlow(QColor(Qt::red));
        QVERIFY(changed.size() > 0);
        changed.clear();
        panel->setGlow(QColor(Qt::red));
        QCOMPARE(changed.size(), 0);
        const bool dark = AppTheme::instance().isDark();
        AppTheme::instance().setDark(!dark, false);
        QVERIFY(changed.size() > 0);
        AppTheme::instance().setDark(dark, false);
    }

    void panelTapsOnlyWithACallback() {
        int taps = 0;
        QWidget parent;
        parent.resize(300, 200);
        auto* panel = new GlassPanel(new QWidget, QMargins(20, 20, 20, 20), &parent);
        panel->setGeometry(10, 10, 200, 100);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::mouseClick(panel, Qt::LeftButton);
        QVERIFY(panel->cursor().shape() != Qt::PointingHandCursor);
        panel->setOnTap([&] { ++taps; });
        QCOMPARE(panel->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(panel, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void glowShiftsOverEightHundredMillisecondsAndLeavesAtOnce() {
        ManualAnimationDriver driver;
        QWidget parent;
        auto* panel = new GlassPanel(&parent);
        parent.show();
        panel->setGlow(QColor(Qt::red));
        QCOMPARE(panel->glowShown(), QColor(Qt::red)); // a new glow comes at once
        panel->setGlow(QColor(Qt::blue));
        driver.step(400);
        const QColor mid = panel->glowShown();
        QVERIFY(mid.red() > 60 && mid.blue() > 60);
        driver.step(420);
        QCOMPARE(panel->glowShown(), QColor(Qt::blue));
        panel->setGlow(std::nullopt);
        QVERIFY(!panel->glowShown().isValid());
    }

    void pillButtonShadowAndFade() {
        QWidget parent;
        auto* gradient = new PillButton(
            QStringLiteral("Sign in"), QStringLiteral("login"), [] {}, &parent);
        auto* secondary = new PillButton(
            QStringLiteral("Create"), {}, [] {}, &parent);
        secondary->setSecondary(true);
        auto* off = new PillButton(QStringLiteral("Off"), {}, {}, &parent);
        parent.show();
        QVERIFY(gradient->hasShadow());
        QVERIFY(!secondary->hasShadow());
        QVERIFY(!off->hasShadow());
        QCOMPARE(off->opacityShown(), 0.5);
        gradient->setBusy(true);
        QVERIFY(!gradient->hasShadow());
        QCOMPARE(gradient->height(), 50);
        int clicks = 0;
        auto* counted = new PillButton(
            QStringLiteral("Count"), {}, [&] { ++clicks; }, &parent);
        counted->show();
        QTest::mouseClick(counted, Qt::LeftButton);
        counted->setBusy(true);
        QTest::mouseClick(counted, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // A disabled idle button is its enabled self at 45 % opacity, face and text alike: a pale
    // face under full white text could not be read on the light theme.
    void aDisabledCardButtonIsDrawnFaded_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("look");
        QTest::newRow("light filled") << false << int(CardButtonLook::filled);
        QTest::newRow("dark filled") << true << int(CardButtonLook::filled);
        QTest::newRow("light tonal") << false << int(CardButtonLook::tonal);
        QTest::newRow("dark text") << true << int(CardButtonLook::text);
    }
    void aDisabledCardButtonIsDrawnFaded() {
        QFETCH(bool, dark);
        QFETCH(int, look);
        AppTheme::instance().setDark(dark, false);
        std::unique_ptr<QWidget> back(stage(240, 80));
        const QRgb page = QColor(0x06, 0x11, 0x1F).rgb();
        auto* button = new CardButton(CardButtonLook(look), QStringLiteral("Remove 0"),
                                      QStringLiteral("delete"), back.get());
        button->setTint(&ShieldColors::danger);
        button->setGeometry(20, 20, 200, 40);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        const QImage enabled = back->grab().toImage().copy(button->geometry());
        button->setAvailable(false);
        const QImage disabled = back->grab().toImage().copy(button->geometry());
        const auto faded = [&](int x, int y) {
            return alphaBlend(withAlpha(enabled.pixelColor(x, y), 0.45), QColor(page)).rgb();
        };
        // The face is the enabled one at 45 %, and the text stands off it by 45 % of as much.
        QVERIFY(distance(faded(10, 20), disabled.pixel(10, 20)) <= 3);
        const auto contrast = [](const QImage& image) {
            int most = 0;
            for (int y = 8; y < image.height() - 8; ++y) {
                for (int x = 30; x < image.width() - 30; ++x)
                    most = std::max(most, distance(image.pixel(x, y), image.pixel(10, 20)));
            }
            return most;
        };
        QVERIFY(contrast(enabled) > 60); // the text shows at all
        QVERIFY2(contrast(disabled) >= 0.45 * contrast(enabled) - 6,
                 qPrintable(QStringLiteral("%1 of %2").arg(contrast(disabled)).arg(contrast(enabled))));
        button->setAvailable(true);
        QCOMPARE(back->grab().toImage().copy(button->geometry()), enabled);
        AppTheme::instance().setDark(true, false);
    }

    // The made and the free-standing card buttons: 8 px between icon and label, on either side of
    // it, the content centred in a button as wide as it asks to be, and a disabled face at 45 %.
    void cardButtonsSpaceTheirIcon_data() {
        QTest::addColumn<bool>("made"); // cardButton() rather than a CardButton
        QTest::addColumn<bool>("iconAfter");
        QTest::newRow("card button") << false << false;
        QTest::newRow("card button, icon after the label") << false << true;
        QTest::newRow("cardButton()") << true << false;
        QTest::newRow("cardButton(), icon after the label") << true << true;
    }
    void cardButtonsSpaceTheirIcon() {
        QFETCH(bool, made);
        QFETCH(bool, iconAfter);
        std::unique_ptr<QWidget> back(stage(240, 80));
        QPushButton* button = made ? cardButton(CardButtonLook::filled, QStringLiteral("Check again"),
                                                QStringLiteral("refresh"))
                                   : new CardButton(CardButtonLook::filled, QStringLiteral("Check again"),
                                                    QStringLiteral("refresh"));
        button->setParent(back.get());
        if (iconAfter)
            button->setLayoutDirection(Qt::RightToLeft);
        button->setGeometry(QRect(QPoint(10, 10), button->sizeHint()));
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        const QImage image = back->grab().toImage().copy(button->geometry());
        const QRgb face = image.pixel(6, image.height() / 2);
        // The runs of columns holding the white icon or text; the letters of a word touch.
        QList<std::pair<int, int>> runs;
        for (int x = 0; x < image.width(); ++x) {
            bool ink = false;
            for (int y = 4; y < image.height() - 4 && !ink; ++y)
                ink = qGray(image.pixel(x, y)) > 200 && distance(image.pixel(x, y), face) > 90;
            if (!ink)
                continue;
            if (!runs.isEmpty() && x - runs.last().second <= 3)
                runs.last().second = x;
            else
                runs.append({x, x});
        }
        QVERIFY(runs.size() >= 3); // the icon and two words
        const int gap = iconAfter ? runs.last().first - runs[runs.size() - 2].second - 1
                                  : runs[1].first - runs[0].second - 1;
        // The glyphs keep a pixel or two of their boxes' 8 px clear of ink.
        QVERIFY2(gap >= 8 && gap <= 12, qPrintable(QString::number(gap)));
        const int left = runs.first().first;
        const int right = image.width() - 1 - runs.last().second;
        QVERIFY2(std::abs(left - right) <= 3, qPrintable(QStringLiteral("%1 and %2").arg(left).arg(right)));
        // Disabled, the face is the enabled one at 45 % over the page.
        const QColor page = back->palette().color(QPalette::Window);
        button->setEnabled(false);
        const QImage disabled = back->grab().toImage().copy(button->geometry());
        QVERIFY(distance(disabled.pixel(6, image.height() / 2),
                         alphaBlend(withAlpha(QColor(face), 0.45), page).rgb()) <= 4);
    }

    void busyCardButtonKeepsItsColoursAndComesBack() {
        QWidget parent;
        auto* button = new CardButton(CardButtonLook::tonal, QStringLiteral("Check again"),
                                      QStringLiteral("refresh"), &parent);
        parent.show();
        const auto colours = [button] {
            const WidgetLook look = TalvixStyle::look(button);
            return std::pair(look.text.name(QColor::HexArgb), look.textDisabled.name(QColor::HexArgb));
        };
        button->setBusy(true, QStringLiteral("Checking…"));
        button->setIdleText(QStringLiteral("Check now"));
        QCOMPARE(button->text(), QStringLiteral("Checking…"));
        QVERIFY(!button->isEnabled());
        QVERIFY(button->findChild<Spinner*>()->isVisible());
        QCOMPARE(colours().first, colours().second);
        AppTheme::instance().setDark(false, false); // a theme switch while busy keeps it busy
        QCOMPARE(colours().first, colours().second);
        AppTheme::instance().setDark(true, false);
        button->setBusy(false);
        QCOMPARE(button->text(), QStringLiteral("Check now"));
        QVERIFY(button->isEnabled());
        QVERIFY(!button->findChild<Spinner*>()->isVisible());
    }

    // A focused button that keeps the focus while busy takes no press (mouse or keys); Tab still
    // moves on. Made busy without the focus, it is disabled.
    void busyFocusedCardButtonKeepsTheFocus() {
        QWidget parent;
        auto* button = new CardButton(CardButtonLook::filled, QStringLiteral("Turn on"), {}, &parent);
        auto* next = new CardButton(CardButtonLook::text, QStringLiteral("Next"), {}, &parent);
        button->setKeepsFocusWhileBusy(true);
        next->move(0, 60);
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });
        parent.show();
        QVERIFY(QTest::qWaitForWindowActive(&parent));
        button->setFocus();
        button->setBusy(true);
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 0);
        QTest::keyClick(button, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        button->setBusy(false);
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        next->setFocus();
        button->setBusy(true);
        QVERIFY(!button->isEnabled());
    }

    void spinnerFrameRepaintsTheSameFace_data() {
        QTest::addColumn<int>("look");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("width");
        QTest::newRow("filled with icon") << int(CardButtonLook::filled) << QStringLiteral("search") << 160;
        QTest::newRow("tonal without icon") << int(CardButtonLook::tonal) << QString() << 160;
        QTest::newRow("too narrow for text and spinner") << int(CardButtonLook::filled) << QString() << 70;
    }

    // A repaint of the spinner's box alone shows what a whole repaint shows there.
    void spinnerFrameRepaintsTheSameFace() {
        QFETCH(int, look);
        QFETCH(QString, icon);
        QFETCH(int, width);
        QWidget parent;
        auto* button = new CardButton(CardButtonLook(look), QStringLiteral("Scan"), icon, &parent);
        button->resize(width, 36);
        parent.show();
        button->setBusy(true, QStringLiteral("Scanning…"));
        const QRect box = button->findChild<Spinner*>()->geometry();
        QImage whole(button->size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        button->render(&whole, QPoint(), QRegion(), QWidget::RenderFlags());
        QImage part(button->size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        button->render(&part, box.topLeft(), QRegion(box), QWidget::RenderFlags());
        QCOMPARE(part.copy(box), whole.copy(box));
    }

    void spinnerFramesOnACardPanel_data() {
        QTest::addColumn<int>("look");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("opaque"); // paints the face itself; else the panel keeps its image
        QTest::newRow("filled, dark")
            << int(CardButtonLook::filled) << QStringLiteral("search") << 160 << true << true;
        QTest::newRow("filled, light") << int(CardButtonLook::filled) << QString() << 160 << false << true;
        QTest::newRow("filled, spinner in the corner")
            << int(CardButtonLook::filled) << QString() << 70 << true << false;
        QTest::newRow("tonal") << int(CardButtonLook::tonal) << QStringLiteral("refresh") << 160 << true
                               << false;
        QTest::newRow("text") << int(CardButtonLook::text) << QStringLiteral("refresh") << 160 << false
                              << false;
    }

    // A spinner frame on a busy button: an opaque spinner looks the same as a see-through one on
    // the face and repaints nothing beneath; a see-through one makes the panel blit its surface
    // while it spins, and lets it go afterwards.
    void spinnerFramesOnACardPanel() {
        QFETCH(int, look);
        QFETCH(QString, icon);
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(bool, opaque);
        AppTheme::instance().setDark(dark, false);
        ManualAnimationDriver driver;
        std::unique_ptr<QWidget> back(stage(320, 200));
        auto* content = new QWidget;
        auto* button = new CardButton(CardButtonLook(look), QStringLiteral("Scan"), icon, content);
        button->setGeometry(20, 20, width, 36);
        auto* panel = new GlassPanel(content, QMargins(20, 20, 20, 20), back.get());
        panel->setGeometry(20, 20, 280, 140);
        back->show();
        QVERIFY(QTest::qWaitForWindowExposed(back.get()));
        button->setBusy(true, QStringLiteral("Scanning…"));
        auto* spinner = button->findChild<Spinner*>();
        driver.step(100);
        QCOMPARE(spinner->opaqueBackdrop(), opaque);
        QCOMPARE(spinner->holdsBackdrop(), !opaque); // a picture of the face under it instead
        QVERIFY(spinner->testAttribute(Qt::WA_OpaquePaintEvent));
        QCOMPARE(panel->surfaceHolders(), opaque ? 0 : 1);

        const QRect box(spinner->mapTo(back.get(), QPoint()), spinner->size());
        const QImage shown = back->grab().toImage().copy(box);
        const QColor backdrop = spinner->backdrop();
        spinner->setBackdrop(QColor());
        QMoveEvent moved(spinner->pos(), spinner->pos());
        QCoreApplication::sendEvent(spinner, &moved); // lets the picture go until the loop runs
        QVERIFY(!spinner->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage seeThrough = back->grab().toImage().copy(box);
        spinner->setBackdrop(backdrop);
        for (int y = 0; y < box.height(); ++y) {
            for (int x = 0; x < box.width(); ++x)
                QVERIFY2(distance(shown.pixel(x, y), seeThrough.pixel(x, y)) <= 2,
                         "the face under the spinner");
        }

        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        driver.step(50); // the picture back, after a frame painted see-through
        QVERIFY(spinner->testAttribute(Qt::WA_OpaquePaintEvent));
        panel->backLayer()->installEventFilter(&paints);
        driver.step(200);
        QVERIFY(spinner->ticker()->active());
        QCOMPARE(paints.count, 0);
        panel->backLayer()->removeEventFilter(&paints);

        button->setBusy(false);
        QCOMPARE(panel->surfaceHolders(), 0);
        QVERIFY(!panel->holdsSurface());
        button->setBusy(true);
        delete button; // a spinner gone while it spins lets the panel go too
        QCOMPARE(panel->surfaceHolders(), 0);
        // A panel gone with a spinner spinning inside it.
        auto* inner = new CardButton(CardButtonLook::text, QStringLiteral("Scan"), icon, content);
        inner->show();
        inner->setBusy(true);
        QCOMPARE(panel->surfaceHolders(), 1);
        delete panel;
        AppTheme::instance().setDark(true, false);
    }

    void iconSquareInRolesFollowsTheTheme() {
        IconSquare tile(36, 10, QStringLiteral("apps"), 20);
        tile.setLook(&ShieldColors::warning, 0.14, &ShieldColors::accent);
        for (const bool dark : {false, true}) {
            AppTheme::instance().setDark(dark, false);
            QCOMPARE(tile.fill(), withAlpha(shield().warning, 0.14));
            QCOMPARE(tile.iconColor(), shield().accent);
        }
        tile.setLook(QColor(Qt::red), QColor(Qt::blue)); // fixed colours from now on
        AppTheme::instance().setDark(false, false);
        QCOMPARE(tile.fill(), QColor(Qt::red));
        AppTheme::instance().setDark(true, false);
    }
};

TALVIX_TEST_MAIN(ControlsTest)
#include "controls_test.moc"
