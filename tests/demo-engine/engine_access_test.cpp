// Who may talk to the demo engine, and what it leaves behind: its two files, the key and Host
// checks, body limits, error answers, start-up failures and a clean stop.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace talvix::test;

namespace {

// Resident memory and used processor ticks of a running process, from /proc.
qint64 residentKiB(qint64 pid) {
    // Relies on the /proc file system, so this works on Linux only.
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // From "VmRSS:    5120 kB" the label's six characters are cut off, the rest is trimmed
            // to "5120 kB", and the first word gives 5120.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    // Reached when the process has no such line. Callers test for a value above 0, which also
    // catches this -1.
    return -1;
}

qint64 cpuTicks(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces) start behind the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Skipping ") " puts the process state at index 0. That is field 3 of the line, so fields 14
    // and 15, the two times, are at indexes 11 and 12.
    return fields.value(11).toLongLong() + fields.value(12).toLongLong(); // utime + stime
}

} // namespace

// Most tests talk to one engine that is started once, so they must leave it running and able to
// answer. Tests about start-up, the data folder or stopping launch an engine of their own, because
// they need a fresh folder, other arguments or an end to the process.
class EngineAccessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoEngineProcess> m_engine;

private slots:
    // Qt Test calls this once before the first test. If the check fails, the remaining tests are
    // skipped and don't run against an engine that isn't there.
    void initTestCase() {
        m_engine = std::make_unique<DemoEngineProcess>(0, 3);
        QVERIFY2(m_engine->started(), qPrintable(m_engine->error()));
    }
    void cleanupTestCase() { m_engine.reset(); }

    // Neither level of nested/data exists yet, so the engine has to create both. The temporary
    // folder is declared before the engine and therefore outlives it, since locals are destroyed
    // in reverse order.
    void filesInNewDataFolder() {
        QTemporaryDir root;
        const QString home = root.filePath("nested/data");
        DemoEngineProcess::Options options;
        options.speed = 0;
        options.home = home;
        DemoEngineProcess engine(options);
        QVERIFY2(engine.started(), qPrintable(engine.error()));

        // In Qt's permission flags 0x0077 covers group and others, and 0x7000 covers the owner.
        // Together the two checks demand mode 0700. The 0x0700 flags are left out because they
        // describe the current user, who is the owner here.
        QCOMPARE(QFileInfo(home).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(home).permissions() & 0x7000,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QFile token(QDir(home).filePath("api.token"));
        QVERIFY(token.open(QIODevice::ReadOnly));
        const QByteArray key = token.readAll();
        QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromLatin1(key)).hasMatch(),
                 key.constData());
        // The mask joins owner, group and others in one comparison: the key file must have mode
        // 0600, with no execute bit.
        QCOMPARE(token.permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QFile pid(QDir(home).filePath("agent.pid"));
        QVERIFY(pid.open(QIODevice::ReadOnly));
        // The number is trimmed because it may be followed by a line end; the key above is
        // compared as it stands.
        QCOMPARE(pid.readAll().trimmed().toLongLong(), engine.pid());

        // No temporary files are left beside them.
        QCOMPARE(QDir(home).entryList(QDir::Files | QDir::Hidden), (QStringList{"agent.pid", "api.token"}));
    }

    // Someone who may write to a shared data folder plants links at the temporary names the key
    // could be written under; the engine follows none of them.
    void plantedLinksAreNotFollowed() {
        // The links must be in place before the engine starts, since it writes its files during
        // start-up.
        QTemporaryDir root;
        const QString home = root.filePath("data");
        const QString outside = root.filePath("outside");
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(outside));
        // Every process id the engine may get soon, under the names a writer might guess.
        const qint64 first = QCoreApplication::applicationPid();
        // A new process usually gets an id somewhat above that of the test, so the range starts
        // there. With two names per id this makes 40000 links.
        for (qint64 pid = first; pid < first + 20000; ++pid) {
            for (const char* name : {"api.token", "agent.pid"}) {
                // For id 5000 this gives data/api.token.5000.tmp, pointing to
                // outside/api.token.5000. The target doesn't exist, so writing through the link
                // would create it and show up in the listing below.
                const QString planted = QDir(home).filePath(QString("%1.%2.tmp").arg(name).arg(pid));
                QVERIFY(QFile::link(QDir(outside).filePath(QString("%1.%2").arg(name).arg(pid)), planted));
            }
        }
        DemoEngineProcess::Options options;
        options.speed = 0;
        options.home = home;
        DemoEngineProcess engine(options);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList());
        // If a planted link had been renamed into place, the final name would itself be a link.
        QVERIFY(!QFileInfo(QDir(home).filePath("api.token")).isSymLink());
        // Exactly the 64 digits, with no line end after them.
        QCOMPARE(QFileInfo(QDir(home).filePath("api.token")).size(), 64);
    }

    // A client can't keep a key across a restart; it has to read the file again.
    void freshKeyOnEveryStart() {
        DemoEngineProcess first(0);
        DemoEngineProcess second(0);
        QVERIFY(first.started() && second.started());
        QVERIFY(first.token() != second.token());
    }

    // The key is made when the engine starts, so rows hold a placeholder that keyCheck() replaces
    // before sending.
    void keyCheck_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("authorization"); // "<key>" stands for the real key
        QTest::addColumn<int>("status");
        QTest::newRow("no header") << QByteArray("/status") << QByteArray() << 401;
        QTest::newRow("wrong key") << QByteArray("/status") << QByteArray("Bearer 0123456789abcdef") << 401;
        // Catches a comparison that only looks at the first 64 characters.
        QTest::newRow("key with one more digit")
            << QByteArray("/status") << QByteArray("Bearer <key>0") << 401;
        QTest::newRow("key without scheme") << QByteArray("/status") << QByteArray("<key>") << 401;
        QTest::newRow("other scheme") << QByteArray("/status") << QByteArray("Basic <key>") << 401;
        QTest::newRow("empty bearer") << QByteArray("/status") << QByteArray("Bearer ") << 401;
        QTest::newRow("right key") << QByteArray("/status") << QByteArray("Bearer <key>") << 200;
        // HTTP scheme names ignore case, so only the key itself has to match exactly.
        QTest::newRow("scheme in lower case") << QByteArray("/status") << QByteArray("bearer <key>") << 200;
        // 401 comes before 404, so a caller without the key can't find out which paths exist.
        QTest::newRow("unknown path needs the key first") << QByteArray("/nowhere") << QByteArray() << 401;
        QTest::newRow("fault switch needs the key") << QByteArray("/demo/fault") << QByteArray() << 401;
        QTest::newRow("health needs none") << QByteArray("/health") << QByteArray() << 200;
        QTest::newRow("health ignores a wrong one") << QByteArray("/health") << QByteArray("Bearer x") << 200;
    }
    void keyCheck() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        authorization.replace("<key>", m_engine->token().toUtf8());
        HttpHeaders headers;
        // An empty value means that no header is sent at all, which is a different case from the
        // row with an empty bearer.
        if (!authorization.isEmpty()) {
            headers.append(QPair<QByteArray, QByteArray>("Authorization", authorization));
        }
        // The final false keeps send from adding the key by itself; otherwise the rows without a
        // key could not get 401.
        const HttpReply reply = m_engine->send("GET", path, {}, headers, false);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.header("content-type").startsWith("application/json"));
        if (status == 401) {
            QVERIFY(!reply.detail().isEmpty());
        }
    }

    void hostCheck_data() {
        QTest::addColumn<QByteArray>("host"); // "<port>" stands for the engine's port
        QTest::addColumn<int>("status");
        QTest::newRow("loopback address") << QByteArray("127.0.0.1:<port>") << 200;
        QTest::newRow("localhost") << QByteArray("localhost:<port>") << 200;
        QTest::newRow("localhost in capitals") << QByteArray("LOCALHOST:<port>") << 200;
        QTest::newRow("rebound web name") << QByteArray("attacker.example:<port>") << 421;
        // Starts with the right address, so a comparison of the beginning alone would let it
        // through.
        QTest::newRow("web name ending like ours") << QByteArray("127.0.0.1.attacker.example:<port>") << 421;
        QTest::newRow("another port") << QByteArray("127.0.0.1:1") << 421;
        QTest::newRow("no port") << QByteArray("127.0.0.1") << 421;
        QTest::newRow("localhost without port") << QByteArray("localhost") << 421;
    }
    void hostCheck() {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        host.replace("<port>", QByteArray::number(m_engine->port()));
        // /health needs no key, yet the Host rule holds there too, so both paths are tried.
        for (const QByteArray path : {"/status", "/health"}) {
            const HttpReply reply = m_engine->send("GET", path, {}, {{"Host", host}});
            QCOMPARE(reply.status, status);
            if (status != 200) {
                QVERIFY(!reply.detail().isEmpty());
            }
        }
    }

    void missingHostRefused() {
        // HTTP/1.0 allows a request without Host, so this is well formed and still refused. The
        // status is 400, while a wrong name gets 421.
        const QByteArray raw = "GET /health HTTP/1.0\r\n\r\n";
        QCOMPARE(RawHttp::exchange(m_engine->port(), raw).status, 400);
    }

    // Sends what a browser would send for a page from another origin, both as a preflight and as a
    // plain GET, and looks for any header that would grant access.
    void noCorsHeaders() {
        const HttpHeaders fromPage{{"Origin", "https://attacker.example"},
                                   {"Access-Control-Request-Method", "GET"},
                                   {"Access-Control-Request-Headers", "authorization"}};
        for (const QByteArray method : {"OPTIONS", "GET"}) {
            for (const QByteArray path : {"/status", "/health"}) {
                const HttpReply reply = m_engine->send(method, path, {}, fromPage);
                // Without an answer there would be no headers to look at, and the loop below would
                // pass without checking anything.
                QVERIFY(reply.status != 0);
                for (const auto& header : reply.headers) {
                    QVERIFY2(!header.first.startsWith("access-control-"), header.first.constData());
                }
            }
        }
    }

    void bodyLimit() {
        // 2 MiB of text in otherwise valid JSON, so size is the only reason for refusal.
        const QByteArray big =
            "{\"kind\": \"quick\", \"paths\": [\"" + QByteArray(2 * 1024 * 1024, 'a') + "\"]}";
        const HttpReply tooBig = m_engine->send("POST", "/scans", big);
        QCOMPARE(tooBig.status, 413);
        QVERIFY(!tooBig.detail().isEmpty());

        // Sent in chunks, with no length up front: refused too, or cut off.
        const QByteArray chunk = QByteArray::number(big.size(), 16) + "\r\n" + big + "\r\n0\r\n\r\n";
        // The chunk is the size in hexadecimal, the data and then a zero-length chunk that ends
        // the body. The engine has to count while reading, as no total is announced.
        const HttpReply chunked = m_engine->send("POST", "/scans", chunk,
                                                 {{"Transfer-Encoding", "chunked"}, {"Content-Length", ""}});
        // Status 0 is allowed because the engine may close the connection while the client is
        // still sending.
        QVERIFY2(chunked.status == 413 || chunked.status == 0,
                 QByteArray::number(chunked.status).constData());

        // A large body under the limit is read.
        const QByteArray fine =
            "{\"kind\": \"custom\", \"paths\": [\"D:\\\\" + QByteArray(600 * 1024, 'b') + "\"]}";
        // 600 * 1024 is 614400 bytes of path. Accepting it shows that the limit lies above that,
        // and the next call shows that the engine still answers after the oversized bodies.
        QCOMPARE(m_engine->send("POST", "/scans", fine).status, 200);
        QCOMPARE(m_engine->get("/health").status, 200);
    }

    // The rows separate the kinds of refusal: 404 for a path that isn't known, 405 for a known
    // path with the wrong method, 400 for a body that isn't a JSON object, and 422 for an object
    // whose field has the wrong type.
    void errorAnswers_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/nowhere") << QByteArray() << 404;
        QTest::newRow("unknown deep path")
            << QByteArray("GET") << QByteArray("/scans/a/b/c") << QByteArray() << 404;
        // Paths are compared exactly, so /status/ is not /status.
        QTest::newRow("trailing slash") << QByteArray("GET") << QByteArray("/status/") << QByteArray() << 404;
        QTest::newRow("wrong method") << QByteArray("DELETE") << QByteArray("/status") << QByteArray() << 405;
        QTest::newRow("body not JSON")
            << QByteArray("POST") << QByteArray("/scans") << QByteArray("{kind") << 400;
        // This is valid JSON, but an array, so parsing alone is not enough to accept a body.
        QTest::newRow("body not an object")
            << QByteArray("POST") << QByteArray("/scans") << QByteArray("[1]") << 400;
        QTest::newRow("no body") << QByteArray("POST") << QByteArray("/scans") << QByteArray() << 400;
        QTest::newRow("kind of wrong type")
            << QByteArray("POST") << QByteArray("/scans") << QByteArray("{\"kind\": 3}") << 422;
    }
    void errorAnswers() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // send adds the key here; without it these requests would end at 401 before path or body
        // were looked at.
        const HttpReply reply = m_engine->send(method, path, body);
        QCOMPARE(reply.status, status);
        QVERIFY2(!reply.detail().isEmpty(), reply.body.constData());
    }

    void requestWithoutLengthIsNotWaitedFor() {
        // A DELETE or POST without Content-Length has no body; the engine must not wait for one.
        for (const QByteArray method : {"DELETE", "POST"}) {
            // Written out by hand so that the request really has no Content-Length. Host and key
            // are correct, which lets it get past both checks to the point where a body would be
            // read.
            const QByteArray raw = method + " /scans/none/cancel HTTP/1.1\r\nHost: 127.0.0.1:" +
                                   QByteArray::number(m_engine->port()) + "\r\nAuthorization: Bearer " +
                                   m_engine->token().toUtf8() + "\r\n\r\n";
            const HttpReply reply = RawHttp::exchange(m_engine->port(), raw, 3000);
            QVERIFY(!reply.timedOut);
            // Either status is fine, since the scan doesn't exist and DELETE may not be allowed on
            // this path. What matters is that an answer arrives.
            QVERIFY(reply.status == 404 || reply.status == 405);
        }
    }

    // Starts a second engine on the port of the shared one, with a data folder of its own, and
    // expects it to give up without disturbing the first.
    void portTaken() {
        QTemporaryDir otherHome;
        const QByteArray keyBefore = m_engine->token().toUtf8();
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TALVIX_HOME", otherHome.path());
        second.setProcessEnvironment(env);
        second.start(TALVIX_TEST_ENGINE, {"agent", "--port", QString::number(m_engine->port())});
        QVERIFY(second.waitForFinished(10000));
        QVERIFY(second.exitCode() != 0);
        const QByteArray message = second.readAllStandardError().trimmed();
        QVERIFY(!message.isEmpty());
        QVERIFY2(!message.contains('\n'), message.constData());
        // An empty folder shows that the port is taken before any file is written. In the other
        // order a failed start would leave a key and a process id behind.
        QVERIFY(QDir(otherHome.path()).isEmpty());
        // The running engine keeps its key and still answers.
        QFile token(QDir(m_engine->home()).filePath("api.token"));
        // Read from disk and not from m_engine, because a client would look for the key in this
        // file.
        QVERIFY(token.open(QIODevice::ReadOnly));
        QCOMPARE(token.readAll(), keyBefore);
        QCOMPARE(m_engine->get("/status").status, 200);
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("no agent") << QStringList{"--port", "40000"};
        // "4x" must be refused as a whole and not read as 4.
        QTest::newRow("port not a number") << QStringList{"agent", "--port", "4x"};
        QTest::newRow("port out of range") << QStringList{"agent", "--port", "70000"};
        QTest::newRow("negative speed") << QStringList{"agent", "--speed", "-1"};
        // The flag comes last, so there is nothing after it to use as its value.
        QTest::newRow("missing value") << QStringList{"agent", "--seed"};
        QTest::newRow("unknown flag") << QStringList{"agent", "--verbose", "1"};
    }
    void badArguments() {
        QFETCH(QStringList, args);
        QTemporaryDir home;
        QProcess engine;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Gives the engine an empty folder, so that the check at the end can show that nothing was
        // written before the arguments were refused.
        env.insert("TALVIX_HOME", home.path());
        engine.setProcessEnvironment(env);
        engine.start(TALVIX_TEST_ENGINE, args);
        // Also fails when the engine accepts the arguments and keeps running, since it would not
        // end within ten seconds.
        QVERIFY(engine.waitForFinished(10000));
        QVERIFY(engine.exitCode() != 0);
        QVERIFY(QDir(home.path()).isEmpty());
    }

    // Puts load on the shared engine first and measures afterwards, so that whatever it keeps for
    // the scans counts towards its memory.
    void smallAndQuietAtRest() {
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(m_engine->get("/status").status, 200);
            m_engine->post("/scans", {{"kind", "quick"}});
        }
        QVERIFY(m_engine->advance(7200));
        QCOMPARE(m_engine->get("/scans").status, 200);
        const qint64 rss = residentKiB(m_engine->pid());
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer's shadow memory alone is larger than this.
        QVERIFY2(rss > 0 && rss < 20 * 1024, qPrintable(QString("%1 KiB resident").arg(rss)));
