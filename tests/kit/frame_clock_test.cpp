/*
 * Checks a shared clock that calls its listeners from one timer, and a loop on top of it that
 * turns elapsed time into a value between 0 and 1. The loop tests set the time themselves in
 * microseconds and tick the clock by hand, so their values are exact; the tests of pace, half
 * frames and resting let the real timer run and measure wall time. The clock is shared by the
 * whole program, so each test takes its listeners off before it ends, or the count and running
 * checks of the next would fail.
 */
#include "kit/frame_clock.h"
#include "kit/paced_loop.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>

using namespace talvix;

class FrameClockTest : public QObject {
    Q_OBJECT
private:
    // The time the loops see, in microseconds. It stands still until a test moves it, and it has
    // no effect on the clock's own timer.
    qint64 m_now = 0;

private slots:
    void init() {
        m_now = 0;
        PacedLoop::setClockForTests([this] { return m_now; });
    }
    // The test clock reads a member of this object, so it is taken away again after each test.
    void cleanup() { PacedLoop::setClockForTests({}); }

    void oneTimerForManyListenersStopsWithTheLast() {
        int a = 0, b = 0;
        // A listener is known by the address of its key, not by the value: these two zeros are two
        // listeners.
        const int keyA = 0, keyB = 0;
        QVERIFY(!FrameClock::running());
        FrameClock::add(&keyA, [&] { ++a; });
        FrameClock::add(&keyB, [&] { ++b; });
        FrameClock::add(&keyA, [&] { a += 100; }); // held once; the first callback stays
        QCOMPARE(FrameClock::count(), 2);
        QVERIFY(FrameClock::running());
        FrameClock::tickForTests();
        QCOMPARE(a, 1);
        QCOMPARE(b, 1);
        FrameClock::remove(&keyA);
        QVERIFY(FrameClock::running());
        FrameClock::remove(&keyA); // not held: nothing changes
        QVERIFY(FrameClock::running());
        FrameClock::remove(&keyB);
        QVERIFY(!FrameClock::running());
        FrameClock::add(&keyB, [] {});
        QVERIFY(FrameClock::running()); // a fresh timer for the next listener
        FrameClock::remove(&keyB);
        QVERIFY(!FrameClock::running());
    }

    void theTimerTicksAtEightyThreeMilliseconds() {
        int ticks = 0;
        const int key = 0;
        FrameClock::add(&key, [&] { ++ticks; });
        // Two seconds leave room for late wake-ups on a busy machine; the interval itself is
        // compared as a constant below.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 2000);
        FrameClock::remove(&key);
        QCOMPARE(FrameClock::kIntervalMs, 83);
    }

    // Half-frame listeners share the frames' wake-ups: a frame listener is called only on a
    // wake-up that also calls the half-frame ones, on every other one of them, and the count of
    // half frames moves on with them.
    void halfFramesShareTheFramesWakeUps() {
        QString calls;
        const int frameKey = 0, halfKey = 0;
        // The count of half frames runs on from test to test, so only the difference counts.
        const qint64 before = FrameClock::halfTicks();
        FrameClock::add(&frameKey, [&] { calls += 'f'; });
        FrameClock::add(
            &halfKey, [&] { calls += 'h'; }, FrameClock::Pace::half);
        QElapsedTimer wall;
        wall.start();
        QTRY_VERIFY_WITH_TIMEOUT(calls.count('f') >= 6, 3000);
        const qint64 ms = wall.elapsed();
        FrameClock::remove(&frameKey);
        FrameClock::remove(&halfKey);
        QVERIFY(!FrameClock::running());
        // At least one half-frame call must come before the first frame and between any two
        // frames, so "hhfhhf" passes while "ff" or a leading "f" does not.
        QVERIFY2(!calls.contains(QStringLiteral("ff")) && !calls.startsWith('f'), qPrintable(calls));
        const int halves = int(calls.count('h'));
        // Two half frames go to a frame, with one more or less for where the run began and ended:
        // 6 frames allow 11 to 13.
        QVERIFY2(halves >= 2 * calls.count('f') - 1 && halves <= 2 * calls.count('f') + 1, qPrintable(calls));
        // Late wake-ups may skip half frames, but never add any.
        const qint64 counted = FrameClock::halfTicks() - before;
        QVERIFY(counted >= halves);
        // The time that passed holds at most this many whole half frames; the 1 allows for one
        // already under way at the start.
        QVERIFY2(counted <= ms / FrameClock::kHalfMs + 1, qPrintable(QString::number(counted)));
    }

    void addAndRemoveDuringATick() {
        QStringList calls;
        const int keyA = 0, keyB = 0, keyC = 0;
        FrameClock::add(&keyA, [&] {
            calls << "a";
            FrameClock::remove(&keyB); // its owner may be gone: it is not called now
            FrameClock::add(&keyC, [&] { calls << "c"; });
        });
        FrameClock::add(&keyB, [&] { calls << "b"; });
        FrameClock::tickForTests();
        // B was removed before its turn and C was added after the tick had begun, so neither is
        // called in this one.
        QCOMPARE(calls, QStringList({"a"}));
        calls.clear();
        FrameClock::tickForTests();
        // In the second tick A adds C again; C is already held, so it is still called just once.
        QCOMPARE(calls, QStringList({"a", "c"}));
        FrameClock::remove(&keyA);
        FrameClock::remove(&keyC);
        QVERIFY(!FrameClock::running());
    }

