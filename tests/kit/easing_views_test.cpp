// The kit's easing views: the count-up label, the pill fill bar, the animated scroll to a widget
// and the follower that keeps a widget at the top, stepped by hand and with the animation gate
// closed.

#include "kit_test_support.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/count_up_label.h"
#include "kit/pill_progress.h"
#include "kit/scroll_to.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

namespace {

QString whole(double v) {
    return QString::number(qRound(v));
}

// A scroll area 300 px high over 2000 px of content, with a marker at `markerTop`.
struct ScrollRig {
    QScrollArea area;
    QWidget* marker = nullptr;
    explicit ScrollRig(int markerTop) {
        auto* content = new QWidget;
        content->setFixedSize(400, 2000);
        marker = new QWidget(content);
        marker->setGeometry(0, markerTop, 400, 50);
        area.setWidget(content);
        area.setFrameShape(QFrame::NoFrame);
        area.resize(420, 300);
        area.show();
    }
    int value() const { return area.verticalScrollBar()->value(); }
};

} // namespace

class EasingViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }

    void countUp() {
        ManualAnimationDriver driver;
        CountUpLabel label(whole);
        QCOMPARE(label.text(), "0");
        QList<double> steps;
        connect(&label, &CountUpLabel::shownChanged, this, [&](double v) { steps << v; });
        label.setValue(87);
        QCOMPARE(label.value(), 87.0);
        driver.step(275); // a quarter of the time: ease-out is well past a quarter of the way
        const double quarter = label.shown();
        QVERIFY2(quarter > 87 * 0.5 && quarter < 87, qPrintable(QString::number(quarter)));
        QVERIFY(label.counting());
        // A new value runs from the one shown.
        label.setValue(40);
        driver.step(64);
        QVERIFY2(label.shown() < quarter && label.shown() > 40, qPrintable(QString::number(label.shown())));
        driver.step(1200);
        QVERIFY(!label.counting());
        QCOMPARE(label.text(), "40");
        QCOMPARE(label.value(), 40.0);
        // Up to where it stood, then down: never past either end.
        QCOMPARE(*std::max_element(steps.begin(), steps.end()), quarter);
        QCOMPARE(steps.last(), 40.0);
    }

    // A value set again while it counts (a poll with the same answer) keeps the count's own pace:
    // restarting it each time would keep it counting for as long as the same value comes in.
    void countUpKeepsItsPaceForTheSameValue() {
        ManualAnimationDriver driver;
        CountUpLabel label(whole); // 1100 ms
        label.setValue(100);
        for (int i = 0; i < 10; ++i) {
            driver.step(150);
            label.setValue(100);
        }
        QVERIFY(!label.counting());
        QCOMPARE(label.text(), "100");
    }

    void countUpJumpsWhileGated() {
        ManualAnimationDriver driver;
        test::ScriptedGate gate;
        gate.close();
        CountUpLabel label([](double v) { return QString::number(v, 'f', 1); });
        label.setValue(72.6);
        QCOMPARE(label.text(), "72.6");
        QVERIFY(!label.counting());
        gate.open();
        label.setValue(72.6); // the same value again stays put
        QCOMPARE(label.text(), "72.6");
        QVERIFY(!label.counting());
    }

    void pillGrows_data() {
        QTest::addColumn<int>("growMs");
        QTest::addColumn<bool>("gated");
        QTest::addColumn<bool>("growsOverTime");
        QTest::newRow("no grow time") << 0 << false << false;
        QTest::newRow("900 ms") << 900 << false << true;
        QTest::newRow("900 ms, gate closed") << 900 << true << false;
    }
    void pillGrows() {
        QFETCH(int, growMs);
        QFETCH(bool, gated);
        QFETCH(bool, growsOverTime);
        ManualAnimationDriver driver;
        test::ScriptedGate gate;
        if (gated)
            gate.close();
        PillProgress bar(8);
        QCOMPARE(bar.height(), 8);
        bar.setGrowMs(growMs);
        bar.setColor(shield().danger);
        bar.setValue(0.91);
        QCOMPARE(*bar.value(), 0.91);
        if (growsOverTime) {
            QVERIFY(bar.growing());
            QCOMPARE(bar.shownValue(), 0.0);
            driver.step(450);
            QVERIFY(bar.shownValue() > 0.91 / 2 && bar.shownValue() < 0.91);
            driver.step(600);
        }
        QVERIFY(!bar.growing());
        QCOMPARE(bar.shownValue(), 0.91);
        bar.setValue(4.0); // clamped
        driver.step(1000);
        QCOMPARE(bar.shownValue(), 1.0);
        bar.setValue(std::nullopt); // running without a known end
        QVERIFY(!bar.value());
    }

    void scrollsToTheTopOfAWidget_data() {
        QTest::addColumn<int>("markerTop");
        QTest::addColumn<int>("expected");
        QTest::newRow("in range") << 1200 << 1200;
        QTest::newRow("near the end") << 1900 << 1700; // as near as the range allows
    }
    void scrollsToTheTopOfAWidget() {
        QFETCH(int, markerTop);
        QFETCH(int, expected);
        ManualAnimationDriver driver;
        ScrollRig rig(markerTop);
        QCOMPARE(rig.area.verticalScrollBar()->maximum(), 1700);
        scrollToWidget(&rig.area, rig.marker);
        driver.step(125);
        // Ease-out: most of the way after a quarter of the 500 ms.
        QVERIFY2(rig.value() > expected / 2 && rig.value() < expected,
                 qPrintable(QString::number(rig.value())));
        driver.step(400);
        QCOMPARE(rig.value(), expected);
    }

    void scrollGivesWayAndSkipsStrangers() {
        ManualAnimationDriver driver;
        ScrollRig rig(1200);
        QWidget stranger;
        scrollToWidget(&rig.area, &stranger);
        scrollToWidget(&rig.area, nullptr);
        driver.step(600);
        QCOMPARE(rig.value(), 0);
        scrollToWidget(&rig.area, rig.marker);
        driver.step(100);
        auto* other = new QWidget(rig.area.widget());
        other->setGeometry(0, 300, 10, 10);
        scrollToWidget(&rig.area, other); // the first scroll stops where it is
        driver.step(600);
        QCOMPARE(rig.value(), 300);

        test::ScriptedGate gate;
        gate.close();
        scrollToWidget(&rig.area, rig.marker);
        QCOMPARE(rig.value(), 1200); // at once while animations are off
    }

    // The followed widget is pushed down by late content: the area follows it, until the user
    // scrolls or moves the focus; a focus the app passes on does not count.
    void followingEndsOnlyByTheUser_data() {
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("ends");
        QTest::newRow("nothing") << "none" << false;
        QTest::newRow("wheel") << "wheel" << true;
        QTest::newRow("scroll bar") << "bar" << true;
        QTest::newRow("keys") << "keys" << true;
        QTest::newRow("mouse focus") << "mouse" << true;
        QTest::newRow("Tab") << "tab" << true;
        QTest::newRow("Backtab") << "backtab" << true;
        QTest::newRow("shortcut") << "shortcut" << true;
        QTest::newRow("Space on the focused control") << "space" << true;
        QTest::newRow("the focused control hides") << "hide" << false;
        QTest::newRow("the app moves the focus") << "other" << false;
    }
    void followingEndsOnlyByTheUser() {
        QFETCH(QString, act);
        QFETCH(bool, ends);
        test::ScriptedGate gate;
        gate.close();
        ScrollRig rig(1200);
        QWidget* content = rig.area.widget();
        auto* first = new QPushButton(QStringLiteral("First"), content);
        auto* second = new QPushButton(QStringLiteral("&Second"), content);
        first->setGeometry(0, 1260, 100, 30);
        second->setGeometry(0, 1300, 100, 30);
        first->show();
        second->show();
        rig.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.area));
        first->setFocus(Qt::OtherFocusReason);
        second->setFocus(Qt::OtherFocusReason);
        first->setFocus(Qt::OtherFocusReason);

        QPointer<ScrollFollower> follower = ScrollFollower::follow(&rig.area, rig.marker);
        QCOMPARE(rig.value(), 1200);
        QVERIFY(follower->following());
        QScrollBar* bar = rig.area.verticalScrollBar();
        if (act == "wheel") {
            const QPoint at(50, 50);
            QWheelEvent wheel(at, rig.area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(rig.area.viewport(), &wheel);
        } else if (act == "bar") {
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 5));
        } else if (act == "keys") {
            QTest::keyClick(&rig.area, Qt::Key_PageUp);
        } else if (act == "mouse") {
            QTest::mouseClick(second, Qt::LeftButton);
        } else if (act == "tab") {
            QTest::keyClick(first, Qt::Key_Tab);
        } else if (act == "backtab") {
            second->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(second, Qt::Key_Backtab);
        } else if (act == "shortcut") {
            second->setFocus(Qt::ShortcutFocusReason); // as a label's mnemonic gives its buddy the focus
        } else if (act == "space") {
            QTest::keyClick(first, Qt::Key_Space); // a press that lengthens the page, say "Show all"
        } else if (act == "hide") {
            first->hide();
            QCOMPARE(QApplication::focusWidget(), second);
        } else if (act == "other") {
            second->setFocus(Qt::OtherFocusReason);
        }
        if (act == "mouse" || act == "tab" || act == "backtab" || act == "shortcut")
            QCOMPARE(QApplication::focusWidget(), act == "backtab" ? first : second);
        QCOMPARE(follower->following(), !ends);
        const int mine = rig.value();
        if (ends)
            QVERIFY(mine != 1200 || act == "mouse" || act == "tab" || act == "backtab" || act == "shortcut" ||
                    act == "space");

        // Late content above the marker: the page grows and the marker moves down.
        content->setFixedSize(400, 2600);
        rig.marker->move(0, 1500);
        if (ends) {
            QCoreApplication::processEvents();
            QCOMPARE(rig.value(), mine);
        } else {
            QTRY_COMPARE(rig.value(), 1500);
            QVERIFY(follower->following());
        }
    }

    // A wheel turn while the scroll to the followed widget is still on its way: the page stays
    // where the wheel put it.
    void aUserScrollStopsTheScrollOnItsWay() {
        ManualAnimationDriver driver;
        ScrollRig rig(1200);
        QPointer<ScrollFollower> follower = ScrollFollower::follow(&rig.area, rig.marker);
        driver.step(100);
        const int before = rig.value();
        QVERIFY(before > 0 && before < 1200);
        const QPoint at(50, 50);
        QWheelEvent wheel(at, rig.area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(rig.area.viewport(), &wheel);
        const int mine = rig.value();
        QVERIFY(mine < before);
        QVERIFY(!follower->following());
        driver.step(600);
        QCOMPARE(rig.value(), mine);
    }

    // A newer follower on the area replaces the older one, and a hidden area scrolls once shown.
    void aNewerFollowerReplacesTheOlder() {
        test::ScriptedGate gate;
        gate.close();
        ScrollRig rig(1200);
        rig.area.hide();
        auto* other = new QWidget(rig.area.widget());
        other->setGeometry(0, 600, 10, 10);
        QPointer<ScrollFollower> older = ScrollFollower::follow(&rig.area, rig.marker);
        QVERIFY(!older->scrolled());
        QPointer<ScrollFollower> newer = ScrollFollower::follow(&rig.area, other);
        QVERIFY(!older || !older->following());
        QCOMPARE(ScrollFollower::of(&rig.area), newer.data());
        rig.area.show();
        QTRY_COMPARE(rig.value(), 600);
        QVERIFY(newer->scrolled());
        rig.marker->move(0, 1300);
        other->move(0, 700);
        QTRY_COMPARE(rig.value(), 700);
        QTRY_VERIFY(!older);
    }
};

TALVIX_TEST_MAIN(EasingViewsTest)
#include "easing_views_test.moc"
