/*
 * Drives the status controller against a demo engine process, a fake server that can hold its
 * answers back, and a script that counts engine starts. A test makes a client for a port, builds
 * the controller on it, awaits refresh, boot or lookForLife, and then compares status, error,
 * state and the number of changed signals. The current time comes from m_now, which tests move by
 * hand, so the 30 s limit between starts passes without waiting. The client is declared before the
 * controller and so outlives it.
 */
#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_reach.h"
#include "core/engine/status_controller.h"
#include "core/now.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <qcoro/qcorotask.h>

using namespace talvix;
using namespace std::chrono_literals;

namespace {

// Listening without a port number lets the system pick a free one. The socket closes when probe
// goes out of scope, which leaves the port open for the engine to take.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A program folder whose engine/talvixw starts the demo engine on the test's port and counts
// every start in a file beside it.
class EngineFolder {
public:
    explicit EngineFolder(quint16 port) {
        QDir(m_dir.path()).mkpath("engine");
        m_starts = m_dir.filePath("starts");
        QFile script(m_dir.filePath("engine/talvixw"));
        script.open(QIODevice::WriteOnly);
        // The line is added before the engine runs, so a start counts even if the engine then
        // fails. exec puts the engine in the shell's place, so the started process is the engine
        // itself. "$@" passes the client's own arguments on, followed by the test's port.
        script.write(QStringLiteral("#!/bin/sh\necho started >> '%1'\nexec '%2' \"$@\" --port %3 --speed 0\n")
                         .arg(m_starts, QStringLiteral(TALVIX_TEST_ENGINE))
                         .arg(port)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return m_dir.path(); }
    // One line is one start. Before the first start there is no file, which counts as 0.
    int starts() const {
        QFile file(m_starts);
        if (!file.open(QIODevice::ReadOnly)) {
            return 0;
        }
        return file.readAll().count('\n');
    }

private:
    QTemporaryDir m_dir;
    QString m_starts;
};

// Reads the process number from the pid file in the current home folder. A missing file or text
// that is not a number gives 0, which signalEngine ignores.
qint64 enginePid() {
    QFile file(QDir(qEnvironmentVariable("TALVIX_HOME")).filePath("agent.pid"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return file.readAll().trimmed().toLongLong();
}

void signalEngine(int signal) {
    // The bound matters: kill with 0 signals the test's own process group, with -1 all processes
    // it may reach, and 1 is the system's first process.
    if (const qint64 pid = enginePid(); pid > 1) {
        ::kill(pid_t(pid), signal);
    }
}

std::unique_ptr<EngineClient> clientFor(quint16 port, const QString& programDir = {},
                                        bool shortLimits = false) {
    EngineClient::TestOptions options;
    options.port = port;
    options.programDir = programDir;
    // Limits are capped, not replaced: 2 s becomes 150 ms, while 100 ms would stay as it is.
    // Eighteen probes that time out then take about 2.7 s instead of 36 s.
    if (shortLimits) {
        // The health probe's 2 s limit made short so 18 watchdog ticks take moments.
        options.adjustLimit = [](std::chrono::milliseconds limit) {
            return std::min(limit, std::chrono::milliseconds(150));
        };
    }
    return EngineClient::forTests(options);
}

// Runs the event loop until the task ends and gives false after 30 s, so a task that hangs fails
// its test instead of blocking the whole run.
bool waitFor(QCoro::Task<> task) {
    bool done = false;
    // The task and the flag are parameters and not captures: a coroutine keeps its parameters in
    // its own frame, while this lambda object is gone after the statement.
    auto wrapped = [](QCoro::Task<> t, bool& flag) -> QCoro::Task<> {
        co_await std::move(t);
        flag = true;
    }(std::move(task), done);
    return QTest::qWaitFor([&] { return done; }, 30000);
}

// Counts the watchdog's records by their exact text, so a change to that message has to be made
// here too. No log file means no records.
int engineRecords() {
    QFile log(QDir(qEnvironmentVariable("TALVIX_HOME")).filePath("app-errors.log"));
    if (!log.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return log.readAll().count(" engine: Stopped answering for 90 s: ended and started again");
}

} // namespace

class StatusControllerTest : public QObject {
    Q_OBJECT
    QDateTime m_now;

private slots:
    void init() {
        // The clock stands still from here on and moves when a test adds seconds to m_now.
        m_now = QDateTime::currentDateTime();
        setNowForTests([this] { return m_now; });
        CrashLog::resetForTests();
    }
    // The clock function reads a member of this object, so it is taken out after each test.
    void cleanup() { setNowForTests({}); }

    void identicalDocumentsNotifyOnce() {
        test::DemoEngineProcess engine(0);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = clientFor(engine.port());
        StatusController controller(*client);
        // Before any read has ended the state is checking, neither on nor off.
        QCOMPARE(controller.state().value(), ProtectionState::checking);
        QSignalSpy changed(&controller, &StatusController::changed);

        QVERIFY(waitFor(controller.refresh()));
        QVERIFY(waitFor(controller.refresh()));
        // The first read turns no status into a status and notifies; the second brings the same
        // document and stays silent.
        QCOMPARE(changed.size(), 1);
        QVERIFY(controller.status().has_value());
        QVERIFY(!controller.error().has_value());
    }

    void failureThenIdenticalDocumentNotifies() {
        test::DemoEngineProcess engine(0);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = clientFor(engine.port());
        StatusController controller(*client);
        QSignalSpy changed(&controller, &StatusController::changed);

        QVERIFY(waitFor(controller.refresh()));
        // A count of 1 spoils one request, so the read after the next is answered properly again.
        QVERIFY(engine.fault({{"path", "/status"}, {"mode", "error"}, {"status", 500}, {"count", 1}}));
        QVERIFY(waitFor(controller.refresh()));
        // A failed read drops the earlier status instead of showing it as if it still held.
        QVERIFY(!controller.status().has_value());
        QVERIFY(controller.error().has_value());
        QCOMPARE(controller.state().value(), ProtectionState::off);

        QVERIFY(waitFor(controller.refresh()));
        // First status, failure, status again. The last document equals the first, but it must be
        // announced, because the error stood in between.
        QCOMPARE(changed.size(), 3);
        QVERIFY(controller.status().has_value());
        QVERIFY(!controller.error().has_value());
    }

    // Reads that overlap: whatever the answers repeat, the status ends as the newest read found
    // it, notified once per change. Each held read is answered in the order given.
    void overlappingReadsEndAsTheNewestFoundIt_data() {
        QTest::addColumn<int>("olderAnswer"); // open threats in each answer
        QTest::addColumn<int>("newerAnswer");
        QTest::addColumn<bool>("newerFirst");
        QTest::addColumn<int>("threatsOpen");
        QTest::addColumn<int>("changes"); // after the first read's
        // The status starts at 0 open threats. The older read brings 1, the newer one 0 again: two
        // changes, ending at 0.
        QTest::newRow("older changes, newer repeats the first") << 1 << 0 << false << 0 << 2;
        // The newer read ends first with 0, so nothing changes; the older read's 1 arrives too
        // late and is dropped.
        QTest::newRow("newer repeats the first and ends first") << 1 << 0 << true << 0 << 0;
        // The newer read brings 1 and notifies; the older read's 0 must not undo it.
        QTest::newRow("newer changes, older ends last") << 0 << 1 << true << 1 << 1;
        // The older read already brings 1, so the newer one finds nothing to announce.
        QTest::newRow("both change alike") << 1 << 1 << false << 1 << 1;
        QTest::newRow("both repeat the first") << 0 << 0 << false << 0 << 0;
    }
    void overlappingReadsEndAsTheNewestFoundIt() {
        QFETCH(int, olderAnswer);
        QFETCH(int, newerAnswer);
        QFETCH(bool, newerFirst);
        QFETCH(int, threatsOpen);
        QFETCH(int, changes);
        test::TestHome home;
        // No engine runs here to write the key file, so the test puts one in place before the
        // first read.
        QFile token(home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("secret");
        token.close();
        test::FakeEngineServer server;
        QVERIFY(server.listen());
        // Byte for byte the same text for the same count.
        const auto answer = [](int threats) {
            return test::FakeAnswer::text(
                QByteArray(R"({"version": "4.2.1", "signatures": 1, "yara_enabled": true,
                "realtime": {"running": true, "paths": []}, "quarantine_count": 0, "threats_open": )") +
                    QByteArray::number(threats) + '}',
                200, "application/json");
        };
        // The first read sets the status to 0 open threats. The spy is made after it, so the
        // counts below leave that change out.
        server.answerAll(answer(0));
        auto client = clientFor(server.port());
        StatusController controller(*client);
        QVERIFY(waitFor(controller.refresh()));
        QVERIFY2(controller.status().has_value(), qPrintable(controller.error().value_or(QString())));
        QSignalSpy changed(&controller, &StatusController::changed);

        // From now on the server holds requests open, which lets two reads be under way together.
        server.answerAll(test::FakeAnswer::noAnswer());
        bool olderDone = false, newerDone = false;
        const auto run = [](QCoro::Task<> task, bool& done) -> QCoro::Task<> {
            co_await std::move(task);
            done = true;
        };
        auto older = run(controller.refresh(), olderDone);
        // Two requests are the first read and the older one. Waiting for it here, before the newer
        // read begins, fixes the order in which the connections are held.
        QTRY_COMPARE(server.requests().size(), 2);
        auto newer = run(controller.refresh(), newerDone);
        QTRY_COMPARE(server.requests().size(), 3);
        // The connections are held in the order the reads began.
        if (newerFirst) {
            QVERIFY(server.answerNewestHeld(answer(newerAnswer)));
            // The first answer must be fully handled before the second is sent, or the order under
            // test would be left to chance.
            QTRY_VERIFY(newerDone);
            QVERIFY(server.answerOldestHeld(answer(olderAnswer)));
        } else {
            QVERIFY(server.answerOldestHeld(answer(olderAnswer)));
            QTRY_VERIFY(olderDone);
            // The older read's connection is answered and gone, so the oldest one still held is
            // now the newer read's.
            QVERIFY(server.answerOldestHeld(answer(newerAnswer)));
        }
        QTRY_VERIFY(olderDone && newerDone);
        QVERIFY(controller.status().has_value());
        QCOMPARE(controller.status()->threatsOpen, threatsOpen);
        QCOMPARE(changed.size(), changes);
        QVERIFY(!controller.error().has_value());
    }

    void malformedStatusKeepsNoStatus() {
        test::DemoEngineProcess engine(0);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = clientFor(engine.port());
        StatusController controller(*client);
        QVERIFY(engine.fault({{"path", "/status"}, {"mode", "malformed"}, {"count", 1}}));
        QVERIFY(waitFor(controller.refresh()));
        // An answer that cannot be read has its own message, and no half-filled status is kept
        // from it.
        QCOMPARE(controller.error().value_or(QString()), kCouldNotUnderstand);
        QVERIFY(!controller.status().has_value());
    }

    // Pages read again when the engine answers after being away: only a read that got no answer
    // at all marks it away, and the first answer after that is told once.
    void engineKnownAwayOnlyWithoutAnAnswer_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("away");
        QTest::newRow("engine stopped") << QString() << true;
        QTest::newRow("error status") << QString("error") << false;
        QTest::newRow("malformed status") << QString("malformed") << false;
    }
    void engineKnownAwayOnlyWithoutAnAnswer() {
        QFETCH(QString, fault);
        QFETCH(bool, away);
        test::TestHome home;
        test::DemoEngineProcess::Options options;
        options.home = home.path();
        options.speed = 0;
        auto engine = std::make_unique<test::DemoEngineProcess>(options);
        QVERIFY2(engine->started(), qPrintable(engine->error()));
        // The client is tied to this port, so the engine has to come back on the same one later.
        const quint16 port = engine->port();
        auto client = clientFor(port);
        EngineReach& reach = EngineReach::of(*client);
        // Asking twice for the same client gives the same object, so the spy below hears what the
        // controller's reads report.
        QCOMPARE(&EngineReach::of(*client), &reach);
        StatusController controller(*client);
        QSignalSpy answered(&reach, &EngineReach::answered);
        QVERIFY(waitFor(controller.refresh()));
        QVERIFY(!reach.down());
        // The very first answer is no return: the engine was not marked away before it.
        QCOMPARE(answered.size(), 0);

        if (fault.isEmpty()) {
            engine.reset();
        } else {
            // Two spoiled requests for the two reads below; the reads after them succeed without a
            // restart.
            QVERIFY(engine->fault({{"path", "/status"}, {"mode", fault}, {"status", 500}, {"count", 2}}));
        }
        QVERIFY(waitFor(controller.refresh()));
        QVERIFY(waitFor(controller.refresh()));
        QVERIFY(controller.error().has_value());
        // A status of 500 or an unreadable document still proves that something answers, so
        // neither marks the engine away.
        QCOMPARE(reach.down(), away);
        QCOMPARE(answered.size(), 0);

        if (fault.isEmpty()) {
            options.port = port;
            engine = std::make_unique<test::DemoEngineProcess>(options);
            QVERIFY2(engine->started(), qPrintable(engine->error()));
        }
        // The first read after a new key is turned away once; a later one gets the status.
        QTimer reads;
        connect(&reads, &QTimer::timeout, &controller, [&controller] { spawn(controller.refresh()); });
        reads.start(200);
        QTRY_VERIFY_WITH_TIMEOUT(controller.status().has_value(), 10000);
        reads.stop();
        QVERIFY(!reach.down());
        QCOMPARE(answered.size(), away ? 1 : 0);
        // Another good read must not tell of the return a second time.
        QVERIFY(waitFor(controller.refresh()));
        QCOMPARE(answered.size(), away ? 1 : 0);
    }

    void bootEndsEvenWithoutAnEngine() {
        test::TestHome home;
        QTemporaryDir empty;
        // Nothing listens on the port and the program folder is empty, so there is neither an
        // engine to reach nor one to start.
        auto client = clientFor(freePort(), empty.path());
        StatusController controller(*client);
        // Long intervals keep the controller's own timers from adding reads and watchdog ticks to
        // those the test makes.
        controller.setIntervalsForTests(60000, 60000);
        QVERIFY(waitFor(controller.boot()));
        QVERIFY(!controller.booting());
        // No engine was ever started here, so there is no key file either.
        QCOMPARE(controller.error().value_or(QString()),
                 QStringLiteral("The Talvix engine has not been started on this computer yet."));
        QCOMPARE(controller.state().value(), ProtectionState::off);
    }

    void stoppedEngineIsStartedAgainAtMostOncePer30s() {
        test::TestHome home;
        const quint16 port = freePort();
        EngineFolder folder(port);
        auto client = clientFor(port, folder.path());
        StatusController controller(*client);
        controller.setIntervalsForTests(60000, 60000);

        QVERIFY(waitFor(controller.boot()));
        QCOMPARE(folder.starts(), 1);
        QVERIFY(controller.status().has_value());

        // Gone for good: the next read starts it again.
        m_now = m_now.addSecs(40);
        signalEngine(SIGKILL);
        // The signal returns before the process is gone, so wait until the client no longer finds
        // the engine.
        QTRY_VERIFY(!test::awaitTask(client->isRunning()));
        // This read still reports the failure; the new start goes on behind it, which is why the
        // count below is waited for.
        QVERIFY(waitFor(controller.refresh()));
        QCOMPARE(controller.error().value_or(QString()), QStringLiteral("The Talvix engine is not running."));
        QTRY_COMPARE_WITH_TIMEOUT(folder.starts(), 2, 20000);
        // Joins the start under way, so it is over before the engine is stopped again.
        QVERIFY(test::awaitTask(client->ensureRunning()));

        // Within 30 s of that start nothing is started, however often the read fails.
        m_now = m_now.addSecs(20);
        signalEngine(SIGKILL);
        QTRY_VERIFY(!test::awaitTask(client->isRunning()));
        QVERIFY(waitFor(controller.refresh()));
        QVERIFY(waitFor(controller.refresh()));
        // A start that must not happen cannot be waited for, so give a wrong one time to write its
        // line.
        QTest::qWait(300);
        QCOMPARE(folder.starts(), 2);

        // Counted from the first start, the second came at 40 s, the failed reads at 60 s, and now
        // it is 70 s: exactly 30 s after the second start is enough.
        m_now = m_now.addSecs(10);
        QVERIFY(waitFor(controller.refresh()));
        QTRY_COMPARE_WITH_TIMEOUT(folder.starts(), 3, 20000);
        // Joins the start under way: the client must outlive it.
        QVERIFY(test::awaitTask(client->ensureRunning()));
        // The test ends the last engine itself, so it does not keep running on the port.
        signalEngine(SIGTERM);
    }

    void hungEngineIsEndedAfter18TicksAndStartedAgain() {
        test::TestHome home;
        const quint16 port = freePort();
        EngineFolder folder(port);
        auto client = clientFor(port, folder.path(), true);
        QVERIFY(test::awaitTask(client->ensureRunning()));
        QCOMPARE(folder.starts(), 1);

        // Accepts connections, answers nothing.
        signalEngine(SIGSTOP);
        StatusController controller(*client); // booting: the watchdog counts
        // Seventeen ticks without an answer are counted one by one, with no record and no restart
        // yet.
        for (int tick = 1; tick < 18; ++tick) {
            QVERIFY(waitFor(controller.lookForLife()));
            QCOMPARE(controller.missesForTests(), tick);
        }
        QCOMPARE(engineRecords(), 0);
        QCOMPARE(folder.starts(), 1);

        // The eighteenth tick acts: the count goes back to 0, one record is written and the engine
        // is replaced. A stopped process leaves SIGTERM pending until it is continued, so a polite
        // request alone would not end it.
        QVERIFY(waitFor(controller.lookForLife()));
        QCOMPARE(controller.missesForTests(), 0);
        QCOMPARE(engineRecords(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(folder.starts(), 2, 20000);
        // Joins the start under way: the client must outlive it.
        QVERIFY(test::awaitTask(client->ensureRunning()));
        signalEngine(SIGTERM);
    }

    // The watchdog's timer wakes the app only while it has something to watch: booting, or a
    // read that failed; a good read lets it rest again.
    void watchdogTimerRunsOnlyWhileBootingOrInError() {
        test::DemoEngineProcess engine(0);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = clientFor(engine.port());
        StatusController controller(*client);
        controller.setIntervalsForTests(60000, 60000);
        // The task is kept and not awaited yet, so the timer can be checked in the middle of the
        // boot.
        auto boot = controller.boot();
        QVERIFY(controller.watching()); // booting
        QVERIFY(waitFor(std::move(boot)));
        QVERIFY(controller.status().has_value());
        QVERIFY(!controller.watching());
        QVERIFY(engine.fault({{"path", "/status"}, {"mode", "error"}, {"status", 500}, {"count", 1}}));
        QVERIFY(waitFor(controller.refresh()));
        QVERIFY(controller.error().has_value());
        QVERIFY(controller.watching());
        QVERIFY(waitFor(controller.refresh()));
        QVERIFY(!controller.error().has_value());
        QVERIFY(!controller.watching());
        controller.dispose();
        QVERIFY(!controller.watching());
    }

    void watchdogRestsWhileReadsSucceed() {
        test::DemoEngineProcess engine(0);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = clientFor(engine.port());
        StatusController controller(*client);
        controller.setIntervalsForTests(60000, 60000);
        QVERIFY(waitFor(controller.boot()));
        QVERIFY(controller.status().has_value());
        // Without a count the fault lasts, so any health probe made from here on would fail and
        // add a miss.
        QVERIFY(engine.fault({{"path", "/health"}, {"mode", "error"}, {"status", 500}}));
        for (int tick = 0; tick < 3; ++tick) {
            QVERIFY(waitFor(controller.lookForLife()));
        }
        // Three ticks add no miss, because after a good read the watchdog does not count.
        QCOMPARE(controller.missesForTests(), 0);
    }
};

TALVIX_TEST_GUILESS_MAIN(StatusControllerTest)
#include "status_controller_test.moc"
