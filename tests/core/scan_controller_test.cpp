/*
 * Drives ScanController through its whole life: start or take over a scan, poll it, stop it, clear
 * it, and lose it when the engine forgets it. Some tests use a demo engine process whose clock
 * they move themselves; the others use a fake server that answers from a script kept by request
 * line. Most tests step the polls by hand and only check whether the timer is on. Where the order
 * of answers matters, the fake server holds a request open until the test releases it, so a late
 * answer can meet a controller that has moved on. The controller is watched through its record,
 * its error sentence and the number of changed signals.
 */
#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace talvix;
using namespace talvix::test;

namespace {

// Shown when a poll gets 404 for the followed scan. The engine's own 404 text is not shown, and
// the tests script different texts to prove it.
const QString kRestarted =
    QStringLiteral("The scan stopped because the Talvix engine restarted. Start it again to finish.");

// The file count serves as a mark: an answer with another number, such as 500 or 77, shows that
// the record really came from that answer.
QJsonObject scanJson(const QString& id, const QString& status = QStringLiteral("running"),
                     qint64 files = 10) {
    return {{"id", id},           {"kind", "quick"},
            {"status", status},   {"files_scanned", files},
            {"threats_found", 0}, {"started_at", "2024-05-01T10:00:00Z"}};
}

FakeAnswer scanAnswer(const QString& id, const QString& status = QStringLiteral("running"),
                      qint64 files = 10) {
    return FakeAnswer::json(scanJson(id, status, files));
}

// The detail comes back in the controller's sentence with the status behind it: "Busy" with 503 is
// shown as "Busy (503)".
FakeAnswer scanControllerRefusal(int status, const QString& detail) {
    return FakeAnswer::json(QJsonObject{{"detail", detail}}, status);
}

// The sentence shown, readable in a failed comparison.
QString shown(const ScanController& scans) {
    return scans.error().value_or(QStringLiteral("(none)"));
}

std::unique_ptr<EngineClient> scanControllerClientFor(quint16 port) {
    EngineClient::TestOptions options;
    options.port = port;
    return EngineClient::forTests(options);
}

} // namespace

class ScanControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeEngineServer> m_server;
    std::unique_ptr<EngineClient> m_client;
    // Declared after the client it refers to and therefore destroyed before it, even when a failed
    // init leaves the test early.
    std::unique_ptr<ScanController> m_scans;
    // Answers by request line ("GET /scans/a"), used front to back; the last one stays.
    QHash<QByteArray, QList<FakeAnswer>> m_script;

    // Replaces whatever was scripted for this line. It may be called in the middle of a test,
    // since the server looks the line up anew for each request.
    void script(const QByteArray& line, const QList<FakeAnswer>& answers) { m_script[line] = answers; }

    // How many requests with this line the fake engine received.
    int sent(const QByteArray& line) const {
        int count = 0;
        for (const RecordedRequest& request : m_server->requests()) {
            // The comparison binds more loosely than + and tighter than +=, so this adds 1 for a
            // matching request and 0 for another.
            count += request.method + ' ' + request.target == line;
        }
        return count;
    }

    // Starts following the running scan `id`.
    [[nodiscard]] bool follow(const QString& id = QStringLiteral("a")) {
        // Returns bool because QVERIFY can only leave a void function; callers wrap the helper in
        // QVERIFY so that a failed setup ends the test.
        script("POST /scans", {scanAnswer(id)});
        awaitTask(m_scans->start(QStringLiteral("quick")));
        // Three things make up following: the record says the scan runs, it is the expected scan,
        // and the poll timer is on.
        return m_scans->running() && m_scans->record()->id == id && m_scans->pollingForTests();
    }

    // Follows scan `id` and lets a poll see it completed.
    [[nodiscard]] bool followToTheEnd(const QString& id = QStringLiteral("a")) {
        if (!follow(id)) {
            return false;
        }
        // The completed answer stays in the script afterwards, so a later request for this scan
        // still finds it ended. The "cleared" row of adopt depends on that.
        script("GET /scans/" + id.toUtf8(), {scanAnswer(id, QStringLiteral("completed"))});
        awaitTask(m_scans->pollForTests());
        // A finished scan keeps its record for display, but its timer must be off.
        return m_scans->record() && !m_scans->running() && !m_scans->pollingForTests();
    }