    void removedAndAddedAgainDuringATickWaits() {
        QStringList calls;
        const int keyA = 0, keyB = 0;
        FrameClock::add(&keyA, [&] {
            calls << "a";
            FrameClock::remove(&keyB);
            FrameClock::add(&keyB, [&] { calls << "b2"; });
        });
        FrameClock::add(&keyB, [&] { calls << "b1"; });
        FrameClock::tickForTests();
        // The first callback of B left before its turn and the second joined too late, so the same
        // key is not called at all in this tick.
        QCOMPARE(calls, QStringList({"a"}));
        FrameClock::remove(&keyA);
        FrameClock::remove(&keyB);
    }

    void removingTheLastDuringATickStopsTheTimer() {
        const int key = 0;
        // The only listener takes itself off from inside its own call, so the clock runs empty in
        // the middle of a tick.
        FrameClock::add(&key, [&] { FrameClock::remove(&key); });
        FrameClock::tickForTests();
        QVERIFY(!FrameClock::running());
    }

    void loopValues_data() {
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QList<int>>("times"); // ms since the loop started
        QTest::addColumn<QList<double>>("values");
        // The saw-tooth starts over at each full period: 2600 ms is 600 ms into the third, which
        // gives 0.6.
        QTest::newRow("saw-tooth") << false << QList<int>{0, 400, 999, 1000, 1250, 2600}
                                   << QList<double>{0, 0.4, 0.999, 0, 0.25, 0.6};
        // The ping-pong takes two periods to come back: at 1400 ms it is 400 ms into the way down,
        // which gives 1 - 0.4 = 0.6, and at 2300 ms it climbs again at 0.3.
        QTest::newRow("ping-pong") << true << QList<int>{400, 1000, 1400, 1999, 2000, 2300}
                                   << QList<double>{0.4, 1.0, 0.6, 0.001, 0, 0.3};
    }
    void loopValues() {
        QFETCH(bool, reverse);
        QFETCH(QList<int>, times);
        QFETCH(QList<double>, values);
        PacedLoop loop(1000, reverse);
        loop.run(true);
        for (int i = 0; i < times.size(); ++i) {
            // The time is set before the tick, because the value moves only on a tick; the table
            // is in milliseconds and the loop counts microseconds.
            m_now = qint64(times[i]) * 1000;
            FrameClock::tickForTests();
            QVERIFY2(qAbs(loop.value() - values[i]) < 1e-9, qPrintable(QString::number(loop.value())));
        }
        loop.stop();
    }

    void pauseAndResumeWithoutAJump() {
        PacedLoop loop(1000);
        QSignalSpy spy(&loop, &PacedLoop::valueChanged);
        loop.run(true);
        m_now = 400'000;
        FrameClock::tickForTests();
        QCOMPARE(loop.value(), 0.4);
        loop.run(false);
        QVERIFY(!FrameClock::running());
        m_now = 9'000'000; // a long pause counts for nothing
        FrameClock::tickForTests();
        QCOMPARE(loop.value(), 0.4);
        loop.run(true);
        FrameClock::tickForTests();
        QCOMPARE(loop.value(), 0.4);
        // The 400 ms from before the pause are kept and only these 100 ms are added, so the value
        // is 500 / 1000 = 0.5.
        m_now += 100'000;
        FrameClock::tickForTests();
        QVERIFY(qAbs(loop.value() - 0.5) < 1e-9);
        loop.stop();
    }

