// The account service against the recording server: what each operation sends, how each kind of
// answer is read, the sync's races with sign-out and sign-in, the checks, the stored session, the
// https link (through a TLS stand-in in front of that server), and that no secret reaches a log.

#include "core/crash_log.h"
#include "core/platform/protector.h"
#include "core/secure_store.h"
#include "features/account/account_service.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"
#include "support/test_tls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace talvix;
using namespace talvix::test;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kNotice = AccountService::signedOutElsewhere();
const QString kUnreachable = AccountService::couldNotReach();

QString entryText(const QJsonValue& token, const QJsonValue& email, const QJsonValue& name) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"token", token}, {"email", email}, {"name", name}})
                                 .toJson(QJsonDocument::Compact));
}

FakeAnswer refusal(int status, const QJsonValue& message, const QJsonValue& code) {
    QJsonObject error;
    if (!message.isUndefined())
        error.insert("message", message);
    if (!code.isUndefined())
        error.insert("code", code);
    return FakeAnswer::json(QJsonObject{{"error", error}}, status);
}

FakeAnswer signedInAnswer(const QString& token, const QString& email, int status = 200) {
    return FakeAnswer::json(
        QJsonObject{{"token", token}, {"user", QJsonObject{{"email", email}, {"name", "Ana"}}}}, status);
}

// The user's protector, counting what it seals; while `hold` is set each seal waits for a
// release (giving up after 30 s, which the test reports).
class WatchedProtector : public Protector {
public:
    explicit WatchedProtector(const QString& folder) : m_inner(userProtector(folder)) {}
    std::optional<QByteArray> protect(const QByteArray& plain) override {
        ++sealed;
        if (hold && !release.tryAcquire(1, 30'000))
            gaveUp = true;
        return m_inner->protect(plain);
    }
    std::optional<QByteArray> unprotect(const QByteArray& sealedBytes) override {
        return m_inner->unprotect(sealedBytes);
    }

    std::atomic<int> sealed{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> gaveUp{false};
    QSemaphore release;

private:
    std::unique_ptr<Protector> m_inner;
};

// Runs one operation by name with fixed arguments (spaces around the texts that get trimmed).
QCoro::Task<AccountAnswer> runOperation(AccountService& service, const QString& operation) {
    if (operation == "login")
        return service.signIn("  ana@example.com ", "  pass word ");
    if (operation == "register")
        return service.registerAccount(" ana@example.com", " pass word ", "  Ana Lind ");
    if (operation == "verify")
        return service.confirmEmail(" ana@example.com ", " 123456 ");
    if (operation == "resend")
        return service.resendCode(" ana@example.com ");
    if (operation == "forgot")
        return service.forgotPassword("ana@example.com  ");
    if (operation == "reset")
        return service.resetPassword(" ana@example.com", " 654321 ", " new pass ");
    if (operation == "delete")
        return service.deleteAccount(" pass word ");
    qFatal("unknown operation");
}

// A self-signed certificate for localhost that no authority vouches for, with its key.
const QByteArray kUntrustedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBmzCCAUGgAwIBAgIUUAm1XoYLc9R5/Pl+sJLe8XTyuckwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIxNzA1NTc1N1oYDzIxMjYxMTIz
MDU1NzU3WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATkYsH2uqu3yMmB6CILBYV95DQNuUn29YrO6gDL0n/GBPyFNm9IPVnn
u6FhMiDikCWPaWGNbdIOdBmPkofmh4Doo28wbTAdBgNVHQ4EFgQUyozLjQgDlW9J
qqBvlZgq8XA20mMwHwYDVR0jBBgwFoAUyozLjQgDlW9JqqBvlZgq8XA20mMwDwYD
VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARgglsb2NhbGhvc3SHBH8AAAEwCgYIKoZI
zj0EAwIDSAAwRQIgU4MYVomcf9ZDlr+wKef5bo1HxUz/cqYrSmnwwn4ydssCIQDC
gxM3SFHbV4SNj/aLhkVdLxQ1yzfIAj8uEQn+Yvh6pg==
-----END CERTIFICATE-----)";
const QByteArray kUntrustedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgyYr+Hpj80NAHuWvS
bXfTD7fGSQoo9bMKjBuRZai/qQGhRANCAATkYsH2uqu3yMmB6CILBYV95DQNuUn2
9YrO6gDL0n/GBPyFNm9IPVnnu6FhMiDikCWPaWGNbdIOdBmPkofmh4Do
-----END PRIVATE KEY-----)";

// An https stand-in in front of the recording server: it takes TLS on a port of its own with the
// test certificate for "localhost" and passes the decrypted bytes both ways, so the recording
// server sees exactly what the service sent over TLS.
class TlsFront : public QObject {
public:
    explicit TlsFront(quint16 recorder) : m_recorder(recorder) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(kLocalhostCertificate));
        tls.setPrivateKey(QSslKey(kLocalhostKey, QSsl::Ec));
        m_server.setSslConfiguration(tls);
        // No clock of its own: a loaded machine may take its time over a handshake.
        m_server.setHandshakeTimeout(std::numeric_limits<int>::max());
        connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++handshakes; });
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                relay(static_cast<QSslSocket*>(socket));
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }

    int handshakes = 0;
    int encrypted = 0;    // connections whose handshake completed
    qint64 decrypted = 0; // bytes read from the service after the handshake

private:
    void relay(QSslSocket* client) {
        // The server's handshake is over once the socket is handed out.
        if (client->isEncrypted())
            ++encrypted;
        auto* upstream = new QTcpSocket(client);
        const auto forward = [this, client, upstream] {
            const QByteArray bytes = client->readAll();
            decrypted += bytes.size();
            upstream->write(bytes); // queued until connected
        };
        connect(client, &QIODevice::readyRead, upstream, forward);
        connect(upstream, &QIODevice::readyRead, client,
                [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QAbstractSocket::disconnected, client, [client, upstream] {
            client->write(upstream->readAll());
            client->disconnectFromHost();
        });
        connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
        upstream->connectToHost(QHostAddress::LocalHost, m_recorder);
        forward();
    }

    QSslServer m_server;
    quint16 m_recorder;
};