private slots:
    void init() {
        // The home and its token file are in place before the client is made.
        m_home = std::make_unique<TestHome>();
        QFile token(m_home->file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("secret");
        token.close();
        m_script.clear();
        m_server = std::make_unique<FakeEngineServer>();
        m_server->setHandler([this](const RecordedRequest& request) {
            const auto it = m_script.find(request.method + ' ' + request.target);
            // A request that no test planned gets an error at once and does not hang, so it shows
            // up as a wrong sentence or count.
            if (it == m_script.end() || it->isEmpty()) {
                return scanControllerRefusal(500, QStringLiteral("Not scripted"));
            }
            // Answers are used up until one is left, which then repeats: a script of X, Y gives X,
            // Y, Y and so on.
            return it->size() > 1 ? it->takeFirst() : it->first();
        });
        QVERIFY(m_server->listen());
        m_client = scanControllerClientFor(m_server->port());
        m_scans = std::make_unique<ScanController>(*m_client);
        // Tests step the polls themselves; the timer is only watched.
        m_scans->setPollIntervalForTests(60000);
    }
    void cleanup() {
        // Taken down in the reverse order of init, so the controller goes before the client it
        // uses and the server outlives both.
        m_scans.reset();
        m_client.reset();
        m_server.reset();
        m_home.reset();
    }

    // --- Against the demo engine ---

    void scanIsFollowedUntilItEnds() {
        DemoEngineProcess engine(0, 7);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = scanControllerClientFor(engine.port());
        ScanController scans(*client);
        // A short interval, because here the timer itself is under test. The engine's clock stands
        // still meanwhile, so the scan cannot end before the test moves it.
        scans.setPollIntervalForTests(20);
        QSignalSpy changed(&scans, &ScanController::changed);

        awaitTask(scans.start(QStringLiteral("quick")));
        // A successful start signals once. At least three signals therefore mean that two or more
        // came from the timer's polls.
        QCOMPARE(changed.size(), 1);
        QVERIFY(scans.running());
        QCOMPARE(scans.record()->kind, QStringLiteral("quick"));
        // The timer polls by itself while the scan runs.
        QTRY_VERIFY(changed.size() >= 3);
        QVERIFY(scans.running());

        // The scan ends between two polls: the next one stores the final record and stops.
        QVERIFY(engine.advance(3600));
        QTRY_VERIFY(!scans.running());
        QCOMPARE(scans.record()->status, QStringLiteral("completed"));
        // The -1 makes a missing percentage fail the comparison, since a finished scan must report
        // 100.
        QCOMPARE(scans.record()->percent.value_or(-1), qint64(100));
        QVERIFY(scans.record()->threatsFound >= 1); // the demo computer's test file
        QVERIFY(!scans.pollingForTests());
        QVERIFY(!scans.error());
    }

    void scanStartedElsewhereIsTakenOverAndStopped() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = scanControllerClientFor(engine.port());
        ScanController scans(*client);
        scans.setPollIntervalForTests(60000);

        // Posted straight to the engine, so the controller knows nothing of this scan until adopt
        // is given the ids from the status.
        const QString id =
            engine.post("/scans", QJsonObject{{"kind", "full"}}).object().value("id").toString();
        QVERIFY(!id.isEmpty());
        const EngineStatus status = awaitTask(client->status());
        QCOMPARE(status.runningScans, QStringList{id});
        awaitTask(scans.adopt(status.runningScans));
        QVERIFY(scans.running());
        QCOMPARE(scans.record()->id, id);

        // The answer to a stop means that the engine has accepted it, not that the scan has ended.
        // The record therefore stays running, with the cancelling mark on, until a poll brings the
        // final status.
        awaitTask(scans.cancel());
        QVERIFY(scans.cancelling());
        QVERIFY(scans.running()); // until a poll sees the job end
        awaitTask(scans.pollForTests());
        QCOMPARE(scans.record()->status, QStringLiteral("cancelled"));
        QVERIFY(!scans.cancelling());
        QVERIFY(!scans.pollingForTests());
        QVERIFY(!scans.error());
    }

    // The demo engine with a clock that moves only when the test says: a scan followed with
    // 1 s polls, failed polls ridden out and then shown, one stop request, clear, the engine's
    // own scan taken over, and a restarted engine that no longer knows the scan.
    void followingWithTheDemoEngine() {
        // Kept outside the engine object because two processes use it one after the other: the
        // first engine and the restarted one.
        TestHome home;
        DemoEngineProcess::Options options;
        options.speed = 0;
        options.seed = 5;
        options.home = home.path();
        auto engine = std::make_unique<DemoEngineProcess>(options);
        QVERIFY2(engine->started(), qPrintable(engine->error()));
        const quint16 port = engine->port();
        auto client = scanControllerClientFor(port);
        ScanController scans(*client);
        const auto poll = [&] { awaitTask(scans.pollForTests()); };
        // Makes the next count requests for this scan fail with 503; the engine answers normally
        // again once they are used up.
        const auto failNext = [&](const QString& id, int count) {
            return engine->fault(
                QJsonObject{{"path", "/scans/" + id}, {"mode", "error"}, {"status", 503}, {"count", count}});
        };
        const QString failed = QStringLiteral("The demo engine was told to fail this request. (503)");

        awaitTask(scans.start(QStringLiteral("quick")));
        QVERIFY(scans.running());
        QCOMPARE(scans.pollIntervalForTests(), 1000);
        // Copied because the record is later cleared, and the scheduled scan must be shown to have
        // another id.
        const QString id = scans.record()->id;
        QVERIFY(!scans.record()->percent); // still estimating

        // Four failed polls, then a good one: nothing is ever shown.
        QVERIFY(failNext(id, 4));
        for (int i = 1; i <= 4; ++i) {
            poll();
            QCOMPARE(scans.failures(), i);
            QVERIFY(!scans.error());
        }
        QVERIFY(engine->advance(60));
        // One good poll sets the count back to 0. The four failures before it therefore do not add
        // to the next five, which have to reach the limit by themselves.
        poll();
        QCOMPARE(scans.failures(), 0);
        QVERIFY(scans.record()->percent.value_or(0) > 0);

        // The fifth failure in a row shows its sentence, the next good poll takes it away.
        QVERIFY(failNext(id, 5));
        for (int i = 1; i <= 5; ++i) {
            poll();
        }
        QCOMPARE(shown(scans), failed);
        // The five planned faults are used up, so this sixth poll succeeds.
        poll();
        QVERIFY(!scans.error());
        QVERIFY(scans.running());

        // One stop, however often it is asked for; the poll sees the job end.
        awaitTask(scans.cancel());
        // The second call arrives while the cancelling mark is on and has nothing more to do.
        awaitTask(scans.cancel());
        QVERIFY(scans.cancelling());
        poll();
        QCOMPARE(scans.record()->status, QStringLiteral("cancelled"));
        QVERIFY(!scans.cancelling());
        QVERIFY(!scans.pollingForTests());
        // Allowed now because the scan has ended. It also empties the controller, so that adopt
        // below can take over another scan.
        scans.clear();
        QVERIFY(!scans.record());

        // The engine's daily smart scan is due five minutes after it started.
        QVERIFY(engine->advance(5 * 60));
        const EngineStatus status = awaitTask(client->status());
        QCOMPARE(status.runningScans.size(), 1);
        awaitTask(scans.adopt(status.runningScans));
        QVERIFY(scans.running());
        const QString scheduled = scans.record()->id;
        QCOMPARE(scheduled, status.runningScans.first());
        QVERIFY(scheduled != id);

        // The engine starts afresh and knows nothing of that scan.
        QVERIFY(engine->stop());
        engine.reset();
        options.port = port;
        engine = std::make_unique<DemoEngineProcess>(options);
        QVERIFY2(engine->started(), qPrintable(engine->error()));
        // A poll that merely fails keeps the record, so the loop tries again, and it ends as soon
        // as the scan is dropped. Three tries stay below the five failures that would show a
        // poll's own sentence, so the sentence checked below can only come from the lost scan.
        for (int i = 0; i < 3 && scans.record(); ++i) {
            poll(); // the first answer may be the refused old key
        }
        QVERIFY(!scans.record());
        QCOMPARE(shown(scans), kRestarted);
        QVERIFY(!scans.pollingForTests());
    }

    // --- Against the scripted engine ---

    void startSendsKindAndPaths() {
        script("POST /scans", {scanAnswer("a")});
        awaitTask(m_scans->start(QStringLiteral("custom"), {QStringLiteral("C:\\Users\\ana\\Downloads")}));
        QCOMPARE(sent("POST /scans"), 1);
        // The body is compared as a whole, so a missing key and an extra one both fail.
        const QJsonObject body{{"kind", "custom"}, {"paths", QJsonArray{"C:\\Users\\ana\\Downloads"}}};
        QCOMPARE(m_server->requests().last().json().toObject(), body);
        QVERIFY(m_scans->running());
        QCOMPARE(m_scans->failures(), 0);
    }

    void failedStartShowsTheSentenceAndFollowsNothing() {
        QSignalSpy changed(m_scans.get(), &ScanController::changed);
        script("POST /scans",
               {scanControllerRefusal(422, QStringLiteral("Choose a folder or file to scan."))});
        awaitTask(m_scans->start(QStringLiteral("custom")));
        // The failed start signals once, for its sentence, and leaves no half-made record or
        // running timer behind.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(shown(*m_scans), QStringLiteral("Choose a folder or file to scan. (422)"));
        QVERIFY(!m_scans->record());
        QVERIFY(!m_scans->running());
        QVERIFY(!m_scans->pollingForTests());

        // The next start clears the sentence.
        QVERIFY(follow());
        QVERIFY(!m_scans->error());
    }

    void failedStartKeepsTheScanOnShow() {
        QVERIFY(followToTheEnd("a"));
        // A closed connection has no HTTP status, so the sentence is a fixed one without a number
        // in brackets.
        script("POST /scans", {FakeAnswer::closeAfterRequest()});
        awaitTask(m_scans->start(QStringLiteral("full")));
        QCOMPARE(shown(*m_scans), QStringLiteral("The Talvix engine is not running."));
        // A start that fails must not take away the result the user is still looking at. The
        // record is replaced only once the engine has answered with a new scan.
        QCOMPARE(m_scans->record()->id, QStringLiteral("a"));
        QVERIFY(!m_scans->starting());
        QVERIFY(!m_scans->pollingForTests());
    }

    // Two quick presses used to make two jobs in the engine, one of which nobody followed.
    void startWhileAStartIsOnItsWayOrAScanRuns() {
        script("POST /scans", {FakeAnswer::noAnswer()});
        QSignalSpy changed(m_scans.get(), &ScanController::changed);
        // The task is kept and not awaited, so the start stays under way while the test makes its
        // second attempt.
        QCoro::Task<> first = m_scans->start(QStringLiteral("quick"));
        // Waits until the request has reached the server; before that there would be no open
        // request to answer further down.
        QTRY_COMPARE(sent("POST /scans"), 1);
        QVERIFY(m_scans->starting());
        awaitTask(m_scans->start(QStringLiteral("full")));
        // The second start returns without a request or a signal, although the first has not been
        // answered.
        QCOMPARE(changed.size(), 0);
        // The result is the number of held requests released. Exactly 1 proves that the second
        // start sent none.
        QCOMPARE(m_server->answerHeld(scanAnswer("a")), 1);
        awaitTask(std::move(first));
        QVERIFY(!m_scans->starting());
        QCOMPARE(m_scans->record()->id, QStringLiteral("a"));

        // While the job runs a start changes nothing, not even the sentence.
        script("POST /scans/a/cancel", {scanControllerRefusal(500, QStringLiteral("Stuck"))});
        // The refused stop puts up a sentence on purpose, so that the next start has something it
        // could wrongly remove.
        awaitTask(m_scans->cancel());
        changed.clear();
        awaitTask(m_scans->start(QStringLiteral("full")));
        QCOMPARE(sent("POST /scans"), 1);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(shown(*m_scans), QStringLiteral("Stuck (500)"));
        QCOMPARE(m_scans->record()->id, QStringLiteral("a"));

        // Once it has ended, a new start goes through.
        script("GET /scans/a", {scanAnswer("a", QStringLiteral("completed"))});
        awaitTask(m_scans->pollForTests());
        script("POST /scans", {scanAnswer("b")});
        awaitTask(m_scans->start(QStringLiteral("full")));
        QCOMPARE(sent("POST /scans"), 2);
        QCOMPARE(m_scans->record()->id, QStringLiteral("b"));
        // The start that went through has also removed the "Stuck" sentence, which the ignored one
        // had left alone.
        QVERIFY(!m_scans->error());
    }

    void pollFailures_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("closed"); // the connection closes, else the engine answers 503
        QTest::addRow("1 failure") << 1 << false;
        // Four and five lie on the two sides of the limit; seven checks that the sentence keeps up
        // with later failures.
        QTest::addRow("4 failures") << 4 << false;
        QTest::addRow("5 failures") << 5 << false;
        QTest::addRow("7 failures") << 7 << false;
        QTest::addRow("4 closed connections") << 4 << true;
        QTest::addRow("5 closed connections") << 5 << true;
    }
    // Up to four failed polls in a row are silent; from the fifth on the latest sentence shows,
    // and the next good poll removes it.
    void pollFailures() {
        QFETCH(int, failures);
        QFETCH(bool, closed);
        QVERIFY(follow());
        // One entry is one request, not one poll. Five closed connections therefore need ten
        // entries before the good answer, while five 503 answers need five.
        QList<FakeAnswer> answers;
        for (int i = 1; i <= failures; ++i) {
            if (closed) {
                // A GET whose connection fails is sent twice.
                answers << FakeAnswer::closeAfterRequest() << FakeAnswer::closeAfterRequest();
            } else {
                answers << scanControllerRefusal(503, QStringLiteral("Busy %1").arg(i));
            }
        }
        // Differs from the 10 files of the first answer, so the last check shows that this record
        // was stored after the failures.
        answers << scanAnswer("a", QStringLiteral("running"), 500);
        script("GET /scans/a", answers);

        QSignalSpy changed(m_scans.get(), &ScanController::changed);
        for (int i = 1; i <= failures; ++i) {
            awaitTask(m_scans->pollForTests());
            QCOMPARE(m_scans->failures(), i);
            // Silent failures signal as well: each poll gives one signal, even while no sentence
            // is shown.
            QCOMPARE(changed.size(), i);
            if (i < 5) {
                QVERIFY(!m_scans->error());
            } else {
                // The sentence is the newest one: with seven failures it reads "Busy 5", then
                // "Busy 6", then "Busy 7".
                QCOMPARE(shown(*m_scans), closed ? QStringLiteral("The Talvix engine is not running.")
                                                 : QStringLiteral("Busy %1 (503)").arg(i));
            }
            // No number of failures tried here ends the following. A scan may well go on in an
            // engine that is slow to answer, so the timer has to stay on.
            QVERIFY(m_scans->running());
            QVERIFY(m_scans->pollingForTests());
        }
        awaitTask(m_scans->pollForTests());
        QVERIFY(!m_scans->error());
        QCOMPARE(m_scans->failures(), 0);
        QCOMPARE(m_scans->record()->filesScanned, qint64(500));
    }

    void engineThatForgotTheScanDropsIt() {
        QVERIFY(follow());
        script("POST /scans/a/cancel", {FakeAnswer::json(QJsonObject{})});
        // The stop is accepted first so that the cancelling mark is on; losing the scan must take
        // it off too, or it would stick to the next one.
        awaitTask(m_scans->cancel());
        QVERIFY(m_scans->cancelling());
        script("GET /scans/a", {scanControllerRefusal(
                                   404, QStringLiteral("The Talvix engine has no scan with the id \"a\"."))});
        QSignalSpy changed(m_scans.get(), &ScanController::changed);

        awaitTask(m_scans->pollForTests());
        // Record, mark and sentence change together under one signal, so a listener sees no state
        // in between.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!m_scans->record());
        QCOMPARE(shown(*m_scans), kRestarted);
        QVERIFY(!m_scans->cancelling());
        QVERIFY(!m_scans->running());
        QVERIFY(!m_scans->pollingForTests());
        // Nothing is left to poll.
        awaitTask(m_scans->pollForTests());
        // Still 1 after two polls: without a record the second poll sends nothing.
        QCOMPARE(sent("GET /scans/a"), 1);
    }

    void cancelTwiceSendsOneStop() {
        QVERIFY(follow());
        script("POST /scans/a/cancel", {FakeAnswer::noAnswer()});
        QSignalSpy changed(m_scans.get(), &ScanController::changed);

        QCoro::Task<> first = m_scans->cancel();
        QTRY_COMPARE(sent("POST /scans/a/cancel"), 1);
        // The mark is set before the engine has answered, and this is what holds back the second
        // call.
        QVERIFY(m_scans->cancelling());
        awaitTask(m_scans->cancel()); // while the first is on its way
        QCOMPARE(m_server->answerHeld(FakeAnswer::json(QJsonObject{})), 1);
        awaitTask(std::move(first));
        awaitTask(m_scans->cancel()); // after it was answered, before the job ended
        QCOMPARE(sent("POST /scans/a/cancel"), 1);
        // The one signal belongs to setting the mark. Neither the engine's answer nor the two
        // ignored calls add another.
        QCOMPARE(changed.size(), 1);
        QVERIFY(m_scans->cancelling());

        script("GET /scans/a", {scanAnswer("a", QStringLiteral("cancelled"))});
        awaitTask(m_scans->pollForTests());
        QVERIFY(!m_scans->cancelling());
        QVERIFY(!m_scans->running());
        QVERIFY(!m_scans->pollingForTests());
    }

    void failedStopShowsTheSentenceAndCanBeTriedAgain() {
        QVERIFY(follow());
        script("POST /scans/a/cancel",
               {scanControllerRefusal(500, QStringLiteral("The scan could not be stopped."))});
        QSignalSpy changed(m_scans.get(), &ScanController::changed);
        awaitTask(m_scans->cancel());
        // One signal for the mark going on, one for it going off again together with the sentence.
        QCOMPARE(changed.size(), 2);
        QVERIFY(!m_scans->cancelling());
        QCOMPARE(shown(*m_scans), QStringLiteral("The scan could not be stopped. (500)"));

        // A good poll after fewer than five failures leaves that sentence alone.
        script("GET /scans/a", {scanAnswer("a")});
        awaitTask(m_scans->pollForTests());
        QCOMPARE(shown(*m_scans), QStringLiteral("The scan could not be stopped. (500)"));

        // Because the failure took the mark off, this call is not ignored and a second request
        // goes out.
        script("POST /scans/a/cancel", {FakeAnswer::json(QJsonObject{})});
        awaitTask(m_scans->cancel());
        QCOMPARE(sent("POST /scans/a/cancel"), 2);
        QVERIFY(m_scans->cancelling());
    }

    void stopFailingForAScanNoLongerFollowed_data() {
        QTest::addColumn<bool>("restarted"); // the engine forgot the scan, else it ended and a
                                             // new scan started
        QTest::addRow("engine restarted") << true;
        QTest::addRow("new scan started") << false;
    }
    // The failed stop was about the earlier scan: its sentence must not replace what shows now.
    void stopFailingForAScanNoLongerFollowed() {
        QFETCH(bool, restarted);
        QVERIFY(follow("a"));
        script("POST /scans/a/cancel", {FakeAnswer::noAnswer()});
        // This stop stays unanswered while the scan it was meant for goes away in one of two ways.
        QCoro::Task<> stopping = m_scans->cancel();
        QTRY_COMPARE(sent("POST /scans/a/cancel"), 1);
        if (restarted) {
            script("GET /scans/a", {scanControllerRefusal(404, QStringLiteral("No such scan"))});
            awaitTask(m_scans->pollForTests());
        } else {
            script("GET /scans/a", {scanAnswer("a", QStringLiteral("cancelled"))});
            awaitTask(m_scans->pollForTests());
            // The first scan has to be seen ending before another can be started; during a running
            // scan start would do nothing.
            QVERIFY(follow("b"));
        }
        // The refusal arrives last, when its scan is no longer the one on show. What was there
        // must remain: the restart sentence in one row, no sentence in the other.
        QCOMPARE(m_server->answerHeld(scanControllerRefusal(500, QStringLiteral("Stuck"))), 1);
        awaitTask(std::move(stopping));
        QCOMPARE(shown(*m_scans), restarted ? kRestarted : QStringLiteral("(none)"));
        QVERIFY(!m_scans->cancelling());
    }

    // A stop for a job that has ended would leave the stopping mark on for good.
    void cancelNeedsARunningScan() {
        QSignalSpy changed(m_scans.get(), &ScanController::changed);
        // Covers the empty controller, where there is no scan to stop. The second call below
        // covers a record that is there but has ended.
        awaitTask(m_scans->cancel());
        QVERIFY(followToTheEnd());
        // Drops the signals of the scan that was followed in between, so the count below belongs
        // to the second cancel alone.
        changed.clear();
        awaitTask(m_scans->cancel());
        QCOMPARE(sent("POST /scans/a/cancel"), 0);
        QVERIFY(!m_scans->cancelling());
        QCOMPARE(changed.size(), 0);
    }

    void clearForgetsOnlyAFinishedScan() {
        QVERIFY(follow());
        QSignalSpy changed(m_scans.get(), &ScanController::changed);
        // Has no effect on a running scan. Forgetting it would leave a job in the engine that
        // nobody follows.
        m_scans->clear();
        QCOMPARE(changed.size(), 0);
        QVERIFY(m_scans->running());

        QVERIFY(followToTheEnd());
        // The failed start leaves a finished record and a sentence side by side, so one clear has
        // both to remove and must do it with one signal.
        script("POST /scans", {scanControllerRefusal(503, QStringLiteral("Busy"))});
        awaitTask(m_scans->start(QStringLiteral("full")));
        QVERIFY(m_scans->error());
        QVERIFY(m_scans->record()); // the finished scan stays on show
        changed.clear();

        m_scans->clear();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!m_scans->record());
        QVERIFY(!m_scans->error());
    }

    void adopt_data() {
        QTest::addColumn<QString>("before"); // idle, following, finished, adopting
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("followed"); // after the adopt; empty: nothing
        QTest::addColumn<QString>("fetched");  // the one id fetched by this adopt; empty: none

        QTest::addRow("empty list") << "idle" << QStringList{} << ""
                                    << "";
        // Of several running scans the first is taken: b is fetched and followed, c is not asked
        // for.
        QTest::addRow("nothing followed") << "idle" << QStringList{"b", "c"} << "b"
                                          << "b";
        QTest::addRow("a scan followed") << "following" << QStringList{"b"} << "a"
                                         << "";
        QTest::addRow("a finished scan held") << "finished" << QStringList{"b"} << "b"
                                              << "b";
        QTest::addRow("an adopt waiting") << "adopting" << QStringList{"c"} << ""
                                          << "";
        // A status a few seconds old may still name a scan that has ended since.
        QTest::addRow("a scan that has ended") << "idle" << QStringList{"f"} << ""
                                               << "f";
        QTest::addRow("after New scan, the ended scan") << "cleared" << QStringList{"a"} << ""
                                                        << "a";
    }
    void adopt() {
        QFETCH(QString, before);
        QFETCH(QStringList, ids);
        QFETCH(QString, followed);
        QFETCH(QString, fetched);
        // The scripts cover the ids that the rows offer. Scans b and c still run, while f has
        // ended by the time it is fetched.
        script("GET /scans/b", {scanAnswer("b")});
        script("GET /scans/c", {scanAnswer("c")});
        script("GET /scans/f", {scanAnswer("f", QStringLiteral("completed"))});
        // Holds the earlier adopt in the one row that has one; it must outlive the branch below so
        // that it can be finished at the end.
        std::optional<QCoro::Task<>> waiting;
        if (before == "following") {
            QVERIFY(follow("a"));
        } else if (before == "finished") {
            QVERIFY(followToTheEnd("a"));
        } else if (before == "cleared") {
            QVERIFY(followToTheEnd("a"));
            m_scans->clear();
        } else if (before == "adopting") {
            script("GET /scans/w", {FakeAnswer::noAnswer()});
            waiting = m_scans->adopt({QStringLiteral("w")});
            QTRY_COMPARE(sent("GET /scans/w"), 1);
        }
        // Counted after the setup of the row, so the difference is what this one adopt sends.
        const qsizetype requests = m_server->requests().size();
        QSignalSpy changed(m_scans.get(), &ScanController::changed);

        awaitTask(m_scans->adopt(ids));
        if (fetched.isEmpty()) {
            QCOMPARE(m_server->requests().size(), requests);
        } else {
            // An adopt fetches the scan before it follows it, because an id in a status does not
            // prove that the scan still runs. For f and for the cleared a this request is sent,
            // yet nothing is followed.
            QCOMPARE(m_server->requests().size(), requests + 1);
            QCOMPARE(m_server->requests().last().target, "/scans/" + fetched.toUtf8());
        }
        QCOMPARE(m_scans->record() ? m_scans->record()->id : QString(), followed);
        // A signal is expected only when a new scan was taken over. In the "following" row a scan
        // is followed afterwards too, but it is the old one, so the count is 0.
        QCOMPARE(changed.size(), before != "following" && !followed.isEmpty() ? 1 : 0);
        if (!followed.isEmpty()) {
            QVERIFY(m_scans->running());
            QVERIFY(m_scans->pollingForTests());
        } else if (before != "following") {
            QVERIFY(!m_scans->pollingForTests());
        }
        if (waiting) {
            // The waiting adopt still ends well.
            QCOMPARE(m_server->answerHeld(scanAnswer("w")), 1);
            awaitTask(std::move(*waiting));
            QCOMPARE(m_scans->record()->id, QStringLiteral("w"));
        }
    }

    void failedAdoptIsSilentAndTriedAgain() {
        script("POST /scans", {scanControllerRefusal(503, QStringLiteral("Busy"))});
        // Puts up a sentence beforehand, which shows that neither the failed nor the successful
        // adopt below touches it.
        awaitTask(m_scans->start(QStringLiteral("quick")));
        QSignalSpy changed(m_scans.get(), &ScanController::changed);

        // The first fetch fails and the second succeeds, so the failed attempt must not block the
        // next one.
        script("GET /scans/b", {scanControllerRefusal(500, QStringLiteral("Broken")), scanAnswer("b")});
        awaitTask(m_scans->adopt({QStringLiteral("b")}));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!m_scans->record());
        QCOMPARE(shown(*m_scans), QStringLiteral("Busy (503)"));

        awaitTask(m_scans->adopt({QStringLiteral("b")}));
        QCOMPARE(sent("GET /scans/b"), 2);
        QCOMPARE(m_scans->record()->id, QStringLiteral("b"));
        // Taking over a scan leaves the sentence to start, clear and the polls.
        QCOMPARE(shown(*m_scans), QStringLiteral("Busy (503)"));
    }

    void pollAnswerAboutAnEarlierScan_data() {
        QTest::addColumn<FakeAnswer>("late");
        QTest::addRow("still running") << scanAnswer("a");
        QTest::addRow("finished") << scanAnswer("a", QStringLiteral("completed"));
        QTest::addRow("unknown") << scanControllerRefusal(404, QStringLiteral("No such scan"));
    }
    // A scan taken over while the user's start was on its way gives way to the user's scan
    // when that answer comes; a poll of the taken-over scan still under way then must not bring
    // it back or drop the new one.
    void pollAnswerAboutAnEarlierScan() {
        QFETCH(FakeAnswer, late);
        // Sets up three overlapping requests: the start is held, scan a is taken over meanwhile,
        // and a poll of a is then held as well. The start's answer is released before the poll's.
        script("POST /scans", {FakeAnswer::noAnswer()});
        QCoro::Task<> starting = m_scans->start(QStringLiteral("quick"));
        QTRY_COMPARE(sent("POST /scans"), 1);
        script("GET /scans/a", {scanAnswer("a")});
        awaitTask(m_scans->adopt({QStringLiteral("a")}));
        QCOMPARE(m_scans->record()->id, QStringLiteral("a"));
        script("GET /scans/a", {FakeAnswer::noAnswer()});
        QCoro::Task<> poll = m_scans->pollForTests();
        // Two, because the adopt has already fetched this scan once; the second request is the
        // held poll.
        QTRY_COMPARE(sent("GET /scans/a"), 2);

        // Releases the start alone, which was sent before the poll. Answering both at once would
        // not give the order this test is about.
        QVERIFY(m_server->answerOldestHeld(scanAnswer("b")));
        awaitTask(std::move(starting));
        QCOMPARE(m_scans->record()->id, QStringLiteral("b"));
        QCOMPARE(m_server->answerHeld(late), 1);
        awaitTask(std::move(poll));
        // Each late answer could do its own harm: "running" would bring a back, "completed" would
        // stop the timer, and 404 would drop the record and show the restart sentence. None may
        // touch b.
        QCOMPARE(m_scans->record()->id, QStringLiteral("b"));
        QVERIFY(m_scans->running());
        QVERIFY(m_scans->pollingForTests());
        QVERIFY(!m_scans->error());

        // And the new scan is polled from then on.
        script("GET /scans/b", {scanAnswer("b", QStringLiteral("running"), 77)});
        awaitTask(m_scans->pollForTests());
        QCOMPARE(m_scans->record()->filesScanned, qint64(77));
    }

    void adoptAnswerAfterAStartIsDropped() {
        script("GET /scans/s", {FakeAnswer::noAnswer()});
        QCoro::Task<> adopting = m_scans->adopt({QStringLiteral("s")});
        QTRY_COMPARE(sent("GET /scans/s"), 1);
        // The start goes through although an adopt is waiting, so the user's own scan does not
        // depend on a slow takeover.
        QVERIFY(follow("a"));
        QCOMPARE(m_server->answerHeld(scanAnswer("s")), 1);
        awaitTask(std::move(adopting));
        // The adopt has to look again once its answer is there: scan s still runs, but a scan is
        // followed by now.
        QCOMPARE(m_scans->record()->id, QStringLiteral("a"));
    }

    void controllerGoneWhileWaiting_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("destroyed"); // else disposed
        // Four operations, each with the controller destroyed and with it merely disposed, make
        // eight rows.
        for (const char* operation : {"poll", "cancel", "adopt", "start"}) {
            QTest::addRow("%s, destroyed", operation) << operation << true;
            QTest::addRow("%s, disposed", operation) << operation << false;
        }
    }
    // Answers that come after the controller has gone change nothing and touch nothing.
    void controllerGoneWhileWaiting() {
        QFETCH(QString, operation);
        QFETCH(bool, destroyed);
        QByteArray line;
        // Begins empty and is filled by one of the branches, since the operation depends on the
        // row.
        QCoro::Task<> task;
        if (operation == "adopt") {
            line = "GET /scans/b";
            script(line, {FakeAnswer::noAnswer()});
            task = m_scans->adopt({QStringLiteral("b")});
        } else if (operation == "start") {
            line = "POST /scans";
            script(line, {FakeAnswer::noAnswer()});
            task = m_scans->start(QStringLiteral("quick"));
        } else {
            // Poll and cancel need a running scan to act on; without one they would send nothing
            // and there would be no answer to wait for.
            QVERIFY(follow("a"));
            line = operation == "poll" ? "GET /scans/a" : "POST /scans/a/cancel";
            script(line, {FakeAnswer::noAnswer()});
            task = operation == "poll" ? m_scans->pollForTests() : m_scans->cancel();
        }
        // The request must be out before the controller goes, or no operation would be waiting on
        // it.
        QTRY_COMPARE(sent(line), 1);
        // True in the cancel row and false in the others. A disposed controller has to keep the
        // value it had.
        const bool cancelling = m_scans->cancelling();
        QSignalSpy changed(m_scans.get(), &ScanController::changed);
        if (destroyed) {
            // The client and the server live on, so the answer still arrives and the waiting
            // coroutine wakes up after its controller is gone.
            m_scans.reset();
        } else {
            m_scans->dispose();
            QVERIFY(!m_scans->pollingForTests());
        }

        // Answers that would each change something: a new record, a failed stop.
        const FakeAnswer late = operation == "cancel"
                                    ? scanControllerRefusal(500, QStringLiteral("Stuck"))
                                    : scanAnswer(operation == "adopt" ? "b" : "c", "completed");
        // The answers name a finished scan other than a, or a failed stop, so that storing one
        // would show in the record, the mark or the sentence.
        QCOMPARE(m_server->answerHeld(late), 1);
        // The task must still come to its end, since a caller may be waiting for it.
        awaitTask(std::move(task));
        if (!destroyed) {
            QCOMPARE(changed.size(), 0);
            QVERIFY(!m_scans->error());
            QCOMPARE(m_scans->cancelling(), cancelling);
            // For poll and cancel the scan followed before remains on show; for adopt and start
            // there was none, and the late answer must not supply one.
            QCOMPARE(m_scans->record() ? m_scans->record()->id : QString(),
                     operation == "adopt" || operation == "start" ? QString() : QStringLiteral("a"));
            QVERIFY(!m_scans->pollingForTests());
        }
    }
};

TALVIX_TEST_GUILESS_MAIN(ScanControllerTest)
#include "scan_controller_test.moc"
