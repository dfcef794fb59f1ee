/*
 * Checks where a toast card is placed, what it says by default and how long it stays. The tests
 * post through showToast and read the result back from the window's ToastHost, which holds one
 * current card and a queue behind it. Where timing matters, a ManualAnimationDriver is created
 * before the first toast and time moves by step() in milliseconds, so a 4000 ms countdown needs no
 * real waiting. Tests of pausing add a ScriptedGate, whose closing holds the countdown.
 */
#include "kit_test_support.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/toast.h"

#include <QTest>
#include <QWidget>
#include <memory>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

class ToastTest : public QObject {
    Q_OBJECT
private slots:
    // The card is 380 wide with 24 to its right and below it, as long as at least 25 remains on
    // the left: 429 - 380 - 24 = 25. One pixel less switches to the narrow form, which starts at
    // 16 and fills the width up to the right margin, so at 428 it is 388 wide, more than the usual
    // 380.
    void placement_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("wide") << 1240 << QRect(1240 - 380 - 24, 800 - 24 - 90, 380, 90);
        QTest::newRow("429 px") << 429 << QRect(25, 800 - 24 - 90, 380, 90);
        QTest::newRow("428 px") << 428 << QRect(16, 800 - 24 - 90, 428 - 16 - 24, 90);
        QTest::newRow("narrow") << 300 << QRect(16, 800 - 24 - 90, 260, 90);
    }
    void placement() {
        QFETCH(int, windowWidth);
        QFETCH(QRect, expected);
        QCOMPARE(ToastCard::placement(QSize(windowWidth, 800), 90), expected);
    }

    void defaultTitles_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("success") << int(ToastKind::success) << QString() << "Done";
        QTest::newRow("error") << int(ToastKind::error) << QString() << "Something went wrong";
        QTest::newRow("info") << int(ToastKind::info) << QString() << "Talvix Antivirus";
        QTest::newRow("error with a title") << int(ToastKind::error) << "Scan failed"
                                            << "Scan failed";
    }
    void defaultTitles() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QWidget window;
        window.resize(1000, 700);
        window.show();
        // A null title in the row becomes nullopt, which makes the kind choose the title; a given
        // title wins over it.
        showToast(&window, QStringLiteral("message"), ToastKind(kind),
                  title.isNull() ? std::nullopt : std::optional<QString>(title));
        ToastCard* card = ToastHost::of(&window)->current();
        QVERIFY(card);
        QCOMPARE(card->title(), shown);
        QCOMPARE(card->kind(), ToastKind(kind));
    }

    void aMessageAloneIsASuccessFoundFromAnyChild() {
        QWidget window;
        window.resize(1000, 700);
        // Two levels below the window, so the host has to be found by climbing past the direct
        // parent.
        auto* inner = new QWidget(new QWidget(&window));
        window.show();
        showToast(inner, QStringLiteral("Saved."));
        ToastCard* card = ToastHost::of(&window)->current();
        QVERIFY(card);
        QCOMPARE(card->parentWidget(), &window);
        QCOMPARE(card->title(), QStringLiteral("Done"));
        QCOMPARE(card->message(), QStringLiteral("Saved."));
    }

    void countdownAndDismissalShareOneClock() {
        ManualAnimationDriver driver;
        QWidget window;
        window.resize(1000, 700);
        window.show();
        showToast(&window, QStringLiteral("one"));
        QPointer<ToastCard> card = ToastHost::of(&window)->current();
        QCOMPARE(card->remaining(), 1.0);
        // Half of the 4000 ms countdown; the tolerance of 0.02 leaves room for frame rounding.
        driver.step(2000);
        QVERIFY(qAbs(card->remaining() - 0.5) < 0.02);
        driver.step(2000);
        QVERIFY(card->leaving());
        QCOMPARE(card->remaining(), 0.0);
        driver.step(300);
        // The card is removed by deferred deletion, which processEvents() would not carry out for
        // an event posted at this level, so it is sent by hand before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!card);
        QVERIFY(!ToastHost::of(&window)->current());
    }

    void aNewToastReplacesTheOld() {
        ManualAnimationDriver driver;
        QWidget window;
        window.resize(1000, 700);
        window.show();
        ToastHost* host = ToastHost::of(&window);
        showToast(&window, QStringLiteral("first"));
        // Use this raw pointer only until the step of 300 ms below, which ends the card's exit and
        // lets the second one take its place.
        ToastCard* first = host->current();
        driver.step(500);
        showToast(&window, QStringLiteral("second"));
        showToast(&window, QStringLiteral("third"));
        QVERIFY(first->leaving()); // leaves at once
        // A leaving card stays current until its exit ends, so both later toasts are still queued.
        QCOMPARE(host->current(), first);
        QCOMPARE(host->queued(), 2);
        driver.step(300);
        QCOMPARE(host->current()->message(), QStringLiteral("second")); // enters once the first has gone
        QCOMPARE(host->queued(), 1);
        QVERIFY(!host->current()->leaving());
        driver.step(2000);
        QCOMPARE(host->current()->message(), QStringLiteral("second")); // queued ones get their full time
        // 4300 ms since the second entered: its 4000 ms countdown and then its 300 ms exit, after
        // which the third takes over.
        driver.step(2300);
        QCOMPARE(host->current()->message(), QStringLiteral("third"));
    }

    void dismissButtonAndPlacementOnResize() {
        ManualAnimationDriver driver;
        QWidget window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        showToast(&window,
                  QStringLiteral("A message long enough to wrap onto a second line of the card, probably."),
                  ToastKind::info);
        ToastCard* card = ToastHost::of(&window)->current();
        driver.step(400);
        QCOMPARE(card->geometry().width(), 380);
        // QRect::right() and bottom() are the last pixel inside the rectangle, hence the extra 1.
        QCOMPARE(card->geometry().right(), 1000 - 24 - 1);
        QCOMPARE(card->geometry().bottom(), 700 - 24 - 1);
        // 400 is below the 429 limit, so the open card must move to the narrow form: left edge 16,
        // width 360.
        window.resize(400, 500);
        QCoreApplication::processEvents();
        QCOMPARE(card->geometry().left(), 16);
        QCOMPARE(card->geometry().width(), 400 - 16 - 24);
        QCOMPARE(card->geometry().bottom(), 500 - 24 - 1);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->closeButtonRect().center());
        QVERIFY(card->leaving());
    }

    void theCountdownHoldsWhileTheGateIsClosed() {
        ManualAnimationDriver driver;
        test::ScriptedGate gate;
        QWidget window;
        window.resize(1000, 700);
        window.show();
        showToast(&window, QStringLiteral("kept for later"));
        ToastCard* card = ToastHost::of(&window)->current();
        driver.step(1000);
        gate.close();
        const double left = card->remaining();
        // Far longer than the whole countdown, so a clock that kept running would have dismissed
        // the card.
        driver.step(10000);
        QCOMPARE(card->remaining(), left);
        QVERIFY(!card->leaving());
        gate.open();
        // With the 1000 ms before the pause this makes 4100 ms of open time, just past the
        // countdown.
        driver.step(3100);
        QVERIFY(card->leaving());
    }

    // Hiding the window closes the gate, which ends a leaving toast at once. The window may be on
    // its way out (closing it in its destructor), so the queued toast waits until it is shown again
    // instead of being made in a dying window.
    void aQueuedToastWaitsWhileTheWindowIsHidden() {
        ManualAnimationDriver driver;
        test::ScriptedGate gate;
        auto window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        gate.gate.watch(window.get());
        window->show();
        gate.open();
        ToastHost* host = ToastHost::of(window.get());
        showToast(window.get(), QStringLiteral("first"));
        driver.step(500);
        showToast(window.get(), QStringLiteral("second"));
        window->hide();
        driver.step(300);
        QVERIFY(!host->current());
        QCOMPARE(host->queued(), 1);
        window->show();
        gate.open();
        // The queued toast is made as the gate opens, with no step of the driver in between.
        QVERIFY(host->current());
        QCOMPARE(host->current()->message(), QStringLiteral("second"));

        // This sends the second toast off and queues the third, so the window is destroyed with
        // one card leaving and one waiting.
        showToast(window.get(), QStringLiteral("third"));
        window.reset(); // the leaving one ends in the destructor, the third is never made
    }
};

TALVIX_TEST_MAIN(ToastTest)
#include "toast_test.moc"
