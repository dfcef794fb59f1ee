#include "core/engine/engine_client.h"
#include "core/platform/engine_pid_rule.h"
#include "core/platform/engine_search_rule.h"
#include "support/fake_engine_server.h"
#include "support/test_files.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <set>

using namespace talvix;
using namespace talvix::test;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as empty, so a marker that was not written fails the
// comparison with "agent\n" instead of needing a check of its own.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stand-in engine program: records its arguments, one line per start, and ends.
void writeEngineScript(const QString& path, const QString& marker) {
    // The single quotes keep a path with spaces as one shell word. Appending with >> matters: a
    // second start adds a second line, where > would overwrite the first and hide it.
    writeFile(path, "#!/bin/sh\necho \"$@\" >> '" + marker.toUtf8() + "'\n", true);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so the members
// below are rebuilt every time and no request, marker or token is carried over.
class EngineDiscoveryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Keeps the record of requests that healthRequests() and lastToken() read, so a new server
    // also means counts that start at zero.
    std::unique_ptr<FakeEngineServer> m_server;
    // The folder the client takes as its program folder. It starts out empty; a test that wants an
    // engine found puts one under engine/.
    std::unique_ptr<QTemporaryDir> m_program;
    // Lies inside m_program and does not exist until the script has run, so its mere presence
    // means "started".
    QString m_marker;

    // Reads the port and the folder at the time of the call, so the server must already listen.
    // The wait of 3000 ms leaves a slow machine time to run the script, while probes 20 ms apart
    // let a good start return soon.
    std::unique_ptr<EngineClient> makeClient() {
        EngineClient::TestOptions options;
        options.port = m_server->port();
        options.programDir = m_program->path();
        options.startWait = 3000ms;
        options.probeStep = 20ms;
        return EngineClient::forTests(options);
    }
    // /health answers 200 once the stand-in has been started, and the connection is dropped before.
    void healthAfterStart() {
        // The handler is called long after this function has returned, so it holds its own copy of
        // the path instead of a reference to a local.
        const QString marker = m_marker;
        m_server->setHandler([marker](const RecordedRequest& request) {
            // Other targets get an empty object whether or not the engine was started. That lets a
            // test call statusJson() first and so make the client load its token before the start.
            if (request.target == "/health") {
                return QFile::exists(marker) ? FakeAnswer::empty(200) : FakeAnswer::closeAfterRequest();
            }
            return FakeAnswer::json(QJsonObject{});
        });
    }
    // Counts requests, not looks: a probe whose connection is dropped is tried twice and adds two.
    // Tests that need an exact number therefore answer 503, which is not repeated.
    int healthRequests() const {
        int count = 0;
        for (const RecordedRequest& request : m_server->requests()) {
            count += request.target == "/health";
        }
        return count;
    }
    // Needs at least one recorded request. Health probes carry no Authorization header, so call
    // statusJson() just before; otherwise the last request may be a probe.
    QByteArray lastToken() const { return m_server->requests().last().header("Authorization"); }

private slots:
    // The token is on disk before any client exists. Tests write "two" over it later, so the
    // header tells which reading of the file the client is using.
    void init() {
        m_home = std::make_unique<TestHome>();
        writeFile(m_home->file("api.token"), "one");
        m_server = std::make_unique<FakeEngineServer>();
        // When this fails, init() returns at once and Qt Test skips the test function, so no test
        // goes on with a null m_program.
        QVERIFY(m_server->listen());
        m_program = std::make_unique<QTemporaryDir>();
        m_marker = m_program->filePath("started.txt");
    }
    // The clients are locals of the tests and already gone here. Destroying the QTemporaryDir
    // deletes the folder with its marker and scripts.
    void cleanup() {
        m_server.reset();
        m_program.reset();
        m_home.reset();
    }

    // The candidates are the bundled engine, then the ".venv" of the folder itself, then that of
    // each parent, up to nine levels up or the root. For /a/b/c that makes 1 + 1 + 3 = 5, the root
    // included. The last column holds this length, which does not depend on what exists.
    void searchRule_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("found"); // empty: none
        QTest::addColumn<int>("candidates");
        // The "style" column is an int and QTest checks the streamed type against the column's, so
        // the enum is converted here and cast back in searchRule().
        const int lin = int(PathStyle::Linux);
        const int win = int(PathStyle::Windows);
        // Ten folders deep: nine steps up reach /1 and the tenth would reach the root. The list is
        // 1 + 1 + 9 = 11 entries long, with /1/.venv as the last.
        const QString tenDeep = "/1/2/3/4/5/6/7/8/9/10";
        QTest::newRow("bundled engine first")
            << lin << "/opt/t" << QStringList{"/opt/t/.venv/bin/talvixw", "/opt/t/engine/talvixw"}
            << "/opt/t/engine/talvixw" << 4;
        QTest::newRow("venv in the folder")
            << lin << "/opt/t" << QStringList{"/opt/t/.venv/bin/talvixw"} << "/opt/t/.venv/bin/talvixw" << 4;
        QTest::newRow("venv two up") << lin << "/a/b/c" << QStringList{"/a/.venv/bin/talvixw"}
                                     << "/a/.venv/bin/talvixw" << 5;
        // Both parents hold a program, and the one a single step up must win over the one two
        // steps up.
        QTest::newRow("nearest venv wins")
            << lin << "/a/b/c" << QStringList{"/a/.venv/bin/talvixw", "/a/b/.venv/bin/talvixw"}
            << "/a/b/.venv/bin/talvixw" << 5;
        QTest::newRow("nine up found")
            << lin << tenDeep << QStringList{"/1/.venv/bin/talvixw"} << "/1/.venv/bin/talvixw" << 11;
        QTest::newRow("ten up not found") << lin << tenDeep << QStringList{"/.venv/bin/talvixw"} << "" << 11;
        // The final slash must not count as a level of its own: the list has four entries, just as
        // for /a/b.
        QTest::newRow("trailing slash")
            << lin << "/a/b/" << QStringList{"/a/.venv/bin/talvixw"} << "/a/.venv/bin/talvixw" << 4;
        // The root itself is still searched, but once: engine, /a and / make three entries, with
        // no repeats to fill up the nine levels.
        QTest::newRow("stops at the root")
            << lin << "/a" << QStringList{"/.venv/bin/talvixw"} << "/.venv/bin/talvixw" << 3;
        // The file is in the right folder under the Windows name, which the Linux style must not
        // accept.
        QTest::newRow("nothing") << lin << "/a/b" << QStringList{"/a/b/engine/talvixw.exe"} << "" << 4;

        QTest::newRow("windows bundled") << win << "C:\\Program Files\\Talvix"
                                         << QStringList{"C:\\Program Files\\Talvix\\engine\\talvixw.exe"}
                                         << "C:\\Program Files\\Talvix\\engine\\talvixw.exe" << 4;
        QTest::newRow("windows venv two up") << win << "C:\\dev\\talvix\\build\\Release"
                                             << QStringList{"C:\\dev\\talvix\\.venv\\Scripts\\talvixw.exe"}
                                             << "C:\\dev\\talvix\\.venv\\Scripts\\talvixw.exe" << 6;
        QTest::newRow("windows linux names ignored")
            << win << "C:\\t" << QStringList{"C:\\t\\engine\\talvixw", "C:\\t\\.venv\\bin\\talvixw"} << ""
            << 3;
        // Here the folder is already the top, so only the bundled engine and one ".venv" are left.
        // The root's own backslash must not be doubled in the joined path.
        QTest::newRow("windows drive root") << win << "C:\\" << QStringList{"C:\\.venv\\Scripts\\talvixw.exe"}
                                            << "C:\\.venv\\Scripts\\talvixw.exe" << 2;
        // The folder's own separators stay as given and the appended part uses backslashes, hence
        // the mixed spelling in the expected path.
        QTest::newRow("windows forward slashes")
            << win << "C:/dev/app" << QStringList{"C:/dev\\.venv\\Scripts\\talvixw.exe"}
            << "C:/dev\\.venv\\Scripts\\talvixw.exe" << 4;
        // For a network path the share is the top: the climb ends at \\srv\share and does not try
        // \\srv, which leaves three entries.
        QTest::newRow("windows share root")
            << win << "\\\\srv\\share\\app" << QStringList{"\\\\srv\\share\\.venv\\Scripts\\talvixw.exe"}
            << "\\\\srv\\share\\.venv\\Scripts\\talvixw.exe" << 3;
        QTest::newRow("windows ten up not found")
            << win << "D:\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10" << QStringList{"D:\\.venv\\Scripts\\talvixw.exe"}
            << "" << 11;
    }
    // Runs without touching the disk: the rule learns what exists through the callback alone. No
    // owner check is passed here; plantedDevelopmentPrograms() covers that argument.
    void searchRule() {
        QFETCH(int, style);
        QFETCH(QString, folder);
        QFETCH(QStringList, existing);
        QFETCH(QString, found);
        QFETCH(int, candidates);
        std::set<std::string> files;
        for (const QString& path : existing) {
            files.insert(path.toStdString());
        }
        // An exact string match, so a row also pins the spelling of the path. A doubled or
        // different separator counts as a missing file.
        const auto exists = [&files](const std::string& path) { return files.count(path) > 0; };
        const auto result = findEngineProgram(folder.toStdString(), PathStyle(style), exists);
        // No result is shown as an empty string, to match the "found" column.
        QCOMPARE(result ? QString::fromStdString(*result) : QString(), found);
        QCOMPARE(int(engineCandidates(folder.toStdString(), PathStyle(style)).size()), candidates);
    }

    // A development program counts only when it, its folder and its ".venv" folder pass the owner
    // check; the bundled engine is not held to it.
    void plantedDevelopmentPrograms_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("foreign"); // paths the owner check refuses
        QTest::addColumn<QString>("found");
        const int lin = int(PathStyle::Linux);
        const int win = int(PathStyle::Windows);
        QTest::newRow("ours") << lin << "/home/u/app" << QStringList{"/home/u/.venv/bin/talvixw"}
                              << QStringList{} << "/home/u/.venv/bin/talvixw";
        // This row and the next two refuse one of the three checked paths each: the program, its
        // folder, and the ".venv" folder. A single refusal is enough to drop the candidate.
        QTest::newRow("planted program") << lin << "/home/u/app" << QStringList{"/home/u/.venv/bin/talvixw"}
                                         << QStringList{"/home/u/.venv/bin/talvixw"} << "";
        QTest::newRow("planted bin folder")
            << lin << "/home/u/app" << QStringList{"/home/u/.venv/bin/talvixw"}
            << QStringList{"/home/u/.venv/bin"} << "";
        QTest::newRow("planted .venv at the root")
            << win << "C:\\Talvix" << QStringList{"C:\\.venv\\Scripts\\talvixw.exe"}
            << QStringList{"C:\\.venv"} << "";
        QTest::newRow("the parent of .venv does not matter")
            << win << "C:\\dev\\app" << QStringList{"C:\\dev\\.venv\\Scripts\\talvixw.exe"}
            << QStringList{"C:\\dev", "C:\\"} << "C:\\dev\\.venv\\Scripts\\talvixw.exe";
        // A refused candidate does not end the search. /a/b/app/.venv is dropped, /a/b/.venv has
        // no program, and /a/.venv is taken.
        QTest::newRow("a planted one is skipped for the next up")
            << lin << "/a/b/app" << QStringList{"/a/b/app/.venv/bin/talvixw", "/a/.venv/bin/talvixw"}
            << QStringList{"/a/b/app/.venv"} << "/a/.venv/bin/talvixw";
        // The bundled program is itself on the refused list and is still found.
        QTest::newRow("the bundled engine needs no check")
            << win << "C:\\Talvix" << QStringList{"C:\\Talvix\\engine\\talvixw.exe"}
            << QStringList{"C:\\Talvix\\engine\\talvixw.exe"} << "C:\\Talvix\\engine\\talvixw.exe";
    }
    void plantedDevelopmentPrograms() {
        QFETCH(int, style);
        QFETCH(QString, folder);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, foreign);
        QFETCH(QString, found);
        const auto exists = [&](const std::string& path) {
            return existing.contains(QString::fromStdString(path));
        };
        // Whatever a row does not list counts as owned, so a row has to name exactly the path
        // whose refusal it tests.
        const auto owned = [&](const std::string& path) {
            return !foreign.contains(QString::fromStdString(path));
        };
        const auto result = findEngineProgram(folder.toStdString(), PathStyle(style), exists, owned);
        QCOMPARE(result ? QString::fromStdString(*result) : QString(), found);
    }

    // Two conditions must both hold: the owner is the user or root, and neither group nor others
    // have the write bit. 0775 fails by the group's 020 and 0757 by the others' 002, even when
    // root is the owner.
    void linuxOwnerRule_data() {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("the user's") << 1000u << 0755u << true;
        QTest::newRow("root's") << 0u << 0755u << true;
        QTest::newRow("another user's") << 1001u << 0755u << false;
        QTest::newRow("group-writable") << 1000u << 0775u << false;
        QTest::newRow("others may write") << 0u << 0757u << false;
        QTest::newRow("owner-only") << 1000u << 0700u << true;
    }
    // The user's id is fixed at 1000 and handed in, so the result does not depend on who runs the
    // tests.
    void linuxOwnerRule() {
        QFETCH(uint, owner);
        QFETCH(uint, mode);
        QFETCH(bool, allowed);
        QCOMPARE(ownerAllowsOnLinux(owner, mode, 1000), allowed);
    }

    // Goes through the client with real files, adding one program at a time to see the answer
    // change. The climb does not stop at the temporary folder, so the first check also relies on
    // no engine lying in the folders above it.
    void engineExecutableOnDisk() {
        QTemporaryDir root;
        const QString deep = root.filePath("a/b/c");
        QVERIFY(QDir().mkpath(deep));
        EngineClient::TestOptions options;
        options.programDir = deep;
        auto client = EngineClient::forTests(options);
        QCOMPARE(client->engineExecutable(), std::nullopt);

        // Two steps up from a/b/c, and found by the same client that has just found nothing.
        writeFile(root.filePath("a/.venv/bin/talvixw"), "", true);
        QCOMPARE(client->engineExecutable(), std::optional(root.filePath("a/.venv/bin/talvixw")));
        // Looked up afresh on every call: the bundled engine now wins.
        writeFile(deep + "/engine/talvixw", "", true);
        QCOMPARE(client->engineExecutable(), std::optional(deep + "/engine/talvixw"));

        // Builds 1/2/…/10 under the temporary folder, which puts the folder itself ten steps up
        // and its "1" nine steps up.
        QStringList levels;
        for (int i = 1; i <= 10; ++i) {
            levels << QString::number(i);
        }
        options.programDir = root.filePath(levels.join('/'));
        auto tenDeep = EngineClient::forTests(options);
        // Written first and alone, so the empty result shows that the tenth step up is not
        // searched.
        writeFile(root.filePath(".venv/bin/talvixw"), "", true);
        QCOMPARE(tenDeep->engineExecutable(), std::nullopt);
        writeFile(root.filePath("1/.venv/bin/talvixw"), "", true);
        QCOMPARE(tenDeep->engineExecutable(), std::optional(root.filePath("1/.venv/bin/talvixw")));

        // A ".venv" others may write to is passed over.
        QFile::setPermissions(root.filePath("1/.venv"), QFile::permissions(root.filePath("1/.venv")) |
                                                            QFile::WriteGroup | QFile::WriteOther);
        // The program and its bin folder keep their modes, so the refusal comes from ".venv"
        // alone. The copy ten steps up is still on disk but out of reach, so nothing is left to
        // find.
        QCOMPARE(tenDeep->engineExecutable(), std::nullopt);
    }

    // Running means status 200 exactly: 204 is a success too and still counts as not running.
    void health_data() {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<bool>("running");
        QTest::newRow("200") << FakeAnswer::empty(200) << true;
        QTest::newRow("204") << FakeAnswer::empty(204) << false;
        QTest::newRow("401") << FakeAnswer::json(QJsonObject{}, 401) << false;
        QTest::newRow("500") << FakeAnswer::empty(500) << false;
        QTest::newRow("dropped") << FakeAnswer::closeAfterRequest() << false;
        QTest::newRow("silent") << FakeAnswer::noAnswer() << false;
    }
    // The client's own time limit is replaced by 200 ms, so the "silent" row ends quickly with
    // false instead of waiting the full time.
    void health() {
        QFETCH(FakeAnswer, answer);
        QFETCH(bool, running);
        m_server->answerAll(answer);
        EngineClient::TestOptions options;
        options.port = m_server->port();
        options.adjustLimit = [](std::chrono::milliseconds) { return 200ms; };
        auto client = EngineClient::forTests(options);
        QCOMPARE(awaitTask(client->isRunning()), running);
        const RecordedRequest& probe = m_server->requests().first();
        QCOMPARE(probe.method, "GET");
        QCOMPARE(probe.target, "/health");
        // init() did put a token on disk, so the missing header is not for want of one.
        QVERIFY(!probe.hasHeader("Authorization"));
        QVERIFY(!probe.hasHeader("Content-Type"));
        // Only a dropped connection is tried twice.
        QCOMPARE(m_server->requests().size(), answer.mode == FakeAnswer::Mode::CloseAfterRequest ? 2 : 1);
    }

    // The first statusJson() makes the client load "one". After the file changes, ensureRunning()
    // succeeds on the health answer alone and must leave the loaded token in place; a fresh
    // reading would show "two".
    void alreadyRunningStartsNothingAndKeepsToken() {
        // A program that could be started is in place, so a missing marker means that no start was
        // tried and not that nothing was found.
        writeEngineScript(m_program->filePath("engine/talvixw"), m_marker);
        m_server->setHandler([](const RecordedRequest& request) {
            return request.target == "/health" ? FakeAnswer::empty(200) : FakeAnswer::json(QJsonObject{});
        });
        auto client = makeClient();
        awaitTask(client->statusJson());
        writeFile(m_home->file("api.token"), "two");
        QVERIFY(awaitTask(client->ensureRunning()));
        awaitTask(client->statusJson());
        QCOMPARE(lastToken(), "Bearer one");
        // A wrongly started script writes its marker from its own process, a moment after the call
        // returns. Without this pause the check could pass too early.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(m_marker));
    }

    // With no program to start there is nothing to wait for: one look at /health, no further
    // probes, and no other request.
    void noProgramGivesFalse() {
        m_server->answerAll(FakeAnswer::empty(503));
        auto client = makeClient();
        QCOMPARE(awaitTask(client->ensureRunning()), false);
        QCOMPARE(healthRequests(), 1);
        QCOMPARE(m_server->requests().size(), 1);
    }

    void refusedStartGivesFalse() {
        // Present but not a program the system will run.
        writeFile(m_program->filePath("engine/talvixw"), "#!/bin/sh\n", false);
        // Sets the whole mode, so no execute bit is left for anybody and the system refuses the
        // start. A failed start must return at once, which the single health request shows.
        QFile::setPermissions(m_program->filePath("engine/talvixw"), QFile::ReadOwner | QFile::WriteOwner);
        m_server->answerAll(FakeAnswer::empty(503));
        auto client = makeClient();
        QCOMPARE(awaitTask(client->ensureRunning()), false);
        QCOMPARE(healthRequests(), 1);
    }

    void startsTheEngineAndForgetsToken() {
        writeEngineScript(m_program->filePath("engine/talvixw"), m_marker);
        healthAfterStart();
        auto client = makeClient();
        // Makes the client load "one" before the start, so that the later "two" proves the old
        // token was dropped.
        awaitTask(client->statusJson());
        QCOMPARE(lastToken(), "Bearer one");
        writeFile(m_home->file("api.token"), "two");

        QVERIFY(awaitTask(client->ensureRunning()));
        // The whole file is compared: one start, with "agent" as its sole argument, and the
        // newline from echo.
        QCOMPARE(readFile(m_marker), "agent\n");
        awaitTask(client->statusJson());
        QCOMPARE(lastToken(), "Bearer two");
    }

    void engineThatNeverAnswers() {
        writeEngineScript(m_program->filePath("engine/talvixw"), m_marker);
        m_server->setHandler([](const RecordedRequest& request) {
            return request.target == "/health" ? FakeAnswer::empty(503) : FakeAnswer::json(QJsonObject{});
        });
        // Not makeClient(): its wait of 3000 ms would be spent in full here, since /health answers
        // 503 throughout.
        EngineClient::TestOptions options;
        options.port = m_server->port();
        options.programDir = m_program->path();
        options.startWait = 300ms;
        options.probeStep = 50ms;
        auto client = EngineClient::forTests(options);
        awaitTask(client->statusJson());
        QCOMPARE(awaitTask(client->ensureRunning()), false);
        // The script runs as a separate process, so its marker may appear later than the result of
        // ensureRunning().
        QTRY_VERIFY(QFile::exists(m_marker));
        // The first look, then probes every step until the wait is over.
        QVERIFY(healthRequests() >= 3);
        // The token is forgotten only after the engine answered.
        writeFile(m_home->file("api.token"), "two");
        awaitTask(client->statusJson());
        QCOMPARE(lastToken(), "Bearer one");
    }

    // QCoro tasks begin to run when they are called, so both calls are under way before either is
    // awaited. Two separate starts would leave "agent\nagent\n" in the marker.
    void concurrentCallsShareOneStart() {
        writeEngineScript(m_program->filePath("engine/talvixw"), m_marker);
        healthAfterStart();
        auto client = makeClient();
        auto first = client->ensureRunning();
        auto second = client->ensureRunning();
        QVERIFY(awaitTask(std::move(first)));
        QVERIFY(awaitTask(std::move(second)));
        QCOMPARE(readFile(m_marker), "agent\n");
        // Once that start is over, a new call looks again on its own.
        QVERIFY(awaitTask(client->ensureRunning()));
        QCOMPARE(readFile(m_marker), "agent\n");
    }

    // pidRule() passes 777 as the test's own pid and 2147483647 as the largest, so the accepted
    // range is 2 to that limit without 777. Spaces and line ends around the digits are dropped;
    // inside them they spoil the text.
    void pidRule_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("pid"); // 0: not trusted
        QTest::newRow("empty") << QByteArray("") << 0LL;
        QTest::newRow("blank") << QByteArray(" \n") << 0LL;
        QTest::newRow("letters after digits") << QByteArray("12a") << 0LL;
        QTest::newRow("sign") << QByteArray("+12") << 0LL;
        QTest::newRow("negative") << QByteArray("-5") << 0LL;
        QTest::newRow("inner space") << QByteArray("1 2") << 0LL;
        QTest::newRow("zero") << QByteArray("0") << 0LL;
        QTest::newRow("the first process") << QByteArray("1") << 0LL;
        QTest::newRow("two") << QByteArray("2") << 2LL;
        QTest::newRow("own") << QByteArray("777") << 0LL;
        QTest::newRow("above the largest pid") << QByteArray("2147483648") << 0LL;
        QTest::newRow("largest pid") << QByteArray("2147483647") << 2147483647LL;
        // More digits than 64 bits can hold: the number must be refused and not wrap round to a
        // small pid that looks valid.
        QTest::newRow("huge") << QByteArray("99999999999999999999999999") << 0LL;
        QTest::newRow("trimmed") << QByteArray(" 4242\r\n") << 4242LL;
        // Read as decimal in spite of the zeros; as octal it would be 34.
        QTest::newRow("leading zeros") << QByteArray("0042") << 42LL;
        QTest::newRow("unicode digit") << QByteArray("\xd9\xa4") << 0LL;
    }
    void pidRule() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, pid);
        const auto result = trustedEnginePid(std::string_view(text.constData(), std::size_t(text.size())),
                                             777, std::uint64_t(INT_MAX));
        // No result is shown as 0, which no row expects as an accepted pid.
        QCOMPARE(result ? qint64(*result) : 0LL, pid);
    }

    void endStuckEngine_data() {
        QTest::addColumn<QString>("pidFile"); // "<missing>", "<own>", "<sleep>" or the text
        QTest::newRow("missing") << "<missing>";
        QTest::newRow("empty") << "";
        QTest::newRow("not a number") << "12a";
        QTest::newRow("the first process") << "1";
        QTest::newRow("own pid") << "<own>";
        QTest::newRow("huge") << "99999999999999999999";
        QTest::newRow("another program") << "<sleep>";
    }
    // In every row both calls must report false: the file is missing, its text is refused by the
    // pid rule, or the process is not the engine.
    void endStuckEngine() {
        QFETCH(QString, pidFile);
        QProcess other;
        if (pidFile == "<sleep>") {
            // A real process that outlasts the test by far. Its pid passes the pid rule, so the
            // refusal has to come from what program it is.
            other.start(QStandardPaths::findExecutable("sleep"), {"30"});
            QVERIFY(other.waitForStarted());
            pidFile = QString::number(other.processId());
        } else if (pidFile == "<own>") {
            pidFile = QString::number(QCoreApplication::applicationPid());
        }
        if (pidFile != "<missing>") {
            writeFile(m_home->file("agent.pid"), pidFile.toUtf8());
        }
        auto client = makeClient();
        // Asked before ending anything, so a wrong match shows up here first.
        QCOMPARE(client->engineProcessAlive(), false);
        QCOMPARE(awaitTask(client->endStuckEngine()), false);
        if (other.state() != QProcess::NotRunning) {
            // Not the engine's name: left alone.
            QVERIFY(!other.waitForFinished(200));
            // Ends the helper here; otherwise QProcess would kill it in its destructor and print a
            // warning.
            other.kill();
            other.waitForFinished();
        }
    }

    // The counterpart of the "<sleep>" row: the same program under another name is now recognised.
    // It lies directly in the program folder and not where the search rule looks, so it is not the
    // place that makes the match.
    void endsTheEngineProcess() {
        // A long-running program under the engine's name.
        const QString engine = m_program->filePath("talvixw");
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), engine));
        QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess process;
        process.start(engine, {"30"});
        QVERIFY(process.waitForStarted());
        // The trailing newline is dropped by the pid rule, as in the "trimmed" row.
        writeFile(m_home->file("agent.pid"), QByteArray::number(process.processId()) + "\n");

        auto client = makeClient();
        QVERIFY(client->engineProcessAlive());
        QVERIFY(awaitTask(client->endStuckEngine()));
        // QProcess learns of the end through the event loop, so the state may lag behind the
        // finished call.
        QTRY_COMPARE(process.state(), QProcess::NotRunning);
        // CrashExit shows that the process was ended from outside; a sleep that ran out would
        // report NormalExit.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QVERIFY(!client->engineProcessAlive());
        // With the process gone there is nothing left to end, so a repeated call reports false and
        // does not count as a success.
        QCOMPARE(awaitTask(client->endStuckEngine()), false);
    }
};

// A Q_OBJECT class in a .cpp file needs the .moc include that follows; without it the class's
// meta-object is undefined at link time.
TALVIX_TEST_GUILESS_MAIN(EngineDiscoveryTest)
#include "engine_discovery_test.moc"