#else
        // With AddressSanitizer only the reading itself is checked: a failed one gives -1.
        QVERIFY(rss > 0);
#endif

        // Every connection was closed, so nothing should run now.
        const qint64 before = cpuTicks(m_engine->pid());
        // cpuTicks counts from the start of the process, so only the difference across this pause
        // tells what the engine did while idle. At the usual 100 ticks a second, the two allowed
        // are 20 ms out of 1500.
        QTest::qWait(1500);
        const qint64 after = cpuTicks(m_engine->pid());
        QVERIFY2(after - before <= 2, qPrintable(QString("%1 ticks while idle").arg(after - before)));
    }

    // Left alone, either signal would kill the process, so the engine has to handle both to end
    // normally.
    void stopsCleanly_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    // Uses its own engine because the signal ends it, and the shared one has to last until
    // cleanupTestCase.
    void stopsCleanly() {
        QFETCH(int, signal);
        DemoEngineProcess engine(0);
        QVERIFY(engine.started());
        // A connection left open must not hold the engine up.
        auto idle = RawHttp::begin(
            engine.port(), RawHttp::request("GET", "/health", engine.port(), {{"Connection", "keep-alive"}}));
        // Reading the answer first makes sure that the engine has accepted this connection. It
        // then stays open and idle while the signal arrives, because idle lives until the end of
        // the test.
        QCOMPARE(RawHttp::finish(*idle).status, 200);
        ::kill(pid_t(engine.pid()), signal);
        QVERIFY(engine.process().waitForFinished(3000));
        // A process killed by the signal itself would be reported as CrashExit, so this tells a
        // handled signal from an unhandled one.
        QCOMPARE(engine.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.process().exitCode(), 0);
    }
};

TALVIX_TEST_GUILESS_MAIN(EngineAccessTest)
#include "engine_access_test.moc"
