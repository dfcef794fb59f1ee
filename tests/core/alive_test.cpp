/*
 * Checks what a coroutine still does after it awaits through alive, once with its owner living and
 * once with its owner deleted. A Reader makes one status read against a fake engine and counts the
 * steps it runs after the await. The first test lets the read end and expects the value or the
 * failure; the second deletes the Reader while the server holds the request, then releases the
 * answer and expects a count of zero. Both run with a good answer and with a 503.
 */
#include "core/alive.h"
#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace talvix;
using namespace talvix::test;

namespace {

// Stands in for a page: one engine read, then what a page does with the answer.
class Reader : public QObject {
public:
    explicit Reader(EngineClient* client) : m_client(client) {}

    // One step is counted inside the try or the catch and one after it, so a living reader ends at
    // 2 on both paths.
    QCoro::Task<> read() {
        try {
            const QJsonObject answer = co_await alive(this, m_client->statusJson());
            m_answer = answer;
            ++*m_after;
        } catch (const EngineException& e) {
            m_failure = e.message();
            ++*m_after;
        }
        ++*m_after;
    }

    EngineClient* m_client;
    // Shared, so that a test can hold the count and still read it after the Reader is deleted.
    std::shared_ptr<int> m_after = std::make_shared<int>(0);
    QJsonObject m_answer;
    QString m_failure;
};

std::unique_ptr<EngineClient> clientFor(const TestHome& home, const FakeEngineServer& server) {
    QFile token(home.file("api.token"));
    if (token.open(QIODevice::WriteOnly))
        token.write("secret");
    EngineClient::TestOptions options;
    options.port = server.port();
    return EngineClient::forTests(options);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class AliveTest : public QObject {
    Q_OBJECT
private slots:
    // The log drops a text repeated within a minute, so memory left by an earlier row could hide a
    // record here.
    void init() { CrashLog::resetForTests(); }

    void theValueOrTheFailureReachesALivingOwner_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("answer") << false;
        QTest::newRow("engine failure") << true;
    }
    void theValueOrTheFailureReachesALivingOwner() {
        QFETCH(bool, fail);
        TestHome home;
        FakeEngineServer server;
        QVERIFY(server.listen());
        server.answerAll(fail ? FakeAnswer::text("busy", 503)
                              : FakeAnswer::json(QJsonObject{{"state", "protected"}}));
        const auto client = clientFor(home, server);
        Reader reader(client.get());
        awaitTask(reader.read());
        QCOMPARE(*reader.m_after, 2);
        QCOMPARE(reader.m_failure.isEmpty(), !fail);
        QCOMPARE(reader.m_answer.value("state").toString(), fail ? QString() : QStringLiteral("protected"));
    }

    // Deleted while its request is on the way: nothing after the await runs, however the
    // request ends, and spawn writes nothing to the crash log.
    void aGoneOwnerRunsNothingMoreAndLogsNothing_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("answer") << false;
        QTest::newRow("engine failure") << true;
    }
    void aGoneOwnerRunsNothingMoreAndLogsNothing() {
        QFETCH(bool, fail);
        TestHome home;
        FakeEngineServer server;
        QVERIFY(server.listen());
        server.answerAll(FakeAnswer::noAnswer());
        const auto client = clientFor(home, server);
        auto* reader = new Reader(client.get());
        const std::shared_ptr<int> after = reader->m_after;
        bool ended = false;
        // The task and the flag are parameters because a coroutine keeps those in its frame, while
        // captures would go with the temporary lambda.
        spawn([](QCoro::Task<> task, bool* ended) -> QCoro::Task<> {
            // The destructor runs when the coroutine ends, by return or by exception, so the flag
            // needs no line after the await.
            struct Mark {
                bool* flag;
                ~Mark() { *flag = true; }
            } mark{ended};
            co_await std::move(task);
        }(reader->read(), &ended));
        // The request must have arrived before the delete, or this would not be an answer on its
        // way.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 30'000);
        delete reader;
        QCOMPARE(server.answerHeld(fail ? FakeAnswer::text("busy", 503)
                                        : FakeAnswer::json(QJsonObject{{"state", "protected"}})),
                 1);
        QTRY_VERIFY_WITH_TIMEOUT(ended, 30'000);
        QCOMPARE(*after, 0);
        QCOMPARE(readAll(home.file("app-errors.log")), QByteArray());
    }
};

TALVIX_TEST_GUILESS_MAIN(AliveTest)
#include "alive_test.moc"