// This process's resident memory from /proc/self/status: "VmRSS", or "VmHWM" for its peak since
// the last resetPeakMemory(); in bytes.
qint64 residentBytes(const char* field = "VmRSS") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// False where the kernel does not let us.
bool resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

class AccountServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeEngineServer> m_server;
    std::shared_ptr<SecureStore> m_store;
    QList<AccountService*> m_services;
    QtMessageHandler m_previousHandler = nullptr;
    static inline QtMessageHandler m_forward = nullptr;
    static QStringList& messages() {
        static QStringList all;
        return all;
    }

    QString storeFolder() const { return m_home->file("store"); }

    // The stored session once the services' queued writes have reached the store.
    void settleStores() {
        for (AccountService* service : m_services)
            awaitTask(service->stored());
    }

    AccountService* makeService(int timeoutMs = 5000, quint16 port = 0) {
        return makeServiceAt(QString("http://127.0.0.1:%1").arg(port ? port : m_server->port()), timeoutMs);
    }

    AccountService* makeServiceAt(const QString& baseUrl, int timeoutMs) {
        settleStores();
        AccountService::TestOptions options;
        options.baseUrl = baseUrl;
        options.store = m_store;
        options.timeoutMs = timeoutMs;
        options.signOutTimeoutMs = timeoutMs;
        AccountService* service = awaitTask(AccountService::loadForTests(options));
        m_services.append(service);
        return service;
    }

    // A service that starts signed in as `email` with `token` (restored from the store).
    AccountService* signedInService(const QString& token = "tok-A", const QString& email = "a@example.com",
                                    int timeoutMs = 5000) {
        m_store->write(SecureSessionVault::kKey, entryText(token, email, "A"));
        return makeService(timeoutMs);
    }

    std::optional<QJsonObject> storedEntry() {
        settleStores();
        const auto read = m_store->read(SecureSessionVault::kKey);
        if (!read.value)
            return std::nullopt;
        return QJsonDocument::fromJson(read.value->toUtf8()).object();
    }

    QList<RecordedRequest> requestsTo(const QByteArray& operation) const {
        QList<RecordedRequest> found;
        for (const RecordedRequest& r : m_server->requests())
            if (r.target == "/api/account/" + operation)
                found.append(r);
        return found;
    }

    // Lets spawned work and late network events run.
    static void settle(int ms = 100) { QTest::qWait(ms); }

