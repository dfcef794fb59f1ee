/*
 * Runs the engine client against servers on the loopback address and tests the layers below it
 * alone: the answer reader, the single HTTP exchange and the lookup of socket owners. init makes a
 * home folder with a key file, a fake engine and a client for its port; tests that need other
 * options replace the client. Failures come out of the coroutines as exceptions whose sentence,
 * status code and unreachable flag are compared. Two rules recur: the key goes to the user's own
 * engine alone, and the way bytes are split over reads changes nothing.
 */
#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_answer.h"
#include "core/engine/engine_client.h"
#include "core/engine/http_exchange.h"
#include "core/platform/engine_peer.h"
#include "core/platform/listener_owner_rule.h"
#include "core/platform/loopback_socket_linux.h"
#include "support/fake_engine_server.h"
#include "support/test_files.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <unistd.h>

using namespace talvix;
using namespace talvix::test;
using namespace std::chrono_literals;

namespace {

// Files under /proc report no size, so the text is read until it ends. A file that can't be opened
// gives an empty text.
std::string procText(const char* path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// One request of each verb.
QCoro::Task<> sendWithVerb(EngineClient& client, QString verb) {
    // The tests need one call for each way of sending, because the client may repeat a read but
    // not a change. Whatever is not GET, POST or PUT ends in the last branch.
    if (verb == "GET") {
        co_await client.statusJson();
    } else if (verb == "POST") {
        co_await client.resume();
    } else if (verb == "PUT") {
        // A named value stays in the coroutine's frame until the await is over.
        const QJsonObject changes{{"quiet_mode", true}};
        co_await client.saveSettings(changes);
    } else {
        co_await client.untrust("abc");
    }
}

// Plays the engine for one exchange at a time: reads a whole request, then writes the answer in
// the pieces given, one piece per turn of the event loop, so that the client meets them in many
// reads, and closes the connection after the last piece when asked to.
class PacedAnswerServer : public QObject {
public:
    explicit PacedAnswerServer(QList<QByteArray> pieces, bool closeAfter = true)
        : m_pieces(std::move(pieces)), m_closeAfter(closeAfter) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            }
        });
    }
    // The queue length has to be set before listening starts, or it has no effect on this socket.
    // No port is named, so the system picks a free one.
    bool listen(int backlog = 50) {
        m_server.setListenBacklogSize(backlog);
        return m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    QTcpServer& server() { return m_server; }
    // The whole request of the last exchange, as it arrived.
    const QByteArray& request() const { return m_request; }

private:
    // Called for each batch of bytes. It returns without a word until the head and the whole
    // announced body are there, so the answer can't overtake a request that comes in many parts.
    void readFrom(QTcpSocket* socket) {
        m_request += socket->readAll();
        const qsizetype headEnd = m_request.indexOf("\r\n\r\n");
        if (headEnd < 0 || m_answering) {
            return;
        }
        // Stays 0 when the head names no length, so a GET counts as whole at its blank line.
        qsizetype length = 0;
        for (const QByteArray& line : m_request.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                // 15 is the length of "content-length:". Trimming also takes off the carriage
                // return that splitting at the line feed leaves behind.
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        // The 4 stands for the blank line's own bytes: with the head's end at 100 and a length of
        // 2, the request is whole at 106 bytes.
        if (m_request.size() < headEnd + 4 + length) {
            return;
        }
        m_answering = true;
        writePiece(socket, 0);
    }
    // Writes one piece and sets itself up for the next. With an empty list the first call goes
    // straight to the closing step, which gives a connection that ends without a word.
    void writePiece(QTcpSocket* socket, qsizetype index) {
        if (index == m_pieces.size()) {
            if (m_closeAfter) {
                socket->disconnectFromHost();
            }
            return;
        }
        socket->write(m_pieces[index]);
        // Hands the piece to the system now; left in the socket's buffer, several pieces could go
        // out together and arrive as one read.
        socket->flush();
        // A timer of zero length lets the event loop run once before the next piece. The socket is
        // the timer's context, so nothing more is written once it has been deleted.
        QTimer::singleShot(0, socket, [this, socket, index] { writePiece(socket, index + 1); });
    }

    QTcpServer m_server;
    QList<QByteArray> m_pieces;
    bool m_closeAfter;
    // Set once and not cleared, and the request is kept as well, so one server object plays a
    // single exchange.
    bool m_answering = false;
    QByteArray m_request;
};

// `bytes` cut into pieces of `size` bytes.
QList<QByteArray> piecesOf(const QByteArray& bytes, qsizetype size) {
    QList<QByteArray> pieces;
    // The last piece may be shorter: 11 bytes in pieces of 5 give 5, 5 and 1. The size must be
    // above zero, or the loop would not move on.
    for (qsizetype at = 0; at < bytes.size(); at += size) {
        pieces << bytes.mid(at, size);
    }
    return pieces;
}

} // namespace

class EngineClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeEngineServer> m_server;
    std::unique_ptr<EngineClient> m_client;

    // A test's hooks are kept and the port alone is overwritten. The server must be listening by
    // then, because its port is read here.
    std::unique_ptr<EngineClient> makeClient(EngineClient::TestOptions options = {}) {
        options.port = m_server->port();
        return EngineClient::forTests(std::move(options));
    }

