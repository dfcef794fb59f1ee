#include "support/test_main.h"

#include "kit/fresh_image.h"
#include "support/image_compare.h"

#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace talvix;

namespace {

void paintSome(QImage& image) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(image.width() * 0.3, image.height() * 0.4), image.width() * 0.6);
    gradient.setColorAt(0, QColor(40, 120, 250, 200));
    gradient.setColorAt(1, QColor(250, 60, 90, 30));
    p.setPen(QPen(QColor(255, 255, 255, 90), 0.7));
    p.setBrush(gradient);
    p.drawEllipse(QRectF(image.rect()).adjusted(3.5, 2.5, -7, -4));
    p.fillRect(QRect(image.width() - 9, 0, 9, image.height()), QColor(10, 200, 120));
}

} // namespace

class FreshImageTest : public QObject {
    Q_OBJECT
private slots:
    // Whatever its size and format, the picture holds what an ordinary one of the same size and
    // format holds after the same painting, and it is shared and freed as any other.
    void paintsSharesAndFreesAsAnyImage_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addRow("window, 24-bit, odd width") << QSize(997, 613) << QImage::Format_RGB888;
        QTest::addRow("window, premultiplied") << QSize(1240, 800) << QImage::Format_ARGB32_Premultiplied;
        QTest::addRow("8-bit, lines padded") << QSize(1001, 300) << QImage::Format_Grayscale8;
        QTest::addRow("small, from the heap") << QSize(40, 30) << QImage::Format_ARGB32_Premultiplied;
    }
    void paintsSharesAndFreesAsAnyImage() {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QImage expected(size, format);
        paintSome(expected);

        QImage image = freshImage(size, format);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), format);
        QCOMPARE(image.bytesPerLine() % 4, 0);
        paintSome(image);
        QCOMPARE(image, expected);

        // A copy taken before a change keeps what it showed; the copy outlives the original.
        QImage copy = image;
        image.fill(Qt::black);
        QCOMPARE(copy, expected);
        image = QImage();
        QCOMPARE(copy, expected);
        // Changed after the original went, it changes alone and as an ordinary one does.
        QPainter(&copy).fillRect(QRect(0, 0, 5, 5), Qt::red);
        QPainter(&expected).fillRect(QRect(0, 0, 5, 5), Qt::red);
        QCOMPARE(copy, expected);
    }

    void emptySizesGiveNullImages() {
        QVERIFY(freshImage(QSize(0, 600), QImage::Format_RGB888).isNull());
        QVERIFY(freshImage(QSize(800, -1), QImage::Format_RGB888).isNull());
    }

    // A window whose store was mapped ahead shows what it shows otherwise, also when its size
    // changes before the first paint (the store is made anew then).
    void aWindowMappedAheadShowsTheSame_data() {
        QTest::addColumn<QSize>("before");
        QTest::addColumn<QSize>("shown");
        QTest::addRow("same size") << QSize(640, 420) << QSize(640, 420);
        QTest::addRow("grown before painting") << QSize(640, 420) << QSize(720, 500);
        QTest::addRow("shrunk before painting") << QSize(640, 420) << QSize(500, 300);
    }
    void aWindowMappedAheadShowsTheSame() {
        QFETCH(QSize, before);
        QFETCH(QSize, shown);
        const auto shot = [](bool ahead, QSize first, QSize last) {
            test::Checkers window;
            window.resize(first);
            window.show();
            if (ahead)
                mapBackingStoreAhead(&window);
            window.resize(last);
            if (!QTest::qWaitForWindowExposed(&window))
                return QImage();
            window.repaint();
            return window.screen()
                ->grabWindow(window.winId())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage expected = shot(false, shown, shown);
        QVERIFY(!expected.isNull());
        QCOMPARE(shot(true, before, shown), expected);
    }
};

TALVIX_TEST_MAIN(FreshImageTest)
#include "fresh_image_test.moc"
