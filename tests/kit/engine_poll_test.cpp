// Engine polls pause while the window is away and read once on its return; a failed read is made
// again when the engine answers after being away, and its retries wait while it is known down.

#include "core/engine/engine_client.h"
#include "core/engine/engine_reach.h"
#include "kit/engine_poll.h"
#include "kit_test_support.h"
#include "support/test_main.h"

#include <QTest>
#include <memory>

using namespace talvix;

class EnginePollTest : public QObject {
    Q_OBJECT

private slots:
    void awayWindowHoldsThePoll_data() {
        QTest::addColumn<bool>("singleShot");
        QTest::addColumn<QString>("away");
        QTest::newRow("periodic, minimised") << false << "minimised";
        QTest::newRow("periodic, hidden") << false << "hidden";
        QTest::newRow("single shot, minimised") << true << "minimised";
        QTest::newRow("single shot, app hidden") << true << "app hidden";
    }
    void awayWindowHoldsThePoll() {
        QFETCH(bool, singleShot);
        QFETCH(QString, away);
        test::ScriptedGate gate;
        int reads = 0;
        EnginePoll poll(
            20, [&reads] { ++reads; }, nullptr);
        poll.setSingleShot(singleShot);
        poll.start();
        if (!singleShot)
            QTRY_VERIFY(reads >= 2);

        // Another program in front closes the animation gate, not the poll.
        gate.close();
        QVERIFY(!gate.gate.animationsEnabled());
        const int blurred = reads;
        if (singleShot) {
            QTRY_COMPARE(reads, 1);
            poll.start();
        } else {
            QTRY_VERIFY(reads > blurred);
        }

        if (away == "minimised")
            gate.gate.minimise();
        else if (away == "hidden")
            gate.gate.setShown(false);
        else
            gate.gate.setVisible(false);
        QVERIFY(!poll.ticking());
        QVERIFY(poll.isActive());
        const int held = reads;
        QTest::qWait(100);
        QCOMPARE(reads, held);

        if (away == "minimised")
            gate.gate.restore();
        else if (away == "hidden")
            gate.gate.setShown(true);
        else
            gate.gate.setVisible(true);
        QCOMPARE(reads, held + 1); // at once, not a period later
        QCOMPARE(poll.ticking(), !singleShot);
        QCOMPARE(poll.isActive(), !singleShot);

        // Started while away: it waits, then reads once on return.
        poll.stop();
        gate.gate.minimise();
        poll.start();
        QVERIFY(poll.isActive() && !poll.ticking());
        poll.stop();
        QVERIFY(!poll.isActive());
        gate.gate.restore();
        QCOMPARE(reads, held + 1);
    }

    void failedReadWaitsForTheEngine_data() {
        QTest::addColumn<int>("retryMs");
        QTest::newRow("read again only on the answer") << 0;
        QTest::newRow("trying again") << 20;
    }
    void failedReadWaitsForTheEngine() {
        QFETCH(int, retryMs);
        test::ScriptedGate gate;
        EngineClient::TestOptions options;
        options.port = 1;
        auto client = EngineClient::forTests(options);
        EngineReach& reach = EngineReach::of(*client);
        int reads = 0;
        ReadAgain again(
            *client, [&reads] { ++reads; }, nullptr, retryMs);

        // Known down: nothing ticks, however long it stays down.
        reach.setDown(true);
        again.failed();
        QVERIFY(again.pending());
        QVERIFY(!again.retrying());
        QTest::qWait(100);
        QCOMPARE(reads, 0);

        // The engine answers: one read at once.
        reach.setDown(false);
        QCOMPARE(reads, 1);
        // That read failed too: it is tried after the period while the engine answers, if at all.
        again.failed();
        QCOMPARE(again.retrying(), retryMs > 0);
        if (retryMs > 0) {
            QTRY_COMPARE(reads, 2);
            again.failed();
            reach.setDown(true);
            QVERIFY(!again.retrying());
        } else {
            QTest::qWait(100);
            QCOMPARE(reads, 1);
            reach.setDown(true);
        }
        const int down = reads;
        reach.setDown(false);
        QCOMPARE(reads, down + 1);

        // A read that worked needs nothing more.
        again.succeeded();
        reach.setDown(true);
        reach.setDown(false);
        QCOMPARE(reads, down + 1);
        QVERIFY(!again.pending());
    }
};

TALVIX_TEST_MAIN(EnginePollTest)
#include "engine_poll_test.moc"
