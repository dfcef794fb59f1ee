#include "kit/app_theme.h"
#include "kit/feature_card.h"
#include "kit/frame_clock.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/pause_when_hidden.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace talvix;

namespace {

class FakeWakeTimer : public WakeTimer {
public:
    void start(int) override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};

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

QTEST_MAIN(FeatureCardTest)
#include "feature_card_test.moc"