private slots:
    void init() {
        // Every case is watched: nothing it logs may carry a password, token or address.
        messages().clear();
        m_previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // The store's lines come from its writer thread.
                static QMutex lock;
                const QMutexLocker locked(&lock);
                messages().append(text);
                if (m_forward)
                    m_forward(type, context, text);
            });
        m_forward = m_previousHandler;
        CrashLog::resetForTests();
        m_home = std::make_unique<TestHome>();
        m_server = std::make_unique<FakeEngineServer>();
        QVERIFY(m_server->listen());
        m_store = std::make_shared<SecureStore>(storeFolder(), userProtector(storeFolder()));
    }

    void cleanup() {
        qInstallMessageHandler(m_previousHandler);
        QFile log(m_home->file("app-errors.log"));
        const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        for (const char* secret : {"pass word", "new pass", "tok-A", "tok-B", "tok-N", "@example.com"}) {
            for (const QString& message : messages())
                QVERIFY2(!message.contains(secret), qPrintable(message));
            QVERIFY2(!logged.contains(secret), qPrintable(logged));
        }
        qDeleteAll(m_services);
        m_services.clear();
        m_server.reset();
        m_store.reset();
        m_home.reset();
    }

    void requestsCarryTheirMembers_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QJsonObject>("body");
        const QJsonObject login{{"email", "ana@example.com"}, {"password", "  pass word "}};
        QTest::newRow("login") << "login" << false << login;
        QTest::newRow("login while signed in") << "login" << true << login;
        QTest::newRow("register") << "register" << false
                                  << QJsonObject{{"email", "ana@example.com"},
                                                 {"password", " pass word "},
                                                 {"name", "Ana Lind"}};
        QTest::newRow("verify") << "verify" << false
                                << QJsonObject{{"email", "ana@example.com"}, {"code", "123456"}};
        QTest::newRow("resend") << "resend" << false << QJsonObject{{"email", "ana@example.com"}};
        QTest::newRow("forgot") << "forgot" << false << QJsonObject{{"email", "ana@example.com"}};
        QTest::newRow("reset") << "reset" << false
                               << QJsonObject{{"email", "ana@example.com"},
                                              {"code", "654321"},
                                              {"password", " new pass "}};
        QTest::newRow("delete") << "delete" << true << QJsonObject{{"password", " pass word "}};
    }

    void requestsCarryTheirMembers() {
        QFETCH(QString, operation);
        QFETCH(bool, signedIn);
        QFETCH(QJsonObject, body);
        AccountService* service = signedIn ? signedInService("tok-A") : makeService();
        m_server->answerAll(FakeAnswer::json(QJsonObject{}));
        awaitTask(runOperation(*service, operation));

        const QList<RecordedRequest> sent = requestsTo(operation.toUtf8());
        QCOMPARE(sent.size(), 1);
        const RecordedRequest& request = sent.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.header("Content-Type").startsWith("application/json"));
        QCOMPARE(request.hasHeader("X-Talvix-Session"), signedIn);
        if (signedIn)
            QCOMPARE(request.header("X-Talvix-Session"), QByteArray("tok-A"));
        QCOMPARE(request.json().toObject(), body);
    }

    void registerLeavesAnEmptyNameEmpty() {
        AccountService* service = makeService();
        QVERIFY(awaitTask(service->registerAccount("a@example.com", "long enough pw", "   ")).ok());
        QCOMPARE(requestsTo("register").first().json().toObject().value("name"), QJsonValue(""));
    }

    void syncAndSignOutSendTheSession() {
        AccountService* service = signedInService("tok-A");
        m_server->answerAll(FakeAnswer::json(QJsonObject{{"user", QJsonObject{}}}));
        awaitTask(service->sync());
        const RecordedRequest sync = requestsTo("sync").value(0);
        QCOMPARE(sync.header("X-Talvix-Session"), QByteArray("tok-A"));
        const QJsonObject body = sync.json().toObject();
        QCOMPARE(body.value("platform"), QJsonValue("windows"));
        QVERIFY(!body.value("device_name").toString().isEmpty());
        const QString deviceId = body.value("device_id").toString();
        QVERIFY(!QUuid::fromString(deviceId).isNull());
        // The same id on every sync, kept in the data folder.
        awaitTask(service->sync());
        QCOMPARE(requestsTo("sync").value(1).json().toObject().value("device_id").toString(), deviceId);
        QVERIFY(QFile::exists(m_home->file("install.id")));

        // Sign-out: the header is taken before the session is forgotten; then nothing goes out.
        m_server->answerAll(FakeAnswer::empty(204));
        awaitTask(service->signOut());
        QCOMPARE(requestsTo("signout").value(0).header("X-Talvix-Session"), QByteArray("tok-A"));
        QCOMPARE(requestsTo("signout").value(0).body, QByteArray("{}"));
        QVERIFY(!service->signedIn());
        QVERIFY(service->sessionHeaders().isEmpty());
        awaitTask(service->signOut());
        QVERIFY(!requestsTo("signout").value(1).hasHeader("X-Talvix-Session"));
    }

    void answersAreRead_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<bool>("signedInAfter");
        const std::optional<QString> none;
        const std::optional<QString> noCode("");
        const std::optional<QString> unreachable(kUnreachable);

        QTest::newRow("register 200 {}")
            << "register" << false << FakeAnswer::json(QJsonObject{}) << none << none << false;
        QTest::newRow("register 201 empty")
            << "register" << false << FakeAnswer::empty(201) << none << none << false;
        QTest::newRow("resend 204") << "resend" << false << FakeAnswer::empty(204) << none << none << false;
        QTest::newRow("resend 200 empty")
            << "resend" << false << FakeAnswer::empty(200) << none << none << false;
        QTest::newRow("forgot 200 html")
            << "forgot" << false << FakeAnswer::text("<p>ok</p>", 200, "text/html") << none << none << false;
        QTest::newRow("reset 200 list")
            << "reset" << false << FakeAnswer::json(QJsonArray{1}) << none << none << false;
        QTest::newRow("refusal with both")
            << "register" << false << refusal(409, "Taken.", "email_taken")
            << std::optional<QString>("Taken.") << std::optional<QString>("email_taken") << false;
        QTest::newRow("refusal without code")
            << "register" << false << refusal(400, "Too short.", QJsonValue::Undefined)
            << std::optional<QString>("Too short.") << noCode << false;
        QTest::newRow("refusal with nulls")
            << "register" << false << refusal(400, QJsonValue::Null, QJsonValue::Null) << unreachable
            << noCode << false;
        QTest::newRow("refusal with numbers")
            << "register" << false << refusal(400, 42, 7) << unreachable << noCode << false;
        QTest::newRow("refusal with empty texts")
            << "register" << false << refusal(400, "", "") << unreachable << noCode << false;
        QTest::newRow("error not an object")
            << "register" << false << FakeAnswer::json(QJsonObject{{"error", "bad"}}, 400) << unreachable
            << none << false;
        QTest::newRow("500 html") << "register" << false
                                  << FakeAnswer::text("<h1>oops</h1>", 500, "text/html") << unreachable
                                  << none << false;
        QTest::newRow("403 list") << "forgot" << false << FakeAnswer::json(QJsonArray{}, 403) << unreachable
                                  << none << false;
        QTest::newRow("401 empty") << "resend" << false << FakeAnswer::empty(401) << unreachable << none
                                   << false;

        QTest::newRow("login 200 token")
            << "login" << false << signedInAnswer("tok-N", "ana@example.com") << none << none << true;
        QTest::newRow("login 201 token")
            << "login" << false << signedInAnswer("tok-N", "ana@example.com", 201) << none << none << true;
        QTest::newRow("verify 200 token")
            << "verify" << false << signedInAnswer("tok-N", "ana@example.com") << none << none << true;
        QTest::newRow("login 200 numeric token")
            << "login" << false << FakeAnswer::json(QJsonObject{{"token", 5}}) << unreachable << none
            << false;
        QTest::newRow("login 200 empty token with message")
            << "login" << false
            << FakeAnswer::json(
                   QJsonObject{{"token", ""}, {"error", QJsonObject{{"message", "No session."}}}})
            << std::optional<QString>("No session.") << noCode << false;
        QTest::newRow("login 200 empty body")
            << "login" << false << FakeAnswer::empty(200) << unreachable << none << false;
        QTest::newRow("login 401") << "login" << false
                                   << refusal(401, "Wrong password.", "invalid_credentials")
                                   << std::optional<QString>("Wrong password.")
                                   << std::optional<QString>("invalid_credentials") << false;
        QTest::newRow("login 403 not verified")
            << "login" << false << refusal(403, "Confirm first.", "email_not_verified")
            << std::optional<QString>("Confirm first.") << std::optional<QString>("email_not_verified")
            << false;
        QTest::newRow("login 500 with token")
            << "login" << false << signedInAnswer("tok-N", "a@b.c", 500) << unreachable << none << false;

        QTest::newRow("delete 200") << "delete" << true << FakeAnswer::json(QJsonObject{}) << none << none
                                    << false;
        QTest::newRow("delete 204") << "delete" << true << FakeAnswer::empty(204) << none << none << false;
        QTest::newRow("delete invalid_session")
            << "delete" << true << refusal(401, "Session ended.", "invalid_session")
            << std::optional<QString>("Session ended.") << std::optional<QString>("invalid_session") << false;
        QTest::newRow("delete wrong password")
            << "delete" << true << refusal(403, "Wrong password.", "invalid_credentials")
            << std::optional<QString>("Wrong password.") << std::optional<QString>("invalid_credentials")
            << true;
        QTest::newRow("delete 500 html")
            << "delete" << true << FakeAnswer::text("down", 500) << unreachable << none << true;
    }

    void answersAreRead() {
        QFETCH(QString, operation);
        QFETCH(bool, signedIn);
        QFETCH(FakeAnswer, answer);
        QFETCH(std::optional<QString>, error);
        QFETCH(std::optional<QString>, code);
        QFETCH(bool, signedInAfter);
        AccountService* service = signedIn ? signedInService() : makeService();
        const FakeAnswer syncAnswer = FakeAnswer::json(QJsonObject{{"user", QJsonObject{}}});
        m_server->setHandler(
            [&](const RecordedRequest& r) { return r.target.endsWith("/sync") ? syncAnswer : answer; });
        QSignalSpy changed(service, &AccountService::changed);

        const AccountAnswer result = awaitTask(runOperation(*service, operation));
        QCOMPARE(result.error, error);
        QCOMPARE(result.code, code);
        QCOMPARE(result.info, std::optional<QString>());
        QCOMPARE(service->signedIn(), signedInAfter);
        // The stored session follows the state.
        QCOMPARE(storedEntry().has_value(), signedInAfter);
        QCOMPARE(changed.isEmpty(), signedIn == signedInAfter);
        if (signedInAfter && !signedIn) {
            QCOMPARE(service->token(), std::optional<QString>("tok-N"));
            QCOMPARE(storedEntry()->value("token"), QJsonValue("tok-N"));
            QCOMPARE(requestsTo("sync").size(), 1); // the sign-in's own sync
        }
    }

    void noAnswerIsUnreachable_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("silent server (time limit)") << 0;
        QTest::newRow("refused connection") << 1;
        QTest::newRow("closed without a word") << 2;
        QTest::newRow("answer cut off") << 3;
    }

    void noAnswerIsUnreachable() {
        QFETCH(int, kind);
        quint16 port = 0;
        if (kind == 0) {
            m_server->answerAll(FakeAnswer::noAnswer());
        } else if (kind == 1) {
            FakeEngineServer closed;
            QVERIFY(closed.listen());
            port = closed.port();
        } else if (kind == 2) {
            m_server->answerAll(FakeAnswer::closeAfterRequest());
        } else {
            m_server->answerAll(FakeAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"tok"));
        }
        AccountService* service = makeService(400, port);
        QElapsedTimer clock;
        clock.start();
        const AccountAnswer result = awaitTask(service->registerAccount("a@example.com", "pw", ""));
        QCOMPARE(result.error, std::optional<QString>(kUnreachable));
        QCOMPARE(result.code, std::optional<QString>());
        QVERIFY2(clock.elapsed() < 3000, "the time limit ends the request");
    }

    // Answers no account operation has: huge, announced too large, or cut off after a success
    // status. None is a success, none fills memory.
    void brokenAnswersAreNoAnswer_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<bool>("bounded"); // stopped near the bound, not read to its end
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        QTest::newRow("300 MB until close")
            << "forgot" << FakeAnswer::stream(ok + "\r\n", 300LL << 20) << true;
        QTest::newRow("300 MB chunked")
            << "login" << FakeAnswer::stream(ok + "Transfer-Encoding: chunked\r\n\r\n", 300LL << 20, true)
            << true;
        QTest::newRow("300 MB by length")
            << "forgot" << FakeAnswer::stream(ok + "Content-Length: 314572800\r\n\r\n", 300LL << 20) << true;
        QTest::newRow("Content-Length past 1 MiB")
            << "forgot" << FakeAnswer::stream(ok + "Content-Length: 1048577\r\n\r\n", 1024) << true;
        QTest::newRow("200 cut midway")
            << "forgot" << FakeAnswer::raw(ok + "Content-Length: 1000\r\n\r\n{\"ok\": tr") << true;
        QTest::newRow("200 with a broken compressed body")
            << "forgot" << FakeAnswer::raw(ok + "Content-Encoding: gzip\r\nContent-Length: 8\r\n\r\nnot gzip")
            << true;
        QTest::newRow("500 cut midway")
            << "forgot" << FakeAnswer::raw("HTTP/1.1 500 Oops\r\nContent-Length: 100\r\n\r\n{\"error\"")
            << true;
    }
    void brokenAnswersAreNoAnswer() {
        QFETCH(QString, operation);
        QFETCH(FakeAnswer, answer);
        QFETCH(bool, bounded);
        m_server->answerAll(answer);
        AccountService* service = makeService();
        const bool peakKept = resetPeakMemory();
        const qint64 before = residentBytes();
        const AccountAnswer result = awaitTask(runOperation(*service, operation));
        const qint64 grown = residentBytes("VmHWM") - before;
        QCOMPARE(result.error, std::optional<QString>(kUnreachable));
        QCOMPARE(result.code, std::optional<QString>());
        QVERIFY(!service->signedIn());
        QVERIFY(!storedEntry());
        // Aborted near the bound: a few socket buffers past 1 MiB at most.
        if (bounded)
            QVERIFY2(m_server->bytesStreamed() < (32LL << 20),
                     qPrintable(QString::number(m_server->bytesStreamed())));
        // Nor held: the peak memory of the request stays within a few MiB.
        if (bounded && peakKept)
            QVERIFY2(grown < (8LL << 20), qPrintable(QString::number(grown)));
    }

    // An https server whose certificate nobody vouches for never reads the request: it is written
    // only once the handshake has checked the certificate.
    void untrustedServerGetsNothing() {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        QSslServer server;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(kUntrustedCertificate));
        tls.setPrivateKey(QSslKey(kUntrustedKey, QSsl::Ec));
        server.setSslConfiguration(tls);
        int handshakes = 0;
        QByteArray received;
        connect(&server, &QSslServer::startedEncryptionHandshake, this, [&handshakes] { ++handshakes; });
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [&server, &received] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                received += socket->readAll();
                connect(socket, &QIODevice::readyRead, socket,
                        [socket, &received] { received += socket->readAll(); });
            }
        });
        QVERIFY(server.listen(QHostAddress::LocalHost));
        settleStores();
        AccountService::TestOptions options;
        options.baseUrl = QString("https://localhost:%1").arg(server.serverPort());
        options.store = m_store;
        options.timeoutMs = options.signOutTimeoutMs = 5000;
        AccountService* service = awaitTask(AccountService::loadForTests(options));
        m_services.append(service);
        const AccountAnswer result = awaitTask(runOperation(*service, "login"));
        QCOMPARE(result.error, std::optional<QString>(kUnreachable));
        QCOMPARE(handshakes, 1);
        QCOMPARE(received, QByteArray());
        QVERIFY(!service->signedIn());
    }

    // A sign-in and its sync over https, to a server with a certificate for the host asked for,
    // signed by an authority this process trusts: both reach it whole through the TLS link and the
    // session holds. The same server under another name of the host, or with its authority not
    // trusted, is refused in the handshake and reads nothing.
    void httpsSignInAndSync_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("authorityTrusted");
        QTest::addColumn<bool>("reached");
        QTest::newRow("trusted, its own name") << "localhost" << true << true;
        QTest::newRow("trusted, another name of the host") << "127.0.0.1" << true << false;
        QTest::newRow("authority not trusted") << "localhost" << false << false;
    }
    void httpsSignInAndSync() {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        QFETCH(QString, host);
        QFETCH(bool, authorityTrusted);
        QFETCH(bool, reached);
        // The test's own trust, for the sockets of this process only; put back when it ends.
        struct PutBack {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            ~PutBack() { QSslConfiguration::setDefaultConfiguration(tls); }
        } putBack;
        if (authorityTrusted) {
            QSslConfiguration tls = putBack.tls;
            tls.addCaCertificates({QSslCertificate(kTestAuthorityCertificate)});
            QSslConfiguration::setDefaultConfiguration(tls);
        }
        m_server->setHandler([](const RecordedRequest& r) {
            return r.target.endsWith("/sync")
                       ? FakeAnswer::json(QJsonObject{
                             {"user", QJsonObject{{"email", "ana@example.com"}, {"name", "Ana Lind"}}}})
                       : signedInAnswer("tok-N", "ana@example.com");
        });
        TlsFront front(m_server->port());
        QVERIFY(front.listen());
        // The full time limit: only the handshake's outcome may end a refused exchange.
        AccountService* service =
            makeServiceAt(QString("https://%1:%2").arg(host).arg(front.port()), AccountService::kTimeoutMs);

        const AccountAnswer result = awaitTask(service->signIn("ana@example.com", "pass word"));
        QVERIFY(front.handshakes >= 1);
        if (!reached) {
            QCOMPARE(result.error, std::optional<QString>(kUnreachable));
            QCOMPARE(front.encrypted, 0);
            QCOMPARE(front.decrypted, 0);
            QVERIFY(m_server->requests().isEmpty());
            QVERIFY(!service->signedIn());
            QVERIFY(!storedEntry());
            return;
        }
        QCOMPARE(result.error, std::optional<QString>());
        QVERIFY(service->signedIn());
        QCOMPARE(service->token(), std::optional<QString>("tok-N"));
        QCOMPARE(storedEntry()->value("token"), QJsonValue("tok-N"));
        // The sign-in's own sync read its answer over the same link.
        QCOMPARE(service->name(), std::optional<QString>("Ana Lind"));
        const QList<RecordedRequest> login = requestsTo("login");
        const QList<RecordedRequest> sync = requestsTo("sync");
        QCOMPARE(login.size(), 1);
        QCOMPARE(sync.size(), 1);
        QCOMPARE(login.first().json().toObject().value("password"), QJsonValue("pass word"));
        QCOMPARE(sync.first().header("X-Talvix-Session"), QByteArray("tok-N"));
        const QByteArray hostHeader = "localhost:" + QByteArray::number(front.port());
        QCOMPARE(login.first().header("Host"), hostHeader);
        QCOMPARE(sync.first().header("Host"), hostHeader);
        // Every byte the server got came through a finished handshake, one connection a request.
        QCOMPARE(front.encrypted, 2);
        QCOMPARE(front.decrypted, login.first().size + sync.first().size);

        // A later sync goes the same way.
        awaitTask(service->sync());
        QCOMPARE(requestsTo("sync").size(), 2);
        QCOMPARE(front.encrypted, 3);
        QVERIFY(service->signedIn());
    }

    // A token goes into a header line: only a plain token text is taken from an answer, and a
    // stored entry with another starts signed out.
    void onlyPlainTokens_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << "tok-N" << true;
        QTest::newRow("every allowed sign") << "aZ09._~+/=-" << true;
        QTest::newRow("4096 characters") << QString(4096, 'a') << true;
        QTest::newRow("4097 characters") << QString(4097, 'a') << false;
        QTest::newRow("CR LF") << "tok\r\nX-Injected: yes" << false;
        QTest::newRow("LF") << "tok\nX" << false;
        QTest::newRow("LF at the end") << "tok\n" << false;
        QTest::newRow("NUL") << QString::fromLatin1("tok\0x", 5) << false;
        QTest::newRow("blank") << "tok en" << false;
        QTest::newRow("tab") << "tok\ten" << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("tök") << false;
        QTest::newRow("colon") << "tok:en" << false;
    }
    void onlyPlainTokens() {
        QFETCH(QString, token);
        QFETCH(bool, taken);
        m_server->setHandler([&](const RecordedRequest& r) {
            return r.target.endsWith("/sync") ? FakeAnswer::json(QJsonObject{{"user", QJsonObject{}}})
                                              : signedInAnswer(token, "ana@example.com");
        });
        AccountService* service = makeService();
        const AccountAnswer result = awaitTask(service->signIn("ana@example.com", "pass word"));
        QCOMPARE(result.error, taken ? std::optional<QString>() : std::optional<QString>(kUnreachable));
        QCOMPARE(service->signedIn(), taken);
        QCOMPARE(storedEntry().has_value(), taken);
        for (const RecordedRequest& sync : requestsTo("sync")) {
            QCOMPARE(sync.header("X-Talvix-Session"), token.toUtf8());
            QVERIFY(!sync.hasHeader("X-Injected"));
        }
        QCOMPARE(requestsTo("sync").size(), taken ? 1 : 0);

        // The same token stored earlier (another build, a damaged store) is not sent either.
        QVERIFY(m_store->write(SecureSessionVault::kKey, entryText(token, "a@example.com", "A")));
        AccountService* restored = makeService();
        QCOMPARE(restored->signedIn(), taken);
        QCOMPARE(restored->sessionHeaders().isEmpty(), !taken);
    }

    // A redirect is not followed: its target never sees the password.
    void aRedirectIsNotFollowed() {
        FakeEngineServer target;
        QVERIFY(target.listen());
        const QByteArray location =
            "http://127.0.0.1:" + QByteArray::number(target.port()) + "/api/account/login";
        FakeAnswer redirect = FakeAnswer::empty(307);
        redirect.headers.append({"Location", location});
        m_server->answerAll(redirect);
        AccountService* service = makeService();
        const AccountAnswer result = awaitTask(service->signIn("a@example.com", "secret password"));
        QCOMPARE(result.error, std::optional<QString>(kUnreachable));
        QCOMPARE(result.code, std::optional<QString>());
        settle(200);
        QCOMPARE(target.connectionCount(), 0);
        QVERIFY(!service->signedIn());
    }

    void syncAnswers_data() {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<bool>("signedInAfter");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("notifies");
        const FakeAnswer newUser =
            FakeAnswer::json(QJsonObject{{"user", QJsonObject{{"email", "b@example.com"}, {"name", "Bee"}}}});
        QTest::newRow("200 with user") << newUser << true << "b@example.com" << true;
        QTest::newRow("200 name only")
            << FakeAnswer::json(QJsonObject{{"user", QJsonObject{{"name", "Bee"}}}}) << true
            << "a@example.com" << true;
        QTest::newRow("200 user not an object")
            << FakeAnswer::json(QJsonObject{{"user", "b@example.com"}}) << true << "a@example.com" << true;
        QTest::newRow("200 empty") << FakeAnswer::empty(200) << true << "a@example.com" << false;
        QTest::newRow("200 list") << FakeAnswer::json(QJsonArray{1}) << true << "a@example.com" << false;
        QTest::newRow("500") << refusal(500, "down", "x") << true << "a@example.com" << false;
        QTest::newRow("403") << refusal(403, "no", "invalid_session") << true << "a@example.com" << false;
        QTest::newRow("401 json") << refusal(401, "gone", "invalid_session") << false << "" << true;
        QTest::newRow("401 empty") << FakeAnswer::empty(401) << false << "" << true;
        QTest::newRow("401 html") << FakeAnswer::text("<p>no</p>", 401, "text/html") << false << "" << true;
        QTest::newRow("no answer") << FakeAnswer::noAnswer() << true << "a@example.com" << false;
    }

    void syncAnswers() {
        QFETCH(FakeAnswer, answer);
        QFETCH(bool, signedInAfter);
        QFETCH(QString, email);
        QFETCH(bool, notifies);
        AccountService* service = signedInService("tok-A", "a@example.com", 400);
        m_server->answerAll(answer);
        QSignalSpy changed(service, &AccountService::changed);
        awaitTask(service->sync());

        QCOMPARE(service->signedIn(), signedInAfter);
        QCOMPARE(service->email().value_or(QString()), email);
        QCOMPARE(changed.size(), notifies ? 1 : 0);
        QCOMPARE(service->notice(),
                 signedInAfter ? std::optional<QString>() : std::optional<QString>(kNotice));
        QCOMPARE(storedEntry().has_value(), signedInAfter);
        if (signedInAfter)
            QCOMPARE(storedEntry()->value("email"), QJsonValue(email));
    }

    // Sealing and syncing the store file run beside the window: a store that takes its time
    // does not hold up the sign-in, and the entry still lands once it is done.
    void aSlowStoreDoesNotHoldUpTheApp() {
        auto protector = std::make_unique<WatchedProtector>(storeFolder());
        WatchedProtector* watched = protector.get();
        m_store = std::make_shared<SecureStore>(storeFolder(), std::move(protector));
        watched->hold = true;
        m_server->setHandler([](const RecordedRequest& r) {
            return r.target.endsWith("/login") ? signedInAnswer("tok-N", "ana@example.com")
                                               : FakeAnswer::json(QJsonObject{{"user", QJsonObject{}}});
        });
        AccountService* service = makeService();
        QVERIFY(awaitTask(service->signIn("ana@example.com", "pw")).ok());
        QVERIFY(service->signedIn());
        QTRY_VERIFY_WITH_TIMEOUT(watched->sealed > 0, 30'000);
        QVERIFY(!watched->gaveUp);
        watched->release.release(100);
        QCOMPARE(storedEntry()->value("token"), QJsonValue("tok-N"));
        QVERIFY(!watched->gaveUp);
    }

    // A sync that brings back the user as stored rewrites nothing; a changed one is saved.
    void aSyncWritesOnlyAChange_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("name");
        QTest::newRow("same user") << QJsonObject{{"user",
                                                   QJsonObject{{"email", "a@example.com"}, {"name", "A"}}}}
                                   << 0 << "A";
        QTest::newRow("no user") << QJsonObject{} << 0 << "A";
        QTest::newRow("new name") << QJsonObject{{"user", QJsonObject{{"name", "Ana"}}}} << 1 << "Ana";
    }
    void aSyncWritesOnlyAChange() {
        QFETCH(QJsonObject, answer);
        QFETCH(int, writes);
        QFETCH(QString, name);
        auto protector = std::make_unique<WatchedProtector>(storeFolder());
        WatchedProtector* watched = protector.get();
        m_store = std::make_shared<SecureStore>(storeFolder(), std::move(protector));
        AccountService* service = signedInService("tok-A", "a@example.com");
        settleStores();
        watched->sealed = 0;
        m_server->answerAll(FakeAnswer::json(answer));
        awaitTask(service->sync());
        QVERIFY(service->signedIn());
        QCOMPARE(storedEntry()->value("name"), QJsonValue(name));
        QCOMPARE(watched->sealed.load(), writes);
    }

    void theNoticeLastsUntilTheNextSignIn() {
        AccountService* service = signedInService();
        m_server->setHandler([](const RecordedRequest& r) {
            return r.target.endsWith("/login") ? signedInAnswer("tok-B", "b@example.com")
                   : r.target.endsWith("/sync") && r.header("X-Talvix-Session") == "tok-A"
                       ? FakeAnswer::empty(401)
                       : FakeAnswer::json(QJsonObject{});
        });
        awaitTask(service->sync());
        QCOMPARE(service->notice(), std::optional<QString>(kNotice));
        QVERIFY(awaitTask(service->signIn("b@example.com", "pw")).ok());
        QCOMPARE(service->notice(), std::optional<QString>());
        QCOMPARE(service->email(), std::optional<QString>("b@example.com"));
    }

    // A sign-in whose own sync is answered 401 has not signed in.
    void aSignInWhoseSyncEndsTheSessionFails() {
        AccountService* service = makeService();
        m_server->setHandler([](const RecordedRequest& r) {
            return r.target.endsWith("/login") ? signedInAnswer("tok-N", "ana@example.com")
                                               : FakeAnswer::empty(401);
        });
        const AccountAnswer result = awaitTask(service->signIn("ana@example.com", "pw"));
        QCOMPARE(result.error, std::optional<QString>(kNotice));
        QVERIFY(!service->signedIn());
        QCOMPARE(service->notice(), std::optional<QString>(kNotice));
        QVERIFY(!storedEntry());
    }

    // A's sync is held while A signs out and B signs in; its late answer must leave B alone.
    void aLateSyncAnswerLeavesTheNextSessionAlone_data() {
        QTest::addColumn<FakeAnswer>("late");
        QTest::newRow("late 200 with A") << FakeAnswer::json(
            QJsonObject{{"user", QJsonObject{{"email", "a@example.com"}, {"name", "A"}}}});
        QTest::newRow("late 401") << FakeAnswer::empty(401);
    }

    void aLateSyncAnswerLeavesTheNextSessionAlone() {
        QFETCH(FakeAnswer, late);
        AccountService* service = signedInService("tok-A", "a@example.com", 10000);
        m_server->setHandler([](const RecordedRequest& r) {
            if (r.target.endsWith("/sync") && r.header("X-Talvix-Session") == "tok-A")
                return FakeAnswer::noAnswer();
            if (r.target.endsWith("/login"))
                return signedInAnswer("tok-B", "b@example.com");
            if (r.target.endsWith("/sync"))
                return FakeAnswer::json(QJsonObject{{"user", QJsonObject{{"email", "b@example.com"}}}});
            return FakeAnswer::empty(204);
        });
        bool syncDone = false;
        const auto held = [&]() -> QCoro::Task<> {
            co_await service->sync();
            syncDone = true;
        };
        QCoro::Task<> running = held();
        QTRY_COMPARE(requestsTo("sync").size(), 1);
        awaitTask(service->signOut());
        QVERIFY(awaitTask(service->signIn("b@example.com", "pw")).ok());
        QCOMPARE(service->token(), std::optional<QString>("tok-B"));

        QVERIFY(m_server->answerOldestHeld(late));
        QTRY_VERIFY(syncDone);
        QCOMPARE(service->token(), std::optional<QString>("tok-B"));
        QCOMPARE(service->email(), std::optional<QString>("b@example.com"));
        QCOMPARE(service->notice(), std::optional<QString>());
        QCOMPARE(storedEntry()->value("token"), QJsonValue("tok-B"));
        QCOMPARE(storedEntry()->value("email"), QJsonValue("b@example.com"));
    }

    void signOutWithoutNetworkSignsOutAtOnce() {
        AccountService* service = signedInService("tok-A", "a@example.com", 10000);
        m_server->answerAll(FakeAnswer::noAnswer());
        QSignalSpy changed(service, &AccountService::changed);
        bool done = false;
        const auto run = [&]() -> QCoro::Task<> {
            co_await service->signOut();
            done = true;
        };
        QCoro::Task<> running = run();
        // Signed out before the server has said anything.
        QVERIFY(!done);
        QVERIFY(!service->signedIn());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!storedEntry());
        QTRY_COMPARE(requestsTo("signout").size(), 1);
        QCOMPARE(m_server->answerHeld(FakeAnswer::empty(500)), 1);
        QTRY_VERIFY(done);
    }

    void startChecksKeepsOneTimer_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }

    void startChecksKeepsOneTimer() {
        QFETCH(bool, signedIn);
        AccountService* service = signedIn ? signedInService() : makeService();
        m_server->answerAll(FakeAnswer::json(QJsonObject{{"user", QJsonObject{}}}));
        service->startChecks();
        service->startChecks();
        const auto timers = [&] {
            int count = 0;
            for (QTimer* timer : service->findChildren<QTimer*>())
                if (timer->isActive() && timer->interval() == 21600 * 1000)
                    ++count;
            return count;
        };
        QCOMPARE(timers(), 1);
        QVERIFY(service->checksRunning());
        settle(300);
        // One sync per start while signed in; none at all while signed out.
        QCOMPARE(requestsTo("sync").size(), signedIn ? 2 : 0);
        QCOMPARE(m_server->requests().size(), signedIn ? 2 : 0);

        service->dispose();
        QVERIFY(!service->checksRunning());
        QSignalSpy changed(service, &AccountService::changed);
        awaitTask(service->signOut());
        QVERIFY(changed.isEmpty());
    }

    void restoreTakesOnlyAGoodEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::newRow("good") << entryText("t", "a@example.com", "A") << true
                              << std::optional<QString>("a@example.com");
        QTest::newRow("null email and name")
            << entryText("t", QJsonValue::Null, QJsonValue::Null) << true << std::optional<QString>();
        QTest::newRow("numeric token")
            << entryText(12, "a@example.com", "A") << false << std::optional<QString>();
        QTest::newRow("empty token") << entryText("", "a@example.com", "A") << false
                                     << std::optional<QString>();
        QTest::newRow("null token") << entryText(QJsonValue::Null, "a@example.com", "A") << false
                                    << std::optional<QString>();
        QTest::newRow("numeric email") << entryText("t", 5, "A") << false << std::optional<QString>();
        QTest::newRow("list name") << entryText("t", "a@example.com", QJsonArray{}) << false
                                   << std::optional<QString>();
        QTest::newRow("not JSON") << "{\"token\": \"t\"" << false << std::optional<QString>();
        QTest::newRow("JSON list") << "[\"t\"]" << false << std::optional<QString>();
    }

    void restoreTakesOnlyAGoodEntry() {
        QFETCH(QString, entry);
        QFETCH(bool, signedIn);
        QFETCH(std::optional<QString>, email);
        QVERIFY(m_store->write(SecureSessionVault::kKey, entry));
        AccountService* service = makeService();
        QCOMPARE(service->signedIn(), signedIn);
        QCOMPARE(service->email(), email);
        QCOMPARE(service->notice(), std::optional<QString>());
    }

    // Damaged store files: deleted by the read, the service starts signed out, and the next
    // sign-in writes a good file again.
    void aDamagedStoreSignsOut_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("flipped byte") << "flip";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("bad magic") << "magic";
        QTest::newRow("no key") << "nokey";
        QTest::newRow("31-byte key") << "shortkey";
        QTest::newRow("JSON list inside") << "list";
    }

    void aDamagedStoreSignsOut() {
        QFETCH(QString, damage);
        const QString file = m_store->filePath();
        const QString key = storeFolder() + "/secure-store.key";
        if (damage == "list") {
            // A well-sealed file whose content is a list.
            auto protector = userProtector(storeFolder());
            QVERIFY(m_store->write("x", "y"));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray("TVXS\x01", 5) + *protector->protect("[1,2]"));
        } else {
            QVERIFY(m_store->write(SecureSessionVault::kKey, entryText("t", "a@example.com", "A")));
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QByteArray bytes = in.readAll();
            in.close();
            if (damage == "flip")
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
            else if (damage == "cut")
                bytes.chop(5);
            else if (damage == "magic")
                bytes[0] = 'X';
            if (damage == "nokey") {
                QVERIFY(QFile::remove(key));
            } else if (damage == "shortkey") {
                QFile k(key);
                QVERIFY(k.open(QIODevice::WriteOnly | QIODevice::Truncate));
                k.write(QByteArray(31, 'k'));
            } else {
                QFile out(file);
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(bytes);
            }
        }
        AccountService* service = makeService();
        QVERIFY(!service->signedIn());
        QVERIFY(!QFile::exists(file));

        m_server->setHandler([](const RecordedRequest& r) {
            return r.target.endsWith("/login") ? signedInAnswer("tok-N", "ana@example.com")
                                               : FakeAnswer::json(QJsonObject{{"user", QJsonObject{}}});
        });
        QVERIFY(awaitTask(service->signIn("ana@example.com", "pw")).ok());
        QCOMPARE(storedEntry()->value("token"), QJsonValue("tok-N"));
        AccountService* again = makeService();
        QCOMPARE(again->email(), std::optional<QString>("ana@example.com"));
    }

    // Passwords, tokens and e-mail addresses reach no log: not the debug output (the store fails
    // on purpose so its two lines are written) and not the crash log. (cleanup() checks the other
    // cases, the operations table among them, for the texts they use.)
    void noSecretReachesALog() {
        // A store without a folder: every write and delete fails.
        auto failing = std::make_shared<SecureStore>(QString(), userProtector(QString()));
        const QString password = "Pa55-word-SECRET";
        const QString token = "tok-SECRET-7781";
        const QString email = "secret.person@example.com";
        m_server->setHandler([&](const RecordedRequest& r) {
            if (r.target.endsWith("/login") || r.target.endsWith("/verify"))
                return signedInAnswer(token, email);
            if (r.target.endsWith("/sync"))
                return FakeAnswer::empty(401);
            return refusal(400, "Refused.", "invalid_credentials");
        });
        AccountService::TestOptions options;
        options.baseUrl = QString("http://127.0.0.1:%1").arg(m_server->port());
        options.store = failing;
        AccountService* service = awaitTask(AccountService::loadForTests(options));
        m_services.append(service);
        awaitTask(service->signIn(email, password));
        awaitTask(service->confirmEmail(email, "123456"));
        awaitTask(service->registerAccount(email, password, "Secret Person"));
        awaitTask(service->resetPassword(email, "123456", password));
        awaitTask(service->deleteAccount(password));
        awaitTask(service->signOut());
        service->startChecks();
        settle(200);
        awaitTask(service->stored());
        const QStringList messages = AccountServiceTest::messages();

        QVERIFY2(messages.contains("account: could not save the session."), qPrintable(messages.join('\n')));
        QVERIFY(messages.contains("account: could not clear the session."));
        QFile log(m_home->file("app-errors.log"));
        const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        for (const QString& secret : {password, token, email, QString("secret.person")}) {
            for (const QString& message : messages)
                QVERIFY2(!message.contains(secret), qPrintable(message));
            QVERIFY2(!logged.contains(secret), qPrintable(logged));
        }
    }

    void onlyAllowedAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https host") << "https://account.talvix.example" << true;
        QTest::newRow("https host and port") << "https://account.example:8443" << true;
        QTest::newRow("local developer") << "http://127.0.0.1:47380" << true;
        QTest::newRow("http host") << "http://account.example" << false;
        QTest::newRow("local without port") << "http://127.0.0.1" << false;
        QTest::newRow("localhost") << "http://localhost:47380" << false;
        QTest::newRow("port 0") << "http://127.0.0.1:0" << false;
        QTest::newRow("port too large") << "https://a.example:70000" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("user part") << "https://me@a.example" << false;
        QTest::newRow("path") << "https://a.example/api" << false;
        QTest::newRow("trailing slash") << "https://a.example/" << false;
        QTest::newRow("https with a line feed at the end") << "https://a.example\n" << false;
        QTest::newRow("local with a line feed at the end") << "http://127.0.0.1:47380\n" << false;
        QTest::newRow("ftp") << "ftp://a.example" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyAllowedAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(AccountService::isAllowedBaseUrl(url), allowed);
        AccountService::TestOptions options;
        options.baseUrl = url;
        options.store = m_store;
        bool refused = false;
        try {
            m_services.append(awaitTask(AccountService::loadForTests(options)));
        } catch (const std::invalid_argument&) {
            refused = true;
        }
        QCOMPARE(refused, !allowed);
    }
};

TALVIX_TEST_GUILESS_MAIN(AccountServiceTest)
#include "account_service_test.moc"
