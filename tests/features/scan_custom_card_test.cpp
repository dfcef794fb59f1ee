// The scan page's custom card and drive list: the card grows for its path error, the path check
// shows the button busy and runs once at a time on a thread of its own, and the drives are read
// only while the window is on screen.

#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "features/scan/scan_page.h"
#include "features/scan/scan_parts.h"
#include "kit/engine_poll.h"
#include "kit/gradient_button.h"
#include "kit/pause_when_hidden.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

using namespace talvix;
using namespace talvix::test;

namespace {

// The listener check answers yes for whatever port it is asked about, so the client talks to the
// fake server or demo engine that the case has just started.
std::unique_ptr<EngineClient> scanCustomCardClientFor(quint16 port) {
    EngineClient::TestOptions options;
    options.port = port;
    options.listenerTrusted = [](quint16) { return true; };
    return EngineClient::forTests(options);
}

// Start and stop only flip a flag and nothing fires, so the gate that owns this timer changes
// state just through the calls the case makes on it.
class ScanCustomCardStillWakeTimer : public WakeTimer {
public:
    void start(int) override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, so the place of a case in this
// class matters.
class ScanCustomCardTest : public QObject {
    Q_OBJECT

    TestHome m_home;

private slots:
    // First: the demo engines of the later cases leave their files in the data folder.
    void drivesAreReadOnlyWhileOnScreen() {
        QFile token(m_home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("t");
        // Closing flushes the text to disk before the client and page are made.
        token.close();
        FakeEngineServer fake;
        QVERIFY(fake.listen());
        // Atomic because the handler may run on another thread than the test's comparisons.
        std::atomic<int> driveReads{0};
        fake.setHandler([&](const RecordedRequest& r) {
            // Matched by prefix, so a query string after the path still counts as a drive read;
            // other requests get an empty object and are not counted.
            if (r.target.startsWith("/devices/external")) {
                ++driveReads;
                return FakeAnswer::json(QJsonArray{});
            }
            return FakeAnswer::json(QJsonObject{});
        });
        // The unique_ptr built in the next line takes ownership, so this pointer must not be
        // deleted here.
        auto* timer = new ScanCustomCardStillWakeTimer;
        PauseWhenHidden gate(std::unique_ptr<WakeTimer>(timer), false);
        gate.focus();
        auto client = scanCustomCardClientFor(fake.port());
        ScanController scans(*client);
        scans.setPollIntervalForTests(60000);
        ScanPage page(scans);
        page.drivePoll()->setInterval(30);
        page.resize(1100, 900);
        page.show();
        // Two reads and not one, because a single read could be the page's first load and would
        // not show that the poll repeats.
        QTRY_VERIFY(driveReads.load() >= 2);
        gate.minimise();
        QTest::qWait(100); // an answer on its way may still arrive
        const int whileMinimised = driveReads.load();
        // Ten poll intervals of 30 ms: a poll that went on while minimised would show up in the
        // count.
        QTest::qWait(300);
        QCOMPARE(driveReads.load(), whileMinimised);
        gate.restore();
        gate.focus();
        QTRY_VERIFY(driveReads.load() > whileMinimised);
    }
    void cardGrowsForItsError_data() {
        QTest::addColumn<int>("width");
        // ScanPage::columnsFor changes from one column to three at 760, and these widths lie on
        // either side of it.
        QTest::newRow("three columns") << 1000;
        QTest::newRow("one column") << 700;
    }
    void cardGrowsForItsError() {
        QFETCH(int, width);
        DemoEngineProcess engine(0, 9);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = scanCustomCardClientFor(engine.port());
        ScanController scans(*client);
        scans.setPollIntervalForTests(60000);
        ScanPage page(scans);
        page.resize(width, 900);
        page.show();
        scan::ScanType* card = page.cardViews().at(2);
        QTRY_VERIFY(card->isVisible()); // after its entrance
        // Wait until the layout has settled before noting the height, or ordinary layout growth
        // could pass for room made for the error.
        QTRY_COMPARE(card->height(), card->heightForWidth(card->width()));
        const int before = card->height();
        page.pathInput()->setText(QStringLiteral("/nowhere/at/all"));
        awaitTask(page.scanCustom());
        QVERIFY(page.pathErrorLabel()->isVisible());
        QTRY_COMPARE(card->height(), card->heightForWidth(card->width()));
        QVERIFY(card->height() > before);
        // A taller card is not enough: the input and the wrapped error must each get the height
        // they ask for, so neither is squeezed to fit the other.
        QVERIFY(page.pathInput()->height() >= page.pathInput()->sizeHint().height());
        QVERIFY(page.pathErrorLabel()->height() >=
                page.pathErrorLabel()->heightForWidth(page.pathErrorLabel()->width()));
    }

    void pathCheckIsBusyAndRunsOnceOnItsOwnThread() {
        DemoEngineProcess engine(0, 9);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = scanCustomCardClientFor(engine.port());
        ScanController scans(*client);
        scans.setPollIntervalForTests(60000);
        ScanPage page(scans);
        page.resize(1100, 900);
        page.show();
        std::atomic<int> checks{0};
        std::atomic<bool> release{false};
        std::atomic<bool> onPool{false};
        page.setPathCheckForTests([&](const QString&) {
            ++checks;
            // Set for the GUI thread as well as for a pool thread, so false at the end means the
            // check ran on neither.
            onPool = QThread::currentThread() == qApp->thread() ||
                     QThreadPool::globalInstance()->contains(QThread::currentThread());
            // Holds the check open so the busy state can be looked at; it then answers false,
            // which the page treats as a path not found.
            while (!release)
                QThread::msleep(5);
            return false;
        });
        page.pathInput()->setText(QStringLiteral("//share/gone"));
        GradientButton* scan = page.cardViews().at(2)->button();
        // Kept and not awaited, because the check can't end until release is set further down.
        auto first = page.scanCustom();
        QTRY_COMPARE(checks.load(), 1);
        QVERIFY(scan->busy());
        QVERIFY(page.checkingPath());
        // Pressed again while the share keeps quiet: no second check.
        auto second = page.scanCustom();
        QTest::qWait(100);
        QCOMPARE(checks.load(), 1);
        QVERIFY(!onPool.load());
        // Must come before the two awaits, or the loop in the check never ends and the case hangs.
        release = true;
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QVERIFY(!scan->busy());
        QCOMPARE(page.pathError().value_or(QString()),
                 QStringLiteral("Talvix can't find that folder or file. Check the path, or use Browse."));
        // The next press checks again.
        release = true;
        awaitTask(page.scanCustom());
        // The count goes from 1 to 2 for the same path: only a check still running blocks another,
        // and an earlier answer is not reused.
        QCOMPARE(checks.load(), 2);
    }
};

TALVIX_TEST_MAIN(ScanCustomCardTest)

#include "scan_custom_card_test.moc"