    void runIsIdempotent() {
        PacedLoop never(1000);
        never.stop(); // a loop that never ran
        QVERIFY(!never.running());
        QVERIFY(!FrameClock::running());
        PacedLoop loop(1000);
        loop.run(true);
        m_now = 300'000;
        loop.run(true); // does not restart the stopwatch
        // The elapsed time is read from the clock directly, without a tick in between.
        QCOMPARE(loop.elapsedUs(), 300'000);
        QCOMPARE(FrameClock::count(), 1);
        loop.run(false);
        // A second stop must not count the time before the first one again.
        loop.run(false);
        QCOMPARE(loop.elapsedUs(), 300'000);
        QCOMPARE(FrameClock::count(), 0);
    }

    void aLoopDestroyedWhileRunningLeavesTheClock() {
        {
            PacedLoop loop(1000);
            loop.run(true);
            QVERIFY(FrameClock::running());
        }
        // The loop has to take itself off as it is destroyed, or the next tick would call into an
        // object that is gone.
        QVERIFY(!FrameClock::running());
        FrameClock::tickForTests(); // nothing left to call
    }

    void aNewPeriodTakesEffectAtTheNextTick() {
        PacedLoop loop(2000);
        loop.run(true);
        m_now = 500'000;
        FrameClock::tickForTests();
        QCOMPARE(loop.value(), 0.25);
        loop.setPeriod(1000);
        // The new period keeps the elapsed 500 ms but not yet the new value: 500 / 2000 = 0.25
        // stands until the tick makes it 500 / 1000 = 0.5.
        QCOMPARE(loop.value(), 0.25);
        FrameClock::tickForTests();
        QCOMPARE(loop.value(), 0.5);
        loop.stop();
    }

    // A value shown in steps rests until its next step and no longer: one microsecond before,
    // it still rounds to the step it is on, and at that moment to another.
    void aSteppedLoopRestsUntilItsNextStep_data() {
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("steps");
        QTest::newRow("ping-pong, a status dot's glow") << true << 1800 << 12;
        QTest::newRow("ping-pong, three steps") << true << 1000 << 3;
        QTest::newRow("saw-tooth") << false << 1000 << 12;
    }
    void aSteppedLoopRestsUntilItsNextStep() {
        QFETCH(bool, reverse);
        QFETCH(int, periodMs);
        QFETCH(int, steps);
        PacedLoop loop(periodMs, reverse);
        loop.setSteps(steps);
        loop.run(true);
        // With 12 steps the values map to 0 to 11, rounded to the nearest: 0.4 * 11 = 4.4 shows
        // step 4.
        const auto stepShown = [&] { return std::lround(loop.value() * (steps - 1)); };
        // One full cycle in microseconds; a ping-pong needs the way there and back, so 1800 ms
        // makes 3,600,000.
        const qint64 span = qint64(periodMs) * 1000 * (reverse ? 2 : 1);
        // The stride does not divide the cycle, so the second cycle is sampled at other places
        // than the first. A round may also set the time back behind the end of the one before, so
        // the value has to follow from the time alone and not add up over ticks.
        for (qint64 at = 0; at < 2 * span; at += 13'007) {
            m_now = at;
            FrameClock::tickForTests();
            const long shown = stepShown();
            const qint64 rest = loop.usToNextStep();
            QVERIFY(rest > 0);
            m_now = at + rest - 1;
            FrameClock::tickForTests();
            QVERIFY2(stepShown() == shown, qPrintable(QStringLiteral("%1 us").arg(at)));
            m_now = at + rest;
            FrameClock::tickForTests();
            // To the step beside it (a saw-tooth falls from the last to the first).
            const bool fell = !reverse && shown == steps - 1 && stepShown() == 0;
            QVERIFY2(qAbs(stepShown() - shown) == 1 || fell, qPrintable(QStringLiteral("%1 us").arg(at)));
        }
        loop.stop();
    }

    // A listener that rests is left out of the frames until its time, while the others go on.
    void aRestingListenerIsLeftOutUntilItsTime() {
        const int restingKey = 0, busyKey = 0;
        int resting = 0, busy = 0, busyDuringRest = 0;
        QElapsedTimer wall;
        qint64 restedMs = 0;
        FrameClock::add(&restingKey, [&] {
            if (++resting == 1) {
                // The first call starts the measurement and asks for the rest, the second ends it.
                // `busyDuringRest` first holds the count at the start and then the difference.
                wall.start();
                busyDuringRest = busy;
                FrameClock::restFor(&restingKey, 600);
            } else if (resting == 2) {
                restedMs = wall.elapsed();
                busyDuringRest = busy - busyDuringRest;
            }
        });
        FrameClock::add(&busyKey, [&] { ++busy; });
        QTRY_VERIFY_WITH_TIMEOUT(resting >= 2, 10000);
        FrameClock::remove(&restingKey);
        FrameClock::remove(&busyKey);
        QVERIFY2(restedMs >= 600, qPrintable(QString::number(restedMs)));
        // About seven frames of 83 ms fit into the rest, but one is enough to show that the others
        // go on, even on a slow machine.
        QVERIFY(busyDuringRest >= 1);
    }

    // While every listener rests the timer sleeps: one wake-up for each call, not one a frame.
    void aClockWhoseListenersAllRestSleeps() {
        struct TimerEvents : QObject {
            int count = 0;
            bool eventFilter(QObject* receiver, QEvent* event) override {
                // Installed on the application, the filter sees the events of all objects and
                // counts only timer events that go to a QTimer. Returning false lets them through,
                // so the timer still works.
                count += event->type() == QEvent::Timer && qobject_cast<QTimer*>(receiver);
                return false;
            }
        } timers;
        const int key = 0;
        int calls = 0;
        FrameClock::add(&key, [&] {
            ++calls;
            FrameClock::restFor(&key, 400);
        });
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 1, 5000);
        // Installed only after the first call, so the wake-ups that led up to it are not counted.
        qApp->installEventFilter(&timers);
        const int before = calls;
        QTRY_VERIFY_WITH_TIMEOUT(calls >= before + 3, 10000);
        qApp->removeEventFilter(&timers);
        FrameClock::remove(&key);
        // One wake-up for each call and one to spare: three calls allow four. A timer that kept
        // ticking every 83 ms would need about 14 for three rests of 400 ms.
        QVERIFY2(timers.count <= calls - before + 1, qPrintable(QString::number(timers.count)));
    }
};

TALVIX_TEST_MAIN(FrameClockTest)
#include "frame_clock_test.moc"
