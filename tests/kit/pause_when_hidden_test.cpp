/*
 * Drives a PauseWhenHidden gate through window, focus and wake events and checks when it lets
 * animations run. Most tests hand the gate a FakeWakeTimer, so the 1.5 s wake window passes by
 * explicit calls instead of real time; the last two use the live application state and a real
 * widget. The keep-animating setting, the current gate and the Motion hub are shared by the whole
 * process, so each test starts from a fixed override and no two gates are alive at once.
 */
#include "kit_test_support.h"
#include "support/test_main.h"

#include "core/animation_wake.h"
#include "kit/motion.h"
#include "kit/pause_when_hidden.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace talvix;
using talvix::test::FakeWakeTimer;

class PauseWhenHiddenTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test and every data row, so a row that sets keep to true
    // can't leak into the next, and TALVIX_KEEP_ANIMATING in the developer's environment doesn't
    // decide the results.
    void init() { PauseWhenHidden::setKeepAnimatingForTests(false); }
    void cleanupTestCase() { PauseWhenHidden::setKeepAnimatingForTests(std::nullopt); }

    // Each step is an event; `expected` has one digit per step: 1 when animations run after it.
    void truthTable_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("focused window animates") << false << "t+5000"
                                                 << "1";
        // Losing focus doesn't stop animations while the first wake window runs: still on at 1499
        // ms, off at 1500.
        QTest::newRow("unfocused start animates for its first 1.5 s") << false << "blur t+1499 t+1"
                                                                      << "110";
        // A wake restarts the window, it doesn't add to it. The second wake comes 1000 ms after
        // the first, so the gate is still open 2000 ms after the first and closes 1500 ms after
        // the second.
        QTest::newRow("wake gives 1.5 s from the latest wake")
            << false << "blur t+1500 wake t+1000 wake t+1000 t+499 t+1"
            << "10111110";
        // Focus opens no wake window of its own, so the final blur closes the gate at once, unlike
        // the first blur.
        QTest::newRow("focus opens, blur with no wake closes") << false << "blur t+1500 focus blur"
                                                               << "1010";
        QTest::newRow("minimised never animates, wake or not") << false << "minimise wake t+100"
                                                               << "000";
        // The space in the expected digits only groups them; it is removed before comparing.
        QTest::newRow("restore without focus stays off until a wake")
            << false << "blur t+1500 minimise restore wake t+1500"
            << "1000 10";
        QTest::newRow("focus after a minimise clears it without a restore") << false << "minimise focus"
                                                                            << "01";
        QTest::newRow("a hidden window stands still") << false << "hide wake show"
                                                      << "001";
        QTest::newRow("lifecycle hidden and back") << false << "background foreground"
                                                   << "01";
        QTest::newRow("maximise and resize leave the gate alone") << false << "blur t+1500 maximise"
                                                                  << "100";
        QTest::newRow("keep animating overrides everything") << true << "blur t+1500 minimise hide background"
                                                             << "11111";
    }
    void truthTable() {
        QFETCH(bool, keep);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        PauseWhenHidden::setKeepAnimatingForTests(keep);
        // The gate takes ownership; the raw pointer is kept to move time on and is good only while
        // the gate lives.
        auto* timer = new FakeWakeTimer;
        PauseWhenHidden gate(std::unique_ptr<WakeTimer>(timer), false);
        QVERIFY(gate.animationsEnabled());
        const QString wanted = QString(expected).remove(QLatin1Char(' '));
        const QStringList steps = script.split(QLatin1Char(' '));
        // Must hold before the loop, which indexes both lists with the same i.
        QCOMPARE(steps.size(), wanted.size());
        for (int i = 0; i < steps.size(); ++i) {
            const QString step = steps[i];
            if (step.startsWith(QLatin1String("t+")))
                timer->advance(step.mid(2).toInt());
            else if (step == QLatin1String("focus"))
                gate.focus();
            else if (step == QLatin1String("blur"))
                gate.blur();
            else if (step == QLatin1String("minimise"))
                gate.minimise();
            else if (step == QLatin1String("restore"))
                gate.restore();
            else if (step == QLatin1String("hide"))
                gate.setShown(false);
            else if (step == QLatin1String("show"))
                gate.setShown(true);
            else if (step == QLatin1String("background"))
                gate.setVisible(false);
            else if (step == QLatin1String("foreground"))
                gate.setVisible(true);
            else if (step == QLatin1String("wake"))
                animationWake().wake(); // the status controller's ping reaches the gate
            else if (step == QLatin1String("maximise"))
                ; // not an input of the gate at all
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            QVERIFY2(gate.animationsEnabled() == (wanted[i] == QLatin1Char('1')),
                     qPrintable(QStringLiteral("after step %1 (%2)").arg(i + 1).arg(step)));
        }
    }

    void changesAreAnnouncedOnceToTheMotionHub() {
        auto* timer = new FakeWakeTimer;
        PauseWhenHidden gate(std::unique_ptr<WakeTimer>(timer), false);
        // Both spies start after the gate is built, so only changes from here on are counted.
        QSignalSpy gateSpy(&gate, &PauseWhenHidden::changed);
        QSignalSpy hubSpy(&Motion::instance(), &Motion::changed);
        gate.blur(); // the wake window still runs
        QCOMPARE(gateSpy.count(), 0);
        // Ends the wake window; with focus already lost, this is the step that closes the gate.
        timer->fire();
        QCOMPARE(gateSpy.count(), 1);
        QCOMPARE(gateSpy.last().first().toBool(), false);
        QCOMPARE(hubSpy.count(), 1);
        QVERIFY(!Motion::instance().tickersOn());
        gate.focus();
        QCOMPARE(hubSpy.count(), 2);
        QVERIFY(Motion::instance().tickersOn());
        gate.focus(); // nothing changes, nothing is announced
        QCOMPARE(hubSpy.count(), 2);
    }

    void theHubIsOpenWithoutAGate() {
        {
            auto* timer = new FakeWakeTimer;
            PauseWhenHidden gate(std::unique_ptr<WakeTimer>(timer), false);
            // Closes the hub first, so the check after the scope proves that destroying the gate
            // reopens it.
            gate.minimise();
            QVERIFY(!Motion::instance().tickersOn());
            QCOMPARE(PauseWhenHidden::current(), &gate);
        }
        QVERIFY(PauseWhenHidden::current() == nullptr);
        QVERIFY(Motion::instance().tickersOn());
    }

    // The match is byte for byte: no trimming, no number parsing, no other words for true.
    void keepAnimatingNeedsExactlyOne_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("keep");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("true") << QByteArray("true") << false;
        QTest::newRow("yes") << QByteArray("yes") << false;
        QTest::newRow("space 1") << QByteArray(" 1") << false;
        QTest::newRow("01") << QByteArray("01") << false;
        QTest::newRow("1 newline") << QByteArray("1\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void keepAnimatingNeedsExactlyOne() {
        QFETCH(QByteArray, value);
        QFETCH(bool, keep);
        QCOMPARE(PauseWhenHidden::parseKeepAnimating(value), keep);
    }

    void keepAnimatingIsReadOnceAtTheFirstGate() {
        // Drops the override from init(), so that the environment is what decides here. The
        // variable has to be set before the first gate is built.
        PauseWhenHidden::setKeepAnimatingForTests(std::nullopt);
        qputenv("TALVIX_KEEP_ANIMATING", "1");
        {
            PauseWhenHidden first(std::make_unique<FakeWakeTimer>(), false);
            QVERIFY(PauseWhenHidden::keepAnimating());
        }
        // Removed before the second gate exists: if that gate read the environment again,
        // minimising would stop its animations.
        qunsetenv("TALVIX_KEEP_ANIMATING");
        auto* timer = new FakeWakeTimer;
        PauseWhenHidden second(std::unique_ptr<WakeTimer>(timer), false);
        second.minimise();
        QVERIFY(second.animationsEnabled()); // still the first reading
        PauseWhenHidden::setKeepAnimatingForTests(false);
    }

    void followsTheApplicationStateAtOnce() {
        PauseWhenHidden gate; // reads the state now, in order with later events
        // Compared with the live state, so the test holds whether or not the test run has focus.
        QCOMPARE(gate.focused(), QGuiApplication::applicationState() == Qt::ApplicationActive);
        QVERIFY(gate.wakeRunning());
    }

    void watchesTheWindowForMinimiseAndHide() {
        // Declared before the gate, so it is destroyed after it and the watched window outlives
        // its watcher.
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* timer = new FakeWakeTimer;
        PauseWhenHidden gate(std::unique_ptr<WakeTimer>(timer), false);
        gate.watch(&window);
        QVERIFY(gate.animationsEnabled());
        // The checks follow with no event loop in between, so the gate has to react while the
        // state change is being delivered.
        window.setWindowState(Qt::WindowMinimized);
        QVERIFY(gate.minimised());
        QVERIFY(!gate.animationsEnabled());
        // Nothing has blurred this gate, so restoring is enough to reopen it; after a blur and a
        // spent wake window it would stay closed.
        window.setWindowState(Qt::WindowNoState);
        QVERIFY(!gate.minimised());
        QVERIFY(gate.animationsEnabled());
        window.hide();
        QVERIFY(!gate.animationsEnabled());
        window.show();
        QVERIFY(gate.animationsEnabled());
    }
};

TALVIX_TEST_MAIN(PauseWhenHiddenTest)
#include "pause_when_hidden_test.moc"
