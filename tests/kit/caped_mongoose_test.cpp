/*
 * Paints the caped mongoose into a small transparent image and judges it by its pixels, and checks
 * the eye and cape helpers by their numbers. Each picture comes from draw(), which can also mirror
 * it, while headPoint() works out separately where a point of the head should land, so a test
 * knows which pixel to look at.
 */
#include "kit/scenes/caped_mongoose.h"
#include "support/test_main.h"

#include <QPainter>
#include <QTest>
#include <QTransform>

using namespace talvix;

class CapedMongooseTest : public QObject {
    Q_OBJECT

    static QImage draw(const caped::Pose& pose, bool mirrored) {
        // The image starts fully transparent, so an alpha of 0 means that nothing was painted
        // there.
        QImage image(260, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        if (mirrored) {
            // Together the two calls map x to 260 - x. The translation has to come first, or the
            // flipped figure would end up left of the image.
            p.translate(260, 0);
            p.scale(-1, 1);
        }
        caped::paintCapedMongoose(p, pose);
        return image;
    }

    // Where a point of the head lands with the pose's body and head turns.
    static QPointF headPoint(const caped::Pose& pose, const QPointF& point) {
        // QTransform applies the last call first: a point is turned with the head about (80, 80),
        // then stretched and tilted with the body about (100, 100). Swapping the two groups would
        // move the head's pivot off the body.
        QTransform t;
        t.translate(100, 100);
        t.rotate(pose.tilt);
        t.scale(pose.stretchX, pose.stretchY);
        t.translate(-100, -100);
        t.translate(80, 80);
        t.rotate(pose.head);
        t.translate(-80, -80);
        return t.map(point);
    }

private slots:
    void eyeOpening_data() {
        QTest::addColumn<double>("effort");
        QTest::addColumn<double>("blink");
        QTest::addColumn<double>("opening");
        // The rows fit the smaller of 1 - 0.252 * effort and 1 - 0.9 * blink. Effort 0.3 with
        // blink 0.5 gives 0.9244 against 0.55, so the blink wins; effort 1 with blink 0.1 gives
        // 0.748 against 0.91, so the squint does.
        QTest::newRow("calm") << 0.3 << 0.0 << 0.9244;
        QTest::newRow("full effort") << 1.0 << 0.0 << 0.748;
        QTest::newRow("shut") << 0.3 << 1.0 << 0.1;
        QTest::newRow("half blink beats the squint") << 0.3 << 0.5 << 0.55;
        QTest::newRow("squint beats a small blink") << 1.0 << 0.1 << 0.748;
    }
    void eyeOpening() {
        QFETCH(double, effort);
        QFETCH(double, blink);
        QFETCH(double, opening);
        caped::Pose pose;
        pose.effort = effort;
        pose.blink = blink;
        QVERIFY(std::abs(caped::eyeOpening(pose) - opening) < 1e-9);
    }

    void facesLeftUnlessMirrored() {
        const caped::Pose pose;
        const QPointF nose = headPoint(pose, QPointF(9.5, 57.5));
        const QImage plain = draw(pose, false);
        QVERIFY(qGray(plain.pixel(nose.toPoint())) < 60 && qAlpha(plain.pixel(nose.toPoint())) == 255);
        const QImage mirrored = draw(pose, true);
        // Pixel x covers the span from x to x + 1, which mirrors to 259 - x up to 260 - x, hence
        // 259 and not 260.
        const QPoint mirroredNose(259 - nose.toPoint().x(), nose.toPoint().y());
        QVERIFY(qGray(mirrored.pixel(mirroredNose)) < 60);
        QCOMPARE(qAlpha(mirrored.pixel(nose.toPoint())), 0); // nothing there once mirrored
    }

    void spansItsStatedBox() {
        const QImage image = draw(caped::Pose(), false);
        // The limits start inside out, so the first hit sets all four. With an empty picture left
        // stays at 260 and the check fails.
        int top = image.height(), bottom = 0, left = image.width(), right = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 40) {
                    // Only pixels with alpha above 40 get here, which keeps faint edges from
                    // widening the box.
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(left <= 6 && right >= 235 && right <= 255,
                 qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
        QVERIFY2(top >= 20 && top <= 45 && bottom >= 118 && bottom <= 140,
                 qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
    }

    void effortOpensTheMouth() {
        // The mouth and the tongue are the only reddish parts of the face (red above blue).
        const auto mouthPixels = [](const caped::Pose& pose) {
            const QImage image = draw(pose, false);
            int count = 0;
            for (int y = 52; y < 80; ++y)
                for (int x = 4; x < 50; ++x) {
                    const QRgb c = image.pixel(x, y);
                    // Requiring full opacity leaves out blended edge pixels, and the margin of 10
                    // leaves out greys whose channels differ slightly.
                    count += qAlpha(c) == 255 && qRed(c) > qBlue(c) + 10;
                }
            return count;
        };
        caped::Pose calm;
        caped::Pose strong;
        strong.effort = 1;
        const int closed = mouthPixels(calm);
        const int open = mouthPixels(strong);
        // The closed mouth must show some red as well, since with a count of 0 a single open pixel
        // would satisfy the ratio.
        QVERIFY2(closed > 0 && open > 3 * closed,
                 qPrintable(QStringLiteral("%1 vs %2").arg(closed).arg(open)));
    }

    void capeLiftRaisesTheFreeEnd() {
        const QRectF rest = caped::cape(1, 0).boundingRect();
        const QRectF full = caped::cape(1, -8).boundingRect();
        QVERIFY(rest.top() < full.top());
        QVERIFY(rest.left() >= 85 && rest.right() <= 253);
    }

    void painterStateIsRestored() {
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        // Starting from a shifted painter tells a proper restore apart from a reset to the
        // identity transform.
        p.translate(3, 4);
        const QTransform before = p.transform();
        caped::paintCapedMongoose(p, caped::Pose());
        QCOMPARE(p.transform(), before);
        // A clip set while painting must be gone too, or it would cut off whatever the caller
        // draws next.
        QVERIFY(!p.hasClipping());
    }
};

TALVIX_TEST_MAIN(CapedMongooseTest)
#include "caped_mongoose_test.moc"
