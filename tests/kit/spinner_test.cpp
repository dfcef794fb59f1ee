#include "kit_test_support.h"

#include "kit/frame_clock.h"
#include "kit/spinner.h"
#include "support/image_compare.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QList>
#include <QPainter>
#include <QTest>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

namespace {

// What a spinner on `backdrop` should show at `ms`: the arc drawn there directly.
QImage drawnAt(int size, double stroke, const QColor& color, const QColor& backdrop, int ms) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    QPainter p(&image);
    paintCircularSpinner(p, QRectF(0, 0, size, size), ms, color, stroke);
    return image;
}

QImage shown(Spinner* spinner) {
    return spinner->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class SpinnerTest : public QObject {
    Q_OBJECT

private slots:
    void ticksPerSecond_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("halvesAtOnce");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        QTest::newRow("every frame") << 0 << 1 << 55 << 64;
        QTest::newRow("a spinner's 128 steps a period") << Spinner::kFrames << 1 << 24 << 24;
        QTest::newRow("40 steps a period") << 40 << 1 << 7 << 8;
        // Late wake-ups that skip half frames: the steps keep pace with the clock, not the calls.
        QTest::newRow("late wake-ups") << Spinner::kFrames << 3 << 8 << 8;
    }
    // A stepped ticker ticks once per step, never twice in one, on the frame clock's half
    // frames (24 a second), and moves on by the half frames that went by; one that is not stepped
    // ticks on every animation frame.
    void ticksPerSecond() {
        QFETCH(int, steps);
        QFETCH(int, halvesAtOnce);
        QFETCH(int, least);
        QFETCH(int, most);
        ManualAnimationDriver driver;
        SpinnerTicker ticker;
        ticker.setSteps(steps);
        int ticks = 0;
        int last = -1;
        bool repeated = false;
        int moved = 0;
        connect(&ticker, &SpinnerTicker::tick, &ticker, [&] {
            ++ticks;
            repeated = repeated || (steps > 0 && ticker.step() == last);
            if (steps > 0 && last >= 0)
                moved += (ticker.step() - last + steps) % steps;
            last = ticker.step();
        });
        ticker.setActive(true);
        ticks = 0; // the first step, shown at once
        if (steps == 0) {
            driver.step(1000);
        } else {
            for (int halves = 0; halves < 24; halves += halvesAtOnce)
                FrameClock::halfTickForTests(halvesAtOnce);
            QCOMPARE(ticker.steppedPhaseMs(), int(qint64(ticker.step()) * SpinnerTicker::kPeriodMs / steps));
            QCOMPARE(moved, 24 * steps / 128);
        }
        QVERIFY2(ticks >= least && ticks <= most, qPrintable(QString::number(ticks)));
        QVERIFY(!repeated);
        ticker.setActive(false);
        QVERIFY(!FrameClock::contains(&ticker));
    }

    // On the real clock the frame clock wakes it for each step: a spinner moves on by itself.
    void steppedTickerWakesForItsSteps() {
        SpinnerTicker ticker;
        ticker.setSteps(Spinner::kFrames);
        int ticks = 0;
        connect(&ticker, &SpinnerTicker::tick, &ticker, [&] { ++ticks; });
        QElapsedTimer wall;
        wall.start();
        ticker.setActive(true);
        QTest::qWait(300);
        ticker.setActive(false);
        const qint64 ms = wall.elapsed();
        QVERIFY2(ticks >= 3 && ticks <= ms * Spinner::kFrames / SpinnerTicker::kPeriodMs + 2,
                 qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(ms)));
        const int stopped = ticks;
        QTest::qWait(100);
        QCOMPARE(ticks, stopped);
    }

    void keptFramesShowTheArcOfTheirStep_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("stroke");
        QTest::addColumn<QColor>("color");
        QTest::newRow("card button") << 16 << 2.0 << QColor(Qt::white);
        QTest::newRow("pill button") << 18 << 2.2 << QColor(0x1E, 0x9B, 0xF0);
        QTest::newRow("small") << 14 << 2.0 << QColor(0xE0, 0x40, 0x40);
    }
    // Each frame is the arc of the step shown, whatever spinners of another look (of the same
    // size, in another colour or stroke) have kept meanwhile.
    void keptFramesShowTheArcOfTheirStep() {
        QFETCH(int, size);
        QFETCH(double, stroke);
        QFETCH(QColor, color);
        const QColor face(20, 30, 50);
        const QColor green(0x30, 0xD0, 0x80);
        QWidget window;
        window.resize(120, 60);
        struct Look {
            Spinner* spinner;
            double stroke;
            QColor color;
        };
        QList<Look> looks;
        for (const auto& [lookStroke, lookColor] :
             {std::pair(stroke, color), std::pair(stroke, green), std::pair(stroke + 1, color)}) {
            auto* spinner = new Spinner(size, lookStroke, &window);
            spinner->move(int(looks.size()) * 40, 0);
            spinner->setColor(lookColor);
            spinner->setBackdrop(face);
            looks.append({spinner, lookStroke, lookColor});
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage before;
        for (int halves : {0, 3, 17, 70}) {
            FrameClock::halfTickForTests(halves);
            const int phase = looks.first().spinner->ticker()->steppedPhaseMs();
            for (const Look& look : looks) {
                QCOMPARE(look.spinner->ticker()->steppedPhaseMs(), phase);
                QVERIFY2(test::nearlySame(shown(look.spinner),
                                          drawnAt(size, look.stroke, look.color, face, phase)),
                         qPrintable(QStringLiteral("%1 px, %2 at %3 ms")
                                        .arg(look.stroke)
                                        .arg(look.color.name())
                                        .arg(phase)));
            }
            const QImage now = shown(looks.first().spinner);
            if (!before.isNull())
                QVERIFY(!test::nearlySame(now, before)); // it has moved on
            before = now;
        }
    }
    // A look's frames are let go once no spinner on screen shows it (its task done, its page
    // left, the window minimised), and drawn again alike when one shows it again.
    void framesAreLetGoWhenNoSpinnerShowsThem() {
        const QColor face(20, 30, 50);
        QWidget window;
        window.resize(100, 40);
        auto* stays = new Spinner(18, 2.2, &window);
        stays->setColor(QColor(0x1E, 0x9B, 0xF0));
        stays->setBackdrop(face);
        auto* goes = new Spinner(16, 2.0, &window);
        goes->move(40, 0);
        goes->setColor(Qt::white);
        goes->setBackdrop(face);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FrameClock::halfTickForTests(5);
        const QImage before = shown(goes);
        shown(stays);
        QCOMPARE(spinnerLooksKept(), 2);

        goes->hide();
        QCOMPARE(spinnerLooksKept(), 1); // the one still on screen keeps its own
        goes->show();
        QVERIFY(test::nearlySame(shown(goes), before, 0));
        QCOMPARE(spinnerLooksKept(), 2);

        window.hide();
        QCOMPARE(spinnerLooksKept(), 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(test::nearlySame(shown(goes), before, 0));
        shown(stays);
        delete goes;
        QCOMPARE(spinnerLooksKept(), 1);
    }
};

TALVIX_TEST_MAIN(SpinnerTest)
#include "spinner_test.moc"