private slots:
    void init() {
        m_home = std::make_unique<TestHome>();
        // The client reads this file at its first request and not when it is made, so a test can
        // still change it before asking.
        writeFile(m_home->file("api.token"), "secret-1");
        m_server = std::make_unique<FakeEngineServer>();
        QVERIFY(m_server->listen());
        m_client = makeClient();
    }
    void cleanup() {
        // Taken down in the reverse order of making: the client goes before the server it talks to
        // and the home folder its key comes from.
        m_client.reset();
        m_server.reset();
        m_home.reset();
    }

    // A connection that fails: a GET is sent once more, nothing else is repeated.
    void connectionFails_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("closeOnAccept"); // else: read the request, then close
        QTest::addColumn<int>("attempts");
        for (bool onAccept : {true, false}) {
            const char* how = onAccept ? "closed on accept" : "closed after request";
            // A GET changes nothing, so it may be sent twice. For the other verbs the client can't
            // know whether the engine acted before the connection broke, and a second try could do
            // the same thing again.
            QTest::addRow("GET %s", how) << "GET" << onAccept << 2;
            QTest::addRow("POST %s", how) << "POST" << onAccept << 1;
            QTest::addRow("PUT %s", how) << "PUT" << onAccept << 1;
            QTest::addRow("DELETE %s", how) << "DELETE" << onAccept << 1;
        }
    }
    void connectionFails() {
        QFETCH(QString, verb);
        QFETCH(bool, closeOnAccept);
        QFETCH(int, attempts);
        // This switch decides between the two kinds of failure: when it is off, the server reads
        // the request first and then closes, as the next line asks.
        m_server->setCloseOnAccept(closeOnAccept);
        m_server->answerAll(FakeAnswer::closeAfterRequest());
        const auto failure = failureOf(sendWithVerb(*m_client, verb));
        QVERIFY(failure);
        QCOMPARE(failure->message(), "The Talvix engine is not running.");
        QVERIFY(failure->unreachable());
        QCOMPARE(failure->statusCode(), std::nullopt);
        QCOMPARE(m_server->connectionCount(), attempts);
        // A server that closes on accept reads no request, so in that case the connections are the
        // one thing to count.
        if (!closeOnAccept) {
            QCOMPARE(m_server->requests().size(), attempts);
        }
    }

    void nothingListening() {
        const quint16 port = m_server->port();
        m_server->close();
        EngineClient::TestOptions options;
        options.port = port;
        // Nobody listens, so the real listener check alone refuses the token.
        auto client = EngineClient::forTests(options);
        const auto failure = failureOf(client->statusJson());
        QVERIFY(failure);
        QCOMPARE(failure->message(), "The Talvix engine is not running.");
        QVERIFY(failure->unreachable());
        // And the health probe, which skips that check, simply sees no engine.
        QCOMPARE(awaitTask(client->isRunning()), false);
    }

    void timeOutIsNotRepeatedAndLateAnswerIsIgnored() {
        EngineClient::TestOptions options;
        // The hook is given the limit the client would use and returns the one to use instead, so
        // the test waits 200 ms and not the full time.
        options.adjustLimit = [](std::chrono::milliseconds) { return 200ms; };
        m_client = makeClient(options);
        m_server->answerAll(FakeAnswer::noAnswer());
        const auto failure = failureOf(m_client->statusJson());
        QVERIFY(failure);
        QCOMPARE(failure->message(), "The Talvix engine took too long to answer.");
        // Too slow is not the same as absent: the request did arrive, so the failure must not
        // claim that the engine can't be reached. The count of one request below shows that even a
        // GET is not repeated here.
        QVERIFY(!failure->unreachable());
        QCOMPARE(failure->statusCode(), std::nullopt);
        QCOMPARE(m_server->requests().size(), 1);

        // A 401 arriving now must not clear the token: the next request still sends the old one.
        m_server->answerHeld(FakeAnswer::json(QJsonObject{}, 401));
        // Gives the event loop time to deliver the late 401 before the file changes. From then on
        // the cached key and the file differ, so the header of the next request shows which of
        // them was used.
        QTest::qWait(50);
        writeFile(m_home->file("api.token"), "secret-2");
        m_server->answerAll(FakeAnswer::json(QJsonObject{{"ok", true}}));
        QCOMPARE(awaitTask(m_client->statusJson()), (QJsonObject{{"ok", true}}));
        QCOMPARE(m_server->requests().last().header("Authorization"), "Bearer secret-1");
    }

    // A client that goes while answers are on their way: the waiting callers hear "not running"
    // and nothing touches the gone client.
    void clientGoneWhileAnswersAreOnTheirWay() {
        m_server->answerAll(FakeAnswer::noAnswer());
        std::optional<QString> request;
        std::optional<bool> probe;
        // The coroutine reaches its variables through the lambda's captures, so the lambda has a
        // name and lives to the end of the test instead of being called as a temporary.
        const auto asking = [&]() -> QCoro::Task<> {
            try {
                co_await m_client->statusJson();
                request = QStringLiteral("answered");
            } catch (const EngineException& error) {
                request = error.message();
            }
        };
        const auto probing = [&]() -> QCoro::Task<> { probe = co_await m_client->ensureRunning(); };
        // A task starts running when it is called, so both requests go out here without being
        // awaited.
        auto first = asking();
        auto second = probing();
        QTRY_COMPARE(m_server->requests().size(), 2);
        // Both requests have reached the server by now, so the client goes while two callers wait
        // on it.
        m_client.reset();
        m_server->answerHeld(FakeAnswer::json(QJsonObject{{"ok", true}}));
        QTRY_VERIFY(request.has_value());
        QCOMPARE(*request, QStringLiteral("The Talvix engine is not running."));
        // The probe reports a missing engine as false and does not throw, unlike the status
        // request.
        QTRY_COMPARE(probe, std::optional(false));
    }

    // How answers are decoded and which sentence each failure carries.
    void answers_data() {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<QString>("message");  // empty: success
        QTest::addColumn<int>("status");       // the failure's status code, -1 for none
        QTest::addColumn<QByteArray>("value"); // success: the answer as compact JSON, "" for none

        const QString bad = kCouldNotUnderstand;
        QTest::newRow("object") << FakeAnswer::json(QJsonObject{{"a", 1}}) << "" << -1
                                << QByteArray(R"({"a":1})");
        // A bare value is valid JSON too, though QJsonDocument itself holds just objects and
        // arrays.
        QTest::newRow("scalar") << FakeAnswer::text("true", 200, "application/json") << "" << -1
                                << QByteArray("true");
        // Success without a body gives an undefined value, which differs from a JSON null.
        QTest::newRow("empty 200") << FakeAnswer::empty() << "" << -1 << QByteArray();
        QTest::newRow("204") << FakeAnswer::empty(204) << "" << -1 << QByteArray();
        // The lambda is called on the spot, because the mode has to be changed after the answer is
        // built.
        QTest::newRow("chunked") << [] {
            FakeAnswer a = FakeAnswer::json(QJsonObject{{"chunked", QJsonArray{1, 2, 3}}});
            a.mode = FakeAnswer::Mode::Chunked;
            return a;
        }() << "" << -1 << QByteArray(R"({"chunked":[1,2,3]})");
        // The byte E9 is é in Latin-1 and comes out as the two bytes C3 A9 in UTF-8. Without a
        // charset, text/plain is read as Latin-1 and application/json as UTF-8, so the same bytes
        // fail in the "invalid UTF-8" row.
        QTest::newRow("text/plain read as Latin-1") << FakeAnswer::text("\"caf\xe9\"", 200, "text/plain")
                                                    << "" << -1 << QByteArray("\"caf\xc3\xa9\"");
        QTest::newRow("charset named")
            << FakeAnswer::text("\"caf\xe9\"", 200, "application/json; charset=ISO-8859-1") << "" << -1
            << QByteArray("\"caf\xc3\xa9\"");
        QTest::newRow("json is UTF-8") << FakeAnswer::text("\"caf\xc3\xa9\"", 200, "application/json") << ""
                                       << -1 << QByteArray("\"caf\xc3\xa9\"");
        QTest::newRow("invalid UTF-8")
            << FakeAnswer::text("\"caf\xe9\"", 200, "application/json") << bad << -1 << QByteArray();
        // Objects and arrays are read straight from their bytes: the same rule holds there.
        QTest::newRow("invalid UTF-8 in an object")
            << FakeAnswer::text("{\"s\xa1i\":[]}", 200, "application/json") << bad << -1 << QByteArray();
        // The bad byte sits where an escape letter is expected, so the escape must not hide it
        // from the check.
        QTest::newRow("invalid UTF-8 after a backslash")
            << FakeAnswer::text("{\"\\\xa1\":[]}", 200, "application/json") << bad << -1 << QByteArray();
        QTest::newRow("invalid UTF-8 in an array")
            << FakeAnswer::text("[\"\\\xe9\"]", 200, "application/json; charset=utf-8") << bad << -1
            << QByteArray();
        QTest::newRow("not JSON 200")
            << FakeAnswer::text("<html>", 200, "text/html") << bad << -1 << QByteArray();
        // Put between brackets this would pass as an array of two, yet it is not one JSON value
        // and must be refused.
        QTest::newRow("two values") << FakeAnswer::text("1,2", 200, "application/json") << bad << -1
                                    << QByteArray();
        // The text of an error page is not shown to the user; the status code alone makes up the
        // sentence.
        QTest::newRow("not JSON 500")
            << FakeAnswer::text("Internal error", 500) << "Request failed (500)" << 500 << QByteArray();
        QTest::newRow("empty 500") << FakeAnswer::empty(500) << "Request failed (500)" << 500 << QByteArray();
        QTest::newRow("detail text") << FakeAnswer::json(QJsonObject{{"detail", "No such scan."}}, 404)
                                     << "No such scan. (404)" << 404 << QByteArray();
        // Just the "msg" texts are joined, with "; " between them. The "input" field repeats what
        // was sent, here a PIN, and must not turn up in a message or a log.
        QTest::newRow("detail list")
            << FakeAnswer::json(
                   QJsonObject{{"detail", QJsonArray{QJsonObject{{"loc", QJsonArray{"body", "pin"}},
                                                                 {"msg", "field required"},
                                                                 {"input", "1234-secret"}},
                                                     QJsonObject{{"msg", "value is not a valid integer"}}}}},
                   422)
            << "field required; value is not a valid integer (422)" << 422 << QByteArray();
        QTest::newRow("detail list without messages")
            << FakeAnswer::json(QJsonObject{{"detail", QJsonArray{QJsonObject{{"input", "x"}}}}}, 422)
            << "Request failed (422)" << 422 << QByteArray();
        // A detail that is not text, such as an object or a number, is shown as compact JSON, so
        // its content is not lost.
        QTest::newRow("detail object")
            << FakeAnswer::json(QJsonObject{{"detail", QJsonObject{{"code", 7}}}}, 409)
            << R"({"code":7} (409))" << 409 << QByteArray();
        QTest::newRow("detail number")
            << FakeAnswer::json(QJsonObject{{"detail", 12}}, 400) << "12 (400)" << 400 << QByteArray();
        {
            // A toast holds one line: a long text with line breaks comes out capped, on one line.
            const QString longDetail = "Disk\r\nfull:\n\n" + QString(10000, 'x') + "\ntail";
            // Runs of line breaks become one space: "Disk full: " is 11 characters, 288 x follow
            // and the ellipsis makes 300. The status code comes after the cap and is not counted
            // in it.
            QTest::newRow("long detail with line breaks")
                << FakeAnswer::json(QJsonObject{{"detail", longDetail}}, 500)
                << "Disk full: " + QString(288, 'x') + QChar(0x2026) + " (500)" << 500 << QByteArray();
            QTest::newRow("detail of exactly 300")
                << FakeAnswer::json(QJsonObject{{"detail", QString(300, 'y')}}, 500)
                << QString(300, 'y') + " (500)" << 500 << QByteArray();
            // One character over the limit costs two: 299 stay and the ellipsis takes the last
            // place, so the result is 300 long again.
            QTest::newRow("detail of 301")
                << FakeAnswer::json(QJsonObject{{"detail", QString(301, 'y')}}, 500)
                << QString(299, 'y') + QChar(0x2026) + " (500)" << 500 << QByteArray();
            // The emoji takes two UTF-16 units, at positions 298 and 299. A cut after 299 units
            // would leave half of it, so the text ends at 298 and comes out one shorter than
            // usual.
            QTest::newRow("a surrogate pair is not cut")
                << FakeAnswer::json(
                       QJsonObject{{"detail",
                                    QString(298, 'y') + QString::fromUtf8("\U0001F600z") + QString(10, 'y')}},
                       500)
                << QString(298, 'y') + QChar(0x2026) + " (500)" << 500 << QByteArray();
            // Nothing is left once the breaks are folded, so this is treated like an answer
            // without a detail.
            QTest::newRow("only line breaks") << FakeAnswer::json(QJsonObject{{"detail", "\r\n\t\n"}}, 500)
                                              << "Request failed (500)" << 500 << QByteArray();
            QTest::newRow("validation messages on lines")
                << FakeAnswer::json(QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "bad\nvalue"}}}}},
                                    422)
                << "bad value (422)" << 422 << QByteArray();
        }
        QTest::newRow("detail null") << FakeAnswer::json(QJsonObject{{"detail", QJsonValue::Null}}, 400)
                                     << "Request failed (400)" << 400 << QByteArray();
        // A detail is looked for in an object alone; the word "detail" inside an array means
        // nothing.
        QTest::newRow("error answer is an array")
            << FakeAnswer::json(QJsonArray{"detail"}, 400) << "Request failed (400)" << 400 << QByteArray();
        // Following the address would take the request away from the engine, so the redirect ends
        // as a plain failure with its code.
        QTest::newRow("redirect is a failure") << [] {
            FakeAnswer a = FakeAnswer::empty(302);
            a.headers = {{"Location", "http://example.com/"}};
            return a;
        }() << "Request failed (302)" << 302 << QByteArray();
        // A 401 has a sentence of its own and carries no status code, whatever detail the engine
        // sent.
        QTest::newRow("401") << FakeAnswer::json(QJsonObject{{"detail", "bad token"}}, 401)
                             << "The engine rejected this app. Restart the engine and try again." << -1
                             << QByteArray();
        // Something that doesn't speak HTTP is not the engine, so it reads the same as nobody
        // listening.
        QTest::newRow("not HTTP") << FakeAnswer::raw("hello\r\n\r\n") << "The Talvix engine is not running."
                                  << -1 << QByteArray();
        // Ten bytes are promised and two arrive before the end. The answer counts as a broken
        // connection and its two bytes are not passed on, though they are valid JSON.
        QTest::newRow("cut short") << FakeAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}")
                                   << "The Talvix engine is not running." << -1 << QByteArray();
        QTest::newRow("length until close")
            << FakeAnswer::raw("HTTP/1.1 200 OK\r\n\r\n[7]") << "" << -1 << QByteArray("[7]");
    }
    void answers() {
        QFETCH(FakeAnswer, answer);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QByteArray, value);
        m_server->answerAll(answer);
        QJsonValue result;
        std::optional<EngineException> failure;
        try {
            // An answer-shaped operation passes on whatever was decoded.
            result = awaitTask(m_client->cancelScan("s1"));
        } catch (const EngineException& error) {
            failure = error;
        }
        if (message.isEmpty()) {
            // The message text may be built even when the check holds, so it must not read from an
            // empty optional.
            QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
            if (value.isEmpty()) {
                QVERIFY(result.isUndefined());
            } else {
                // QJsonDocument can't hold a bare value, so it is wrapped in an array and the
                // brackets are cut off again: "[true]" has 6 characters, and the 4 from position 1
                // are "true".
                QByteArray text = QJsonDocument(QJsonArray{result}).toJson(QJsonDocument::Compact);
                QCOMPARE(text.mid(1, text.size() - 2), value);
            }
            return;
        }
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->statusCode(), status < 0 ? std::nullopt : std::optional<int>(status));
        // The flag must go with the "not running" sentence and with no other, in both directions.
        QCOMPARE(failure->unreachable(), message == "The Talvix engine is not running.");
        // The retry belongs to GETs only; a redirect is never followed.
        QCOMPARE(m_server->requests().size(), 1);
    }

    // An engine error nobody catches reaches the error log as the same one short line.
    void longErrorTextInTheLog() {
        // A text that an earlier test recorded within the last minute would otherwise be dropped
        // as a repeat.
        CrashLog::resetForTests();
        // The breaks become spaces, so "Disk full " takes 10 characters, 289 z follow and the
        // ellipsis is number 300.
        const QString detail = "Disk\nfull\r\n" + QString(10000, 'z');
        m_server->answerAll(FakeAnswer::json(QJsonObject{{"detail", detail}}, 500));
        // The client is handed over as a parameter, which stays in the coroutine's frame; a
        // capture would be gone with the temporary lambda. The name given to spawn becomes the
        // place in the record.
        spawn(
            [](EngineClient* client) -> QCoro::Task<> { co_await client->cancelScan("s1"); }(m_client.get()),
            "test");
        const QString path = m_home->file("app-errors.log");
        const auto logged = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains("Disk full"), 10000);
        const QString line = logged().split('\n').filter("Disk full").first();
        QVERIFY2(line.contains("test: Disk full " + QString(289, 'z') + QChar(0x2026) + " (500)"),
                 qPrintable(line));
        // One z more than the cap allows would mean that the log got a longer text than the
        // message shown to a user.
        QVERIFY(!line.contains(QString(290, 'z')));
    }

    // The same empty answer is a success for cancelScan in the table above. An operation that must
    // return an object has nothing to return, so here it is a failure, without a status code.
    void emptyAnswerToObjectOperation() {
        m_server->answerAll(FakeAnswer::empty());
        const auto failure = failureOf(m_client->trust());
        QVERIFY(failure);
        QCOMPARE(failure->message(), kCouldNotUnderstand);
        QCOMPARE(failure->statusCode(), std::nullopt);
    }

    void requestHeaders() {
        // Blanks and line breaks around the key are trimmed, as an editor may add them. The file
        // is written before the first request, since after that the cached key would be used.
        writeFile(m_home->file("api.token"), "  tok-en\r\n");
        awaitTask(m_client->statusJson());
        awaitTask(m_client->resume());
        const RecordedRequest get = m_server->requests().at(0);
        QCOMPARE(get.method, "GET");
        QCOMPARE(get.target, "/status");
        QCOMPARE(get.header("Authorization"), "Bearer tok-en");
        QCOMPARE(get.header("Content-Type"), "application/json");
        QCOMPARE(get.header("Host"), "127.0.0.1:" + QByteArray::number(m_server->port()));
        QVERIFY(get.body.isEmpty());
        QVERIFY(!get.hasHeader("Cookie"));
        const RecordedRequest post = m_server->requests().at(1);
        QCOMPARE(post.header("Content-Type"), "application/json");
        // A POST without arguments still sends an empty JSON object, so that its body fits the
        // content type.
        QCOMPARE(post.body, "{}");
    }

    void tokenIsCachedUntil401() {
        awaitTask(m_client->statusJson());
        writeFile(m_home->file("api.token"), "secret-2");
        awaitTask(m_client->statusJson());
        // The file already holds secret-2, but the key that was read first is used for as long as
        // the engine accepts it.
        QCOMPARE(m_server->requests().at(1).header("Authorization"), "Bearer secret-1");

        m_server->answerAll(FakeAnswer::json(QJsonObject{}, 401));
        // The rejected request itself fails. It also drops the cached key, so the next request
        // reads the file again.
        QVERIFY(failureOf(m_client->statusJson()));
        m_server->answerAll(FakeAnswer::json(QJsonObject{}));
        awaitTask(m_client->statusJson());
        QCOMPARE(m_server->requests().last().header("Authorization"), "Bearer secret-2");
    }

    void keyFile_data() {
        QTest::addColumn<QByteArray>("content"); // "<missing>", "<folder>" or the bytes
        QTest::addColumn<QString>("message");
        const QString unreadable =
            "Talvix couldn't read the engine's key file. Restart Talvix and try again.";
        QTest::newRow("missing") << QByteArray("<missing>")
                                 << "The Talvix engine has not been started on this computer yet.";
        QTest::newRow("a folder") << QByteArray("<folder>") << unreadable;
        // The length is given because the data holds a zero byte, at which a plain C string would
        // end.
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x00t", 4) << unreadable;
        // Trimming leaves a break in the middle alone. Sent as it is, it would end the
        // Authorization line and start a header of its own, so the key is refused.
        QTest::newRow("line break inside") << QByteArray("abc\nInjected: 1") << unreadable;
    }
    void keyFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = m_home->file("api.token");
        QFile::remove(path);
        if (content == "<folder>") {
            QVERIFY(QDir().mkdir(path));
        } else if (content != "<missing>") {
            writeFile(path, content);
        }
        const auto failure = failureOf(m_client->statusJson());
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->statusCode(), std::nullopt);
        QVERIFY(!failure->unreachable());
        // The key is read before connecting, so a bad file costs no connection, and the failure
        // above is not reported as an unreachable engine.
        QCOMPARE(m_server->connectionCount(), 0);

        // Nothing was cached: once the file is right, the next request reads it.
        QDir(path).removeRecursively();
        // The folder row needs the removal above and the file rows need this one; a new file can't
        // be written while either stands in the way.
        QFile::remove(path);
        writeFile(path, "fixed");
        awaitTask(m_client->statusJson());
        QCOMPARE(m_server->requests().last().header("Authorization"), "Bearer fixed");
    }

    void pathSegments_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("plain id") << "3f2a-11_b.c~d" << QByteArray("/scans/3f2a-11_b.c~d");
        // The dots may stay here, because the encoded slash makes the whole text one segment that
        // is not just dots.
        QTest::newRow("slash") << "../status" << QByteArray("/scans/..%2Fstatus");
        // A segment of nothing but dots means "this folder" or "one up" in a path, so such dots
        // are encoded although dots inside other names are not.
        QTest::newRow("dot dot") << ".." << QByteArray("/scans/%2E%2E");
        QTest::newRow("dot") << "." << QByteArray("/scans/%2E");
        QTest::newRow("query and fragment") << "a?b#c" << QByteArray("/scans/a%3Fb%23c");
        // An unencoded line break would end the request line, and the rest would be read as a
        // header.
        QTest::newRow("space and line break") << "a b\r\nX: y" << QByteArray("/scans/a%20b%0D%0AX%3A%20y");
        // The encoding works on UTF-8 bytes, so the one character é becomes %C3%A9.
        QTest::newRow("unicode") << QString::fromUtf8("f\xc3\xa9") << QByteArray("/scans/f%C3%A9");
    }
    void pathSegments() {
        QFETCH(QString, id);
        QFETCH(QByteArray, target);
        m_server->answerAll(FakeAnswer::json(QJsonObject{}));
        // How the call ends doesn't matter here; failureOf takes either outcome, and just the
        // request that arrived is looked at.
        failureOf(m_client->scan(id));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().target, target);
    }

    // Even a query text joined in unencoded cannot break the request line.
    void requestLineStaysIntact() {
        QVERIFY(failureOf(m_client->speedJunk("quick deep\r\nX: 1")));
        QCOMPARE(m_server->requests().size(), 1);
        // The colon stays as it is, unlike in a path segment, while the space and the line break
        // are encoded. No header named X may come of it.
        QCOMPARE(m_server->requests().first().target, "/speed/junk?mode=quick%20deep%0D%0AX:%201");
        QVERIFY(!m_server->requests().first().hasHeader("X"));
    }

    void listenerOfAnotherUserIsRefused() {
        int checks = 0;
        bool trusted = false;
        EngineClient::TestOptions options;
        // Stands in for the real check, counts its calls and reads "trusted" by reference, so the
        // test can change the verdict without making a new client.
        options.listenerTrusted = [&](quint16 port) {
            ++checks;
            return port == m_server->port() && trusted;
        };
        m_client = makeClient(options);
        const auto failure = failureOf(m_client->statusJson());
        QVERIFY(failure);
        QCOMPARE(failure->message(), "The Talvix engine is not running.");
        QVERIFY(failure->unreachable());
        // The check comes before the connection, so a refused listener sees nothing at all.
        QCOMPARE(m_server->connectionCount(), 0);
        // The health probe carries no token and is not checked.
        QVERIFY(awaitTask(m_client->isRunning()));

        // The listener's owner is read once per token; each connection's other end is checked on
        // its own (impostorAfterATrustedAnswer).
        trusted = true;
        checks = 0;
        awaitTask(m_client->statusJson());
        awaitTask(m_client->statusJson());
        // Two requests with the same key ask about the listener once.
        QCOMPARE(checks, 1);
        m_server->answerAll(FakeAnswer::json(QJsonObject{}, 401));
        failureOf(m_client->statusJson());
        m_server->answerAll(FakeAnswer::json(QJsonObject{}));
        awaitTask(m_client->statusJson());
        // The request that met the 401 still used the known key and needed no look. The one after
        // it reads the key anew, and with that the listener is checked a second time.
        QCOMPARE(checks, 2);
    }

    // The engine that answered goes and another user's program takes its port: the next requests
    // reach it without a word. The stand-in's owner is read from the real socket tables and the
    // impostor played by expecting another owner.
    void impostorAfterATrustedAnswer() {
        // The user that the far end must belong to. The hook holds it by reference, so changing it
        // later makes the same process look like a stranger.
        auto owner = std::uint32_t(::geteuid());
        int peerChecks = 0;
        EngineClient::TestOptions options;
        options.peerTrusted = [&](quint16 port, quint16 localPort) {
            ++peerChecks;
            // Looks up the far end of this one connection by its two ports. If no row is found,
            // the optional is empty and the connection is refused.
            const auto uid = loopbackConnectionPeerUid(procText("/proc/net/tcp"), procText("/proc/net/tcp6"),
                                                       port, localPort);
            return uid && *uid == owner;
        };
        m_client = makeClient(options);
        awaitTask(m_client->statusJson());
        QCOMPARE(peerChecks, 1);

        // The port has to be noted before the server goes, because the impostor must listen on
        // that same port for the client to run into it.
        const quint16 port = m_server->port();
        m_server.reset();
        FakeEngineServer impostor;
        QVERIFY(impostor.listen(port));
        // The impostor runs as this same user, so a user id one higher is expected to make it
        // foreign.
        owner += 1;
        // The three calls in braces run from left to right and are finished before the loop starts
        // looking at their failures.
        for (const auto& failure :
             {failureOf(m_client->statusJson()), failureOf(m_client->passwordTimesSeen("hunter2")),
              failureOf(m_client->statusJson())}) {
            QVERIFY(failure);
            QCOMPARE(failure->message(), "The Talvix engine is not running.");
            QVERIFY(failure->unreachable());
        }
        // A GET tries once more, checked again; nothing reaches the impostor either time.
        QCOMPARE(peerChecks, 6);

        // A request the check lets through shows the impostor got nothing before it.
        owner -= 1;
        awaitTask(m_client->statusJson());
        QCOMPARE(impostor.requests().size(), 1);
        QCOMPARE(impostor.requests().first().target, "/status");
        // The impostor's total equals the size of this one request, so the earlier connections
        // brought it no byte, not even part of a head.
        QCOMPARE(impostor.bytesReceived(), impostor.requests().first().size);
    }

    // The server side of our connection in the socket tables.
    void connectionPeerTable_data() {
        QTest::addColumn<QByteArray>("tcp");
        QTest::addColumn<QByteArray>("tcp6");
        QTest::addColumn<int>("uid"); // -1: none
        const QByteArray head =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
            "timeout inode\n";
        // Builds one row in the layout of /proc/net/tcp. The tests vary the two address and port
        // pairs, the state and the user id; the other columns are filler that has to be there for
        // the user id to stand in its place.
        const auto line = [](const QByteArray& local, const QByteArray& remote, const char* state, int uid) {
            return "   1: " + local + " " + remote + " " + state +
                   " 00000000:00000000 00:00000000 00000000  " + QByteArray::number(uid) +
                   "        0 4242 1\n";
        };
        // The engine port 47321 is B8D9, our port 40000 is 9C40.
        const QByteArray loopback = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "0100007F" : "7F000001";
        const QByteArray mapped = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                      ? "0000000000000000FFFF00000100007F"
                                      : "00000000000000000000FFFF7F000001";
        const QByteArray server = loopback + ":B8D9";
        const QByteArray client = loopback + ":9C40";
        // Our own end, owned by us, is in the table too and must not count.
        const QByteArray ourEnd = line(client, server, "01", 1000);
        // Both ends of a loopback connection are in the table. The engine's end is the row whose
        // local port is the engine's and whose remote port is ours; the row for our own end has
        // them the other way round.
        QTest::newRow("ours") << head + ourEnd + line(server, client, "01", 1000) << head << 1000;
        QTest::newRow("another user's") << head + ourEnd + line(server, client, "01", 1001) << head << 1001;
        // State 03 is a connection whose handshake the server side has not finished. Its owner is
        // known already and must count.
        QTest::newRow("still in its handshake")
            << head + ourEnd + line(server, client, "03", 1001) << head << 1001;
        // A server that listens on an IPv6 socket has its end of an IPv4 connection in the tcp6
        // table, with both addresses in mapped form.
        QTest::newRow("IPv6-mapped") << head + ourEnd
                                     << head + line(mapped + ":B8D9", mapped + ":9C40", "01", 1001) << 1001;
        QTest::newRow("IPv6 not mapped loopback")
            << head + ourEnd
            << head + line(QByteArray(31, '0') + "1:B8D9", QByteArray(31, '0') + "1:9C40", "01", 0) << -1;
        QTest::newRow("only our own end") << head + ourEnd << head << -1;
        // 9C41 is port 40001, one beside ours: the same server talking to somebody else says
        // nothing about our connection.
        QTest::newRow("another connection's peer")
            << head + ourEnd + line(server, loopback + ":9C41", "01", 1001) << head << -1;
        QTest::newRow("closed by the server")
            << head + ourEnd + line(server, client, "05", 1001) << head << 1001;
        // In state 06 the kernel no longer ties the connection to a user and prints 0. Read as it
        // stands, that would name root as the owner.
        QTest::newRow("time-wait carries no owner")
            << head + ourEnd + line(server, client, "06", 0) << head << -1;
        // A listening row has no remote port. It shows who waits on the port and not who holds the
        // other end of this connection.
        QTest::newRow("the listener only")
            << head + line(loopback + ":B8D9", "00000000:0000", "0A", 1000) << head << -1;
        QTest::newRow("garbage") << QByteArray("1: x y z\n\n") << QByteArray("junk") << -1;
    }
    void connectionPeerTable() {
        QFETCH(QByteArray, tcp);
        QFETCH(QByteArray, tcp6);
        QFETCH(int, uid);
        const auto found = loopbackConnectionPeerUid(tcp.toStdString(), tcp6.toStdString(), 47321, 40000);
        QCOMPARE(found, uid < 0 ? std::nullopt : std::optional<std::uint32_t>(uid));
    }

    void realListenerCheck() {
        // The fake engine's socket is this user's; a port nobody listens on is not trusted.
        QVERIFY(engineListenerTrusted(m_server->port()));
        FakeEngineServer other;
        QVERIFY(other.listen());
        // A port that was in use a moment ago and has been given back is a good choice for one
        // where nobody listens.
        const quint16 freed = other.port();
        other.close();
        QVERIFY(!engineListenerTrusted(freed));
    }

    void realPeerCheck() {
        // Our own connection to the fake engine ends at a socket of this user; a local port with no
        // connection is not trusted, though the kernel would name the port's listener for it.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_server->port());
        QVERIFY(socket.waitForConnected(30000));
        QVERIFY(enginePeerTrusted(m_server->port(), socket.localPort()));
        QTcpServer spare;
        QVERIFY(spare.listen(QHostAddress(QHostAddress::LocalHost)));
        // The system hands out this port and it is freed again at once, so it is a real local port
        // without a connection to the engine.
        const quint16 unconnected = spare.serverPort();
        spare.close();
        QVERIFY(!enginePeerTrusted(m_server->port(), unconnected));
        socket.abort();
    }

    void askedListenersMatchTables_data() {
        QTest::addColumn<QHostAddress>("address");
        QTest::addColumn<int>("ipv4Owners");
        QTest::addColumn<int>("ipv6Owners");
        // The two numbers are how many listeners each table should name; a listener belongs to one
        // table and not to both.
        QTest::newRow("loopback") << QHostAddress(QHostAddress::LocalHost) << 1 << 0;
        QTest::newRow("any IPv4") << QHostAddress(QHostAddress::AnyIPv4) << 1 << 0;
        QTest::newRow("dual stack") << QHostAddress(QHostAddress::AnyIPv6) << 0 << 1;
        QTest::newRow("IPv6 loopback") << QHostAddress(QHostAddress::LocalHostIPv6) << 0 << 0;
        QTest::newRow("another loopback address") << QHostAddress("127.0.0.2") << 0 << 0;
        // A null address stands for a port that was opened and closed again before the kernel is
        // asked.
        QTest::newRow("nobody") << QHostAddress() << 0 << 0;
    }
    void askedListenersMatchTables() {
        // The kernel's answer names the same listeners as the tables, for addresses that take a
        // connection to 127.0.0.1 and for ones that do not.
        QFETCH(QHostAddress, address);
        QFETCH(int, ipv4Owners);
        QFETCH(int, ipv6Owners);
        QTcpServer server;
        quint16 port = 0;
        if (address.isNull()) {
            QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost)));
            port = server.serverPort();
            server.close();
        } else {
            if (!server.listen(address)) {
                // Some machines have no IPv6, so a failed listen skips the row and does not fail
                // it.
                QSKIP("no such address here");
            }
            port = server.serverPort();
        }
        const auto v4 = askLoopbackListeners(port, false);
        const auto v6 = askLoopbackListeners(port, true);
        // An empty optional would mean that the kernel gave no answer, an empty list that nobody
        // listens. The first must be ruled out before the lists are read.
        QVERIFY(v4 && v6);
        QCOMPARE(*v4, loopbackListenerUids(procText("/proc/net/tcp"), port, false));
        QCOMPARE(*v6, loopbackListenerUids(procText("/proc/net/tcp6"), port, true));
        QCOMPARE(int(v4->size()), ipv4Owners);
        QCOMPARE(int(v6->size()), ipv6Owners);
        // The pointers lead to the lists inside the optionals, so nothing is copied.
        for (const auto* owners : {&*v4, &*v6}) {
            for (std::uint32_t uid : *owners) {
                QCOMPARE(uid, std::uint32_t(::geteuid()));
            }
        }
        // The listeners found belong to this user, as just checked, so finding one is enough for
        // trust and finding none must refuse it.
        QCOMPARE(engineListenerTrusted(port), ipv4Owners + ipv6Owners > 0);
    }

    void listenerTable_data() {
        QTest::addColumn<QByteArray>("tcp");
        QTest::addColumn<QByteArray>("tcp6");
        QTest::addColumn<int>("uid");
        QTest::addColumn<bool>("owned");
        const QByteArray head =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
            "timeout inode\n";
        // Port 47321 is B8D9; 127.0.0.1 is written 0100007F on little-endian machines.
        const auto line = [](const char* local, const char* state, int uid) {
            // The remote side is all zeros, as a listening socket has no partner. State 0A means
            // listening; the row with 01 is an open connection and must not count.
            return QByteArray("   0: ") + local + " 00000000:0000 " + state +
                   " 00000000:00000000 00:00000000 00000000  " + QByteArray::number(uid) +
                   "        0 4242 1\n";
        };
        const QByteArray loopback = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "0100007F" : "7F000001";
        const QByteArray mapped = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                      ? "0000000000000000FFFF00000100007F"
                                      : "00000000000000000000FFFF7F000001";
        // The IPv6 "any" address: 32 hex digits of zero, which read the same in both byte orders.
        const QByteArray any6(32, '0');
        QTest::newRow("ours on loopback")
            << head + line(loopback + ":B8D9", "0A", 1000) << head << 1000 << true;
        QTest::newRow("lower-case hex")
            << head + line(loopback.toLower() + ":b8d9", "0A", 1000) << head << 1000 << true;
        QTest::newRow("another user's")
            << head + line(loopback + ":B8D9", "0A", 1001) << head << 1000 << false;
        QTest::newRow("any address, another user's")
            << head + line("00000000:B8D9", "0A", 0) << head << 1000 << false;
        QTest::newRow("not listening")
            << head + line(loopback + ":B8D9", "01", 1000) << head << 1000 << false;
        // B8DA is port 47322, the next one up.
        QTest::newRow("other port") << head + line(loopback + ":B8DA", "0A", 1000) << head << 1000 << false;
        QTest::newRow("other address") << head + line("0101A8C0:B8D9", "0A", 1000) << head << 1000 << false;
        // One stranger among the listeners is enough to refuse, since the connection could land
        // with either of them.
        QTest::newRow("one of two is foreign")
            << head + line(loopback + ":B8D9", "0A", 1000) + line("00000000:B8D9", "0A", 1001) << head << 1000
            << false;
        QTest::newRow("IPv6 dual stack ours")
            << head << head + line(any6 + ":B8D9", "0A", 1000) << 1000 << true;
        QTest::newRow("IPv6 mapped, another user's")
            << head << head + line(mapped + ":B8D9", "0A", 1001) << 1000 << false;
        QTest::newRow("IPv4 listener comes first") << head + line(loopback + ":B8D9", "0A", 1000)
                                                   << head + line(any6 + ":B8D9", "0A", 1001) << 1000 << true;
        QTest::newRow("nobody") << head << head << 1000 << false;
        // Rows that can't be read are passed over without an error; what remains is a table
        // without a listener.
        QTest::newRow("garbage") << QByteArray("0: x y z\n\n  \n") << QByteArray("junk") << 1000 << false;
    }
    void listenerTable() {
        QFETCH(QByteArray, tcp);
        QFETCH(QByteArray, tcp6);
        QFETCH(int, uid);
        QFETCH(bool, owned);
        QCOMPARE(loopbackListenerOwnedBy(tcp.toStdString(), tcp6.toStdString(), 47321, std::uint32_t(uid)),
                 owned);
    }

    void mapsInTable() {
        // The result is a list in each of these cases: a value that is not an array, a single
        // object included, gives an empty one. In an array the objects keep their order and the
        // rest is dropped.
        QCOMPARE(mapsIn(QJsonValue()), QList<QJsonObject>{});
        QCOMPARE(mapsIn(QJsonValue(QJsonValue::Undefined)), QList<QJsonObject>{});
        QCOMPARE(mapsIn(QJsonValue(3)), QList<QJsonObject>{});
        QCOMPARE(mapsIn(QJsonObject{{"a", 1}}), QList<QJsonObject>{});
        const QJsonArray mixed{QJsonObject{{"a", 1}}, 2, "x", QJsonValue::Null, QJsonArray{},
                               QJsonObject{{"b", 2}}};
        QCOMPARE(mapsIn(mixed), (QList<QJsonObject>{QJsonObject{{"a", 1}}, QJsonObject{{"b", 2}}}));
    }

    // The answer reader on its own: split deliveries and broken framing.
    // An answer past its bound fails as not understood, whatever its framing, and is not read
    // on: the server streams only as fast as the client reads. The long lists take more.
    void answerCaps_data() {
        QTest::addColumn<QString>("read"); // "settings" (usual bound) or "threats" (a long list)
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<bool>("understood");
        const qint64 usual = HttpAnswerReader::kMaxBody;
        const qint64 longList = HttpAnswerReader::kMaxListBody;
        // A JSON object / array of exactly `size` bytes.
        const auto object = [](qint64 size) {
            // The text around the filling, {"a":" and "}, is 6 + 2 = 8 bytes, so the body is
            // exactly as long as asked.
            return FakeAnswer::text("{\"a\":\"" + QByteArray(size - 8, 'x') + "\"}", 200, "application/json");
        };
        const auto array = [](qint64 size) {
            // A row is 11 bytes and ends in a comma, hence the empty object at the end. Whole rows
            // are used, so the length lands within a few bytes of the size asked for; the row that
            // uses it is far from both bounds.
            const QByteArray row = "{\"id\":\"t\"},";
            return FakeAnswer::text("[" + row.repeated(size / row.size()) + "{}]", 200, "application/json");
        };
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        QTest::newRow("at the bound by length") << "settings" << object(usual) << true;
        // The head alone gives this away: it announces one byte more than the bound.
        QTest::newRow("over the bound by length")
            << "settings"
            << FakeAnswer::stream(ok + "Content-Length: " + QByteArray::number(usual + 1) + "\r\n\r\n",
                                  usual + 1)
            << false;
        // The number has 20 digits and is too large for 64 bits, so it must be refused and not
        // wrap round to a small length.
        QTest::newRow("a length past any bound")
            << "settings" << FakeAnswer::stream(ok + "Content-Length: 99999999999999999999\r\n\r\n", 1024)
            << false;
        // 300 × 2^20 is 314,572,800 bytes. Neither this framing nor the next one names a total, so
        // the bound can be noticed only by counting what has arrived.
        QTest::newRow("300 MB chunked")
            << "settings" << FakeAnswer::stream(ok + "Transfer-Encoding: chunked\r\n\r\n", 300LL << 20, true)
            << false;
        QTest::newRow("300 MB until close")
            << "settings" << FakeAnswer::stream(ok + "\r\n", 300LL << 20) << false;
        // The bound depends on the operation: one and a half times the usual one is fine for
        // threats, which reads with the larger bound.
        QTest::newRow("a long list past the usual bound") << "threats" << array(usual * 3 / 2) << true;
        QTest::newRow("a long list past its bound")
            << "threats"
            << FakeAnswer::stream(ok + "Transfer-Encoding: chunked\r\n\r\n", longList + (4 << 20), true)
            << false;
    }
    void answerCaps() {
        QFETCH(QString, read);
        QFETCH(FakeAnswer, answer);
        QFETCH(bool, understood);
        m_server->answerAll(answer);
        // Streaming 100 MB under a sanitizer on a loaded machine can outlast the usual limit; the
        // bound, not the clock, must end these answers.
        EngineClient::TestOptions options;
        options.adjustLimit = [](std::chrono::milliseconds) { return std::chrono::milliseconds(600000); };
        m_client = makeClient(std::move(options));
        const auto failure =
            read == "settings" ? failureOf(m_client->settings()) : failureOf(m_client->threats());
        if (understood) {
            QVERIFY2(!failure, qPrintable(failure ? failure->message() : QString()));
            return;
        }
        QVERIFY(failure);
        QCOMPARE(failure->message(), kCouldNotUnderstand);
        QVERIFY(!failure->unreachable());
        // Not asked again, and not read to its end.
        QCOMPARE(m_server->connectionCount(), 1);
        // The server must not have got rid of the whole body. The row of 1024 bytes is let off,
        // because so little can be sent before the client closes.
        QVERIFY(m_server->bytesStreamed() < answer.streamSize || answer.streamSize <= 1024);
        // The 16 MiB on top leave room for bytes that were already on their way in socket buffers
        // when the client stopped reading.
        QVERIFY(m_server->bytesStreamed() < HttpAnswerReader::kMaxListBody + (16 << 20));
    }

    // A large answer is parsed while the event loop runs on: a timer that fires on every pass
    // of the loop gets its turns before the parse ends.
    void largeAnswersAreParsedAside() {
        HttpAnswer answer;
        answer.status = 200;
        answer.contentType = "application/json";
        // Each row is 23 bytes, so 400,000 of them make about 9.2 million bytes. The empty object
        // after the last comma explains the count of 400001.
        answer.body = "[" + QByteArray("{\"id\":\"t\",\"n\":[1,2,3]},").repeated(400000) + "{}]";
        int ticks = 0;
        QTimer timer;
        // An interval of zero fires on each pass of the event loop, so the ticks show whether the
        // loop kept turning.
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        const QJsonValue value = awaitTask(answerValueAside(answer));
        QCOMPARE(value.toArray().size(), 400001);
        QVERIFY(ticks > 0);
        // A failure made on the worker arrives as the same error.
        answer.body.chop(1);
        // The closing bracket has just been cut off, so the array no longer parses.
        const auto failure = failureOf(answerValueAside(answer));
        QVERIFY(failure);
        QCOMPARE(failure->message(), kCouldNotUnderstand);
    }

    void answerReader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closed"); // the connection ends after the bytes
        QTest::addColumn<int>("state");   // HttpAnswerReader::State
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        using S = HttpAnswerReader::State;
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << false
                                << int(S::Complete) << 200 << QByteArray("{}");
        // A 1xx head is not the answer. The reader drops it and starts over with the next head, so
        // the status is 201.
        QTest::newRow("interim first") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n"
                                                     "Content-Length: 1\r\n\r\n1")
                                       << false << int(S::Complete) << 201 << QByteArray("1");
        // What follows the semicolon in a chunk line is ignored, and so is the trailer after the
        // last chunk. The answer ends at the blank line behind the trailer, and the body is "abc"
        // plus "d".
        QTest::newRow("chunked with extension and trailer")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n1\r\nd\r\n0\r\n"
                   "T: 1\r\n\r\n")
            << false << int(S::Complete) << 200 << QByteArray("abcd");
        // Without a length the body lasts as long as the connection, so two bytes are not an
        // answer yet. The next row has the same bytes, and there the end of the connection
        // completes them.
        QTest::newRow("until close, open")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nab") << false << int(S::Reading) << 200 << QByteArray();
        QTest::newRow("until close, closed")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nab") << true << int(S::Complete) << 200 << QByteArray("ab");
        QTest::newRow("short body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab") << true
                                    << int(S::Failed) << 200 << QByteArray();
        // Two lengths that differ leave it open where the answer ends, so neither is picked.
        QTest::newRow("two lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n") << false
            << int(S::Failed) << 0 << QByteArray();
        // Just digits are a length; many number parsers would read 1e3 as 1000.
        QTest::newRow("length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n")
                                             << false << int(S::Failed) << 0 << QByteArray();
        QTest::newRow("huge length") << QByteArray(
                                            "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n")
                                     << false << int(S::Failed) << 0 << QByteArray();
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false
            << int(S::Failed) << 200 << QByteArray();
        QTest::newRow("no status") << QByteArray("HTTP/1.1 OK\r\n\r\n") << false << int(S::Failed) << 0
                                   << QByteArray();
        QTest::newRow("head cut") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true << int(S::Failed) << 0
                                  << QByteArray();
        // The end of a long head is found however the bytes arrive; a head past the bound fails.
        const QByteArray longLine = "X: " + QByteArray(HttpAnswerReader::kMaxHead - 100, 'a') + "\r\n";
        // The long line stays 95 bytes under the bound and the other two lines add 36, so the head
        // just fits.
        QTest::newRow("long head") << "HTTP/1.1 200 OK\r\n" + longLine + "Content-Length: 1\r\n\r\n1" << false
                                   << int(S::Complete) << 200 << QByteArray("1");
        QTest::newRow("head past the bound")
            << "HTTP/1.1 200 OK\r\n" + longLine + longLine << false << int(S::Failed) << 0 << QByteArray();
        // The bound is on the head itself, so one read and many give the same outcome.
        const auto headOf = [](qsizetype size) {
            // The size counts the head without the four bytes that end it. The filling is whatever
            // remains after the fixed start, so a head can be built to sit right on the bound.
            const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nX: ";
            return start + QByteArray(size - start.size(), 'a') + "\r\n\r\n1";
        };
        QTest::newRow("head at the bound")
            << headOf(HttpAnswerReader::kMaxHead) << false << int(S::Complete) << 200 << QByteArray("1");
        QTest::newRow("head one past the bound, ended")
            << headOf(HttpAnswerReader::kMaxHead + 1) << false << int(S::Failed) << 0 << QByteArray();
        QTest::newRow("chunk line past the bound, ended")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + longLine + longLine +
                   "a\r\n0\r\n\r\n"
            << false << int(S::Failed) << 200 << QByteArray();
        // The break at the end of longLine also ends the chunk line, so the one byte of data is
        // the "a" behind it. A long extension is read over as long as it stays under the bound.
        QTest::newRow("long chunk line")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + longLine + "a\r\n0\r\n\r\n"
            << false << int(S::Complete) << 200 << QByteArray("a");
    }
    void answerReader() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closed);
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Whole, and one byte at a time: framing must not depend on how the bytes arrive.
        for (bool split : {false, true}) {
            // Each pass gets a fresh reader. In the split pass bytes keep coming after a failure,
            // and the reader must stay failed.
            HttpAnswerReader reader;
            if (split) {
                for (char c : bytes) {
                    reader.feed(QByteArray(1, c));
                }
            } else {
                reader.feed(bytes);
            }
            if (closed) {
                // Tells the reader that the connection has ended, which completes a body without a
                // length and fails one that is short.
                reader.end();
            }
            QCOMPARE(int(reader.state()), state);
            // The status and body columns are compared for complete answers alone; in the other
            // rows they are fillers.
            if (state == int(HttpAnswerReader::State::Complete)) {
                QCOMPARE(reader.answer().status, status);
                QCOMPARE(reader.answer().body, body);
            }
        }
    }

    // However the answer's bytes are spread over reads, and whether the connection ends before
    // the answer does, the exchange ends as the framing says.
    void exchangeAcrossReads_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<int>("kind"); // HttpOutcome::Kind
        QTest::addColumn<QByteArray>("body");
        using K = HttpOutcome::Kind;
        const QByteArray sized = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world";
        // The two chunks hold "hello" and " world", 5 and 6 bytes, which join to the same 11-byte
        // body as the other framings.
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "5\r\nhello\r\n6;x=1\r\n world\r\n0\r\n\r\n";
        const QByteArray untilEnd = "HTTP/1.0 200 OK\r\n\r\nhello world";
        QTest::newRow("length, a byte a read")
            << piecesOf(sized, 1) << false << int(K::Answered) << QByteArray("hello world");
        QTest::newRow("chunked, a byte a read")
            << piecesOf(chunked, 1) << false << int(K::Answered) << QByteArray("hello world");
        // The server has to close here, as nothing else marks the end of this body.
        QTest::newRow("until the end, in pieces")
            << piecesOf(untilEnd, 5) << true << int(K::Answered) << QByteArray("hello world");
        // The cut is made right before the body, so the first read ends exactly where the head
        // does.
        QTest::newRow("head, then body")
            << QList<QByteArray>{sized.left(sized.indexOf("hello")), "hello world"} << false
            << int(K::Answered) << QByteArray("hello world");
        const QByteArray large(3 << 20, 'x');
        QTest::newRow("a body many reads long")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(large.size()) +
                                 "\r\n\r\n" + large}
            << false << int(K::Answered) << large;
        // The last 4 of the 11 body bytes are missing when the connection closes.
        QTest::newRow("closed before the body's end")
            << piecesOf(sized.chopped(4), 3) << true << int(K::ConnectionFailed) << QByteArray();
        // The second chunk promises 6 bytes and brings just its space.
        QTest::newRow("closed inside a chunk") << piecesOf(chunked.left(chunked.indexOf("world")), 4) << true
                                               << int(K::ConnectionFailed) << QByteArray();
        // 20 bytes are the whole status line, 17 with its break, and the first three letters of
        // the next line.
        QTest::newRow("closed inside the head")
            << piecesOf(sized.left(20), 4) << true << int(K::ConnectionFailed) << QByteArray();
        QTest::newRow("closed without a word")
            << QList<QByteArray>{} << true << int(K::ConnectionFailed) << QByteArray();
    }
    void exchangeAcrossReads() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, closeAfter);
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        PacedAnswerServer server(pieces, closeAfter);
        QVERIFY(server.listen());
        const HttpRequest request{"GET", "/status", {}, std::nullopt};
        // This is the layer below the client: no key, no owner check and no second try, so a
        // broken connection shows up as the outcome's kind and not as an exception.
        const HttpOutcome outcome = awaitTask(httpExchange(server.port(), request, 60s));
        QCOMPARE(int(outcome.kind), kind);
        // Compared for failures as well: part of a body must not be left in the outcome of a
        // broken exchange.
        QCOMPARE(outcome.answer.body, body);
        QCOMPARE(server.request(), httpRequestBytes(request, server.port()));
    }

    // A request longer than the socket takes at once is written whole, in as many turns as it needs.
    void longRequestIsWrittenWhole() {
        PacedAnswerServer server({"HTTP/1.1 204 No Content\r\n\r\n"});
        QVERIFY(server.listen());
        QByteArray body(24 << 20, 'b');
        // One different byte halfway through 24 MiB of equal ones: a part sent twice or left out
        // before it would move it, even if the total came out right.
        body[body.size() / 2] = 'm';
        const HttpRequest request{"PUT", "/settings", {}, body};
        const HttpOutcome outcome = awaitTask(httpExchange(server.port(), request, 120s));
        QCOMPARE(int(outcome.kind), int(HttpOutcome::Kind::Answered));
        QCOMPARE(outcome.answer.status, 204);
        QVERIFY(server.request() == httpRequestBytes(request, server.port()));
    }

    // A listener whose queue is full drops the connection's first try: the exchange waits for the
    // handshake to end instead of finding it done, and goes on once it has.
    void connectionThatWaitsForTheListener() {
        PacedAnswerServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"});
        QVERIFY(server.listen(1));
        // The server stops taking connections, so those that arrive stay in the kernel's queue and
        // fill it.
        server.server().pauseAccepting();
        // Two connections fill a queue of one.
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        // The vector keeps the sockets open, so they hold their places. They send nothing, so the
        // server's one answer is left for the exchange.
        for (int i = 0; i < 2; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(QHostAddress::LocalHost, server.port());
            QVERIFY(fillers.back()->waitForConnected(30000));
        }
        const HttpRequest request{"GET", "/status", {}, std::nullopt};
        // The task starts at once, so its first try to connect meets the full queue. Accepting
        // goes on only after that; the other way round there would be room and nothing to wait
        // for.
        auto exchange = httpExchange(server.port(), request, 120s);
        server.server().resumeAccepting();
        // The system repeats a dropped try by itself after a short while, which the limit of 120 s
        // leaves ample time for.
        const HttpOutcome outcome = awaitTask(std::move(exchange));
        QCOMPARE(int(outcome.kind), int(HttpOutcome::Kind::Answered));
        QCOMPARE(outcome.answer.body, QByteArray("{}"));
    }

    // A faulty engine's answer of a million one-byte chunks, arriving in one read (as it does when
    // the window was busy meanwhile): read in one pass over the bytes. Taking each chunk off the
    // front of the buffer moved the rest every time, minutes of a frozen window for 6 MB.
    void manyTinyChunksInOneRead() {
        // 2^20 = 1,048,576 chunks.
        const int chunks = 1 << 20;
        QByteArray bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // A chunk is "1", a break, "a" and a break, 6 bytes in all, and the closing chunk is 5.
        // That makes 6,291,461 bytes after the head, set aside in one go.
        bytes.reserve(bytes.size() + chunks * 6 + 5);
        for (int i = 0; i < chunks; ++i)
            bytes += "1\r\na\r\n";
        bytes += "0\r\n\r\n";
        HttpAnswerReader reader;
        QElapsedTimer clock;
        // Started once the bytes are built, so the time covers the reading and the comparison and
        // not the preparation.
        clock.start();
        QCOMPARE(reader.feed(bytes), HttpAnswerReader::State::Complete);
        QCOMPARE(reader.answer().body, QByteArray(chunks, 'a'));
        // Well under a second here, even under the sanitizers; the old way took minutes.
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    }
};

TALVIX_TEST_GUILESS_MAIN(EngineClientTest)
#include "engine_client_test.moc"
