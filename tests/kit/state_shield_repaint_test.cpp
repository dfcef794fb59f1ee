// What the state shield repaints and keeps: a comet frame repaints only the comet's stretch of
// the outline, its pictures are made once a scan and let go when it ends, and the glows are
// composed once a beat.
#include "kit_test_support.h"

#include "kit/app_theme.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/state_shield.h"
#include "support/image_compare.h"
#include "support/test_main.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTest>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

namespace {

// The areas of the paint events a widget receives.
class PaintAreas : public QObject {
public:
    QList<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};

QImage rendered(StateShield& shield) {
    QImage image(shield.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 30, 50));
    QPainter p(&image);
    shield.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class StateShieldRepaintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // The beat stands still, so only the comet moves.
    void init() { Motion::instance().setReducedMotion(true); }
    void cleanup() { Motion::instance().setReducedMotion(false); }

    void aCometFrameRepaintsOnlyItsStretch() {
        ManualAnimationDriver driver;
        StateShield shield(ProtectionState::protected_, 150, true);
        shield.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shield));
        shield.repaint(); // the first comet frame starts the pictures
        QVERIFY(shield.waitForCometSprites());
        PaintAreas areas;
        shield.installEventFilter(&areas);
        const int whole = shield.width() * shield.height();
        for (int frame = 0; frame < 40; ++frame) {
            driver.step(16);
            QCoreApplication::processEvents();
        }
        QVERIFY(areas.rects.size() >= 20);
        for (const QRect& r : areas.rects)
            QVERIFY2(r.width() * r.height() < whole / 3,
                     qPrintable(QStringLiteral("%1x%2 of %3").arg(r.width()).arg(r.height()).arg(whole)));
    }

    void cometPicturesAreMadeOnceAScanAndLetGo() {
        ManualAnimationDriver driver;
        StateShield shield(ProtectionState::protected_, 150, true);
        shield.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shield));
        shield.repaint(); // the first comet frame starts the pictures
        QVERIFY(shield.waitForCometSprites());
        QCOMPARE(shield.cometSpriteCount(), StateShield::kCometSteps);
        shield.setScanning(false);
        QCOMPARE(shield.cometSpriteCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(shield.cometSpriteCount(), 0);
    }

    // Off screen the glow and comet pictures are let go; back on screen the first paint makes
    // them again and the picture is the same.
    void picturesAreLetGoOffScreen_data() {
        QTest::addColumn<bool>("minimise");
        QTest::addRow("window hidden") << false;
        QTest::addRow("window minimised") << true;
    }
    void picturesAreLetGoOffScreen() {
        QFETCH(bool, minimise);
        ManualAnimationDriver driver;
        QWidget window;
        auto* shield = new StateShield(ProtectionState::protected_, 150, true, &window);
        shield->resize(shield->sizeHint());
        window.resize(shield->sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        rendered(*shield); // the first comet frame starts the pictures
        QVERIFY(shield->waitForCometSprites());
        const QImage before = rendered(*shield);
        QVERIFY(shield->pictureBytes() > 0);
        QCOMPARE(shield->cometSpriteCount(), StateShield::kCometSteps);

        if (minimise)
            window.setWindowState(Qt::WindowMinimized);
        else
            window.hide();
        QCoreApplication::processEvents();
        QCOMPARE(shield->pictureBytes(), 0);
        QCOMPARE(shield->cometSpriteCount(), 0);

        if (minimise)
            window.setWindowState(Qt::WindowNoState);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        rendered(*shield);
        QVERIFY(shield->waitForCometSprites());
        // The beat's clock runs on real time while minimised: a shade of difference at most.
        QVERIFY(test::nearlySame(rendered(*shield), before, 6));
        QVERIFY(shield->pictureBytes() > 0);
        QCOMPARE(shield->cometSpriteCount(), StateShield::kCometSteps);
    }

    // The comet is drawn at each of its steps, wrapping across the outline's start, in the
    // lightened state colour over the glows.
    void theCometIsDrawnAtEveryStep() {
        ManualAnimationDriver driver;
        StateShield still(ProtectionState::protected_, 150, false);
        StateShield scanning(ProtectionState::protected_, 150, true);
        still.show();
        scanning.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scanning));
        scanning.repaint();
        QVERIFY(scanning.waitForCometSprites());
        const QImage without = rendered(still);
        for (int frame = 0; frame < 150; frame += 10) { // more than a round of 2200 ms
            driver.step(160);
            const QImage with = rendered(scanning);
            int brighter = 0;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    brighter += qGreen(with.pixel(x, y)) > qGreen(without.pixel(x, y)) + 40;
            QVERIFY2(brighter > 50, qPrintable(QString::number(brighter)));
        }
    }

    void theGlowsFollowTheBeat() {
        Motion::instance().setReducedMotion(false);
        StateShield shield(ProtectionState::protected_, 150, false);
        shield.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shield));
        shield.loop()->stop();
        shield.loop()->setValue(0.05);
        const QImage early = rendered(shield);
        shield.loop()->setValue(0.7);
        const QImage late = rendered(shield);
        QVERIFY(early != late);
        shield.loop()->setValue(0.05);
        QCOMPARE(rendered(shield), early);
    }
};

TALVIX_TEST_MAIN(StateShieldRepaintTest)
#include "state_shield_repaint_test.moc"
