/*
 * Keeps one account session in memory and in the secure store, and talks JSON with the account
 * server for it. Operations that can start a session go through signingIn, those that leave it
 * alone through simple, and both send by post, which reports an unusable exchange as status 0. A
 * session change is made in memory first, then queued for the vault's single writer thread, then
 * announced with changed(). Other work can run while a coroutine waits for the server, so code
 * that goes on to use members first checks that the service still exists, and a sync also checks
 * that the token is still the one it sent.
 */
#include "features/account/account_service.h"

#include "core/async.h"
#include "core/build_settings.h"
#include "core/engine/http_exchange.h"
#include "core/install_id.h"
#include "core/secure_store.h"

#include <QDebug>
#include <QFuture>
#include <QHostInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <stdexcept>
#include <tuple>

namespace talvix {

namespace {

// Status 0, which post gives for no answer, is outside the range, so callers need no separate test
// for it.
bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

constexpr qint64 kMaxAnswer = kMaxAccountAnswer;

} // namespace

// ---- SecureSessionVault ----

SecureSessionVault::SecureSessionVault(std::shared_ptr<SecureStore> store)
    : m_store(std::move(store)), m_writer(std::make_unique<QThreadPool>()) {
    // One thread: the jobs run in the order they were queued, so the file ends with the latest.
    m_writer->setMaxThreadCount(1);
    // A negative expiry keeps the thread alive between jobs instead of ending it when idle.
    m_writer->setExpiryTimeout(-1);
}

// Blocks the calling thread until the queue is empty. The jobs hold their own pointer to the
// store, so they need nothing else of the vault.
SecureSessionVault::~SecureSessionVault() {
    m_writer->waitForDone();
}

// The read waits in the same queue as the writes, so it sees the result of each one asked for
// earlier. The awaiting coroutine resumes once the job has finished the promise.
QCoro::Task<SecureSessionVault::Entry> SecureSessionVault::read() const {
    // QPromise can be moved but not copied; the shared pointer lets the job's closure hold it too.
    auto promise = std::make_shared<QPromise<Entry>>();
    QFuture<Entry> answer = promise->future();
    promise->start();
    m_writer->start([promise, store = m_store] {
        const SecureStore::Read result = store->read(QLatin1String(kKey));
        promise->addResult(Entry{result.ok, result.value});
        promise->finish();
    });
    co_return co_await answer;
}

// The job takes its own copies of the store pointer and the text, so the session can change again
// at once without altering what this job writes.
void SecureSessionVault::write(const QString& text) const {
    m_writer->start([store = m_store, text] {
        if (!store->write(QLatin1String(kKey), text)) {
            // A fixed sentence: the entry holds the token.
            qDebug("account: could not save the session.");
        }
    });
}

// Goes through the same queue as write, so a sign-in followed quickly by a sign-out ends with no
// entry, never with the token written last.
void SecureSessionVault::remove() const {
    m_writer->start([store = m_store] {
        if (!store->remove(QLatin1String(kKey))) {
            qDebug("account: could not clear the session.");
        }
    });
}

// Queues an empty job as a marker: with one thread it runs only after the jobs before it. Jobs
// queued later are not waited for, and a failed write does not show here.
QCoro::Task<> SecureSessionVault::settled() const {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    m_writer->start([promise] { promise->finish(); });
    co_await done;
}

// ---- AccountService ----

QString AccountService::couldNotReach() {
    return accountCouldNotReach();
}

// Serves twice: as the notice after a sync that ended the session, and as the error of a sign-in
// whose first sync is already refused.
QString AccountService::signedOutElsewhere() {
    return QString::fromLatin1(
        "You were signed out, perhaps after a password change. Sign in again to connect this device.");
}

// The patterns settle the form of the address and the last line the range of the port. A port of
// 70000 passes the five-digit pattern and is then refused, as is 0. The patterns end at the host
// or port, so a trailing slash fails too.
bool AccountService::isAllowedBaseUrl(const QString& url) {
    // Anchored to the very end: "$" also matches before a final line break.
    static const QRegularExpression https(QRegularExpression::anchoredPattern(
        QString::fromLatin1("https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:([0-9]{1,5}))?")));
    static const QRegularExpression local(
        QRegularExpression::anchoredPattern(QString::fromLatin1("http://127\\.0\\.0\\.1:([0-9]{1,5})")));
    QString port;
    if (const auto match = https.match(url); match.hasMatch()) {
        // Group 3 is the digits without the colon. It is empty when the address names no port,
        // which is allowed for https.
        port = match.captured(3);
    } else if (const auto match = local.match(url); match.hasMatch()) {
        port = match.captured(1);
    } else {
        return false;
    }
    // At most five digits reach toInt, so it cannot overflow, and an accepted port fits the
    // quint16 that post casts it to.
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

AccountService::AccountService(QString baseUrl, std::shared_ptr<SecureStore> store, int timeoutMs,
                               int signOutTimeoutMs, QObject* parent)
    : QObject(parent), m_vault(std::move(store)), m_baseUrl(std::move(baseUrl)), m_timeoutMs(timeoutMs),
      m_signOutTimeoutMs(signOutTimeoutMs) {}

// The pointer is handed out only after restore() is done, so the first look at signedIn() already
// reflects the saved session. The parent owns the service; without one the caller has to delete
// it.
QCoro::Task<AccountService*> AccountService::load(QObject* parent) {
    auto* service = new AccountService(QString::fromLatin1(TALVIX_ACCOUNT_BASE_URL), SecureStore::forApp(),
                                       kTimeoutMs, kSignOutTimeoutMs, parent);
    co_await service->restore();
    co_return service;
}

QCoro::Task<AccountService*> AccountService::loadForTests(TestOptions options, QObject* parent) {
    // In a coroutine the exception reaches the caller when the task is awaited, not at the call
    // itself.
    if (!isAllowedBaseUrl(options.baseUrl)) {
        throw std::invalid_argument(
            "the account address must be https:// with a host or http://127.0.0.1:<port>");
    }
    auto* service = new AccountService(options.baseUrl, options.store ? options.store : SecureStore::forApp(),
                                       options.timeoutMs, options.signOutTimeoutMs, parent);
    co_await service->restore();
    co_return service;
}

void AccountService::startChecks() {
    if (m_disposed) {
        return;
    }
    // A second call replaces the timer, so two never tick side by side. Deleting null on the first
    // call does nothing.
    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(kCheckMs);
    connect(m_timer, &QTimer::timeout, this, [this] { spawn(sync(), QString::fromLatin1("account")); });
    m_timer->start();
    spawn(sync(), QString::fromLatin1("account"));
}

// Final: startChecks refuses to run afterwards. A request under way still finishes and may still
// change the session, but notify() stays silent.
void AccountService::dispose() {
    delete m_timer;
    m_timer = nullptr;
    m_disposed = true;
}

bool AccountService::checksRunning() const {
    return m_timer && m_timer->isActive();
}

QMap<QByteArray, QByteArray> AccountService::sessionHeaders() const {
    QMap<QByteArray, QByteArray> headers;
    if (m_token) {
        headers.insert(QByteArrayLiteral("X-Talvix-Session"), m_token->toUtf8());
    }
    return headers;
}

void AccountService::notify() {
    if (!m_disposed) {
        emit changed();
    }
}

// ---- sending ----

QCoro::Task<AccountService::Result> AccountService::post(QString operation, QByteArray body,
                                                         QMap<QByteArray, QByteArray> headers,
                                                         int timeoutMs) {
    // Goes null if the service is destroyed while the exchange runs.
    QPointer<AccountService> self(this);
    const QUrl base(m_baseUrl);
    const bool tls = base.scheme() == QLatin1String("https");
    // An address without a port gets 443 for https and 80 for http.
    HttpServer server{base.host(), quint16(base.port(tls ? 443 : 80)), tls};
    HttpRequest request;
    request.method = "POST";
    // The operation is the last part of the path: "login" gives "/api/account/login".
    request.target = "/api/account/" + operation.toUtf8();
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        request.headers.append(qMakePair(it.key(), it.value()));
    }
    request.body = std::move(body);
    // An exchange of our own rather than Qt's network manager: that one reads a chunked answer
    // past any read buffer (tens of MiB before it says a word), so only a reader that counts the
    // bytes as they come can stop a huge answer at the bound. The time limit runs from the start.
    const HttpOutcome outcome =
        co_await httpExchange(server, std::move(request), std::chrono::milliseconds(timeoutMs), kMaxAnswer);
    if (!self) {
        co_return Result{};
    }
    // The connection failing midway (even after the status line), the time limit, an answer too
    // large, redirects and a body in an encoding we never asked for all count as no answer.
    const HttpAnswer& answer = outcome.answer;
    // A missing header gives an empty value and counts as plain, like "identity" in any case or
    // with spaces around it.
    const QByteArray encoding = answer.contentEncoding.trimmed().toLower();
    if (outcome.kind != HttpOutcome::Kind::Answered || (answer.status >= 300 && answer.status < 400) ||
        (!encoding.isEmpty() && encoding != "identity")) {
        co_return Result{};
    }
    Result result;
    // Error statuses such as 401 or 500 do count as answers: the callers need the status and the
    // server's error body.
    result.status = answer.status;
    result.answer = accountAnswerObject(answer.body);
    co_return result;
}

QCoro::Task<AccountService::Result> AccountService::post(const QString& operation, const QJsonObject& body) {
    // Not a coroutine itself: both references are used up before it returns, so they need not
    // outlive the call. The headers are built now, so the request carries the token held at this
    // moment.
    return post(operation, QJsonDocument(body).toJson(QJsonDocument::Compact), sessionHeaders(), m_timeoutMs);
}

// For operations whose success needs nothing from the body. Exceptions become the "could not
// reach" answer, so awaiting it does not throw.
QCoro::Task<AccountAnswer> AccountService::simple(QString operation, QJsonObject body) {
    try {
        const Result result = co_await post(operation, body);
        if (isSuccess(result.status)) {
            co_return AccountAnswer{};
        }
        co_return failedAnswer(result.answer);
    } catch (...) {
        co_return AccountAnswer{couldNotReach(), std::nullopt, std::nullopt};
    }
}

// Replaces the session only after a 2xx status and a well-formed token, so a refused attempt
// leaves an earlier session as it was.
QCoro::Task<AccountAnswer> AccountService::signingIn(QString operation, QJsonObject body) {
    QPointer<AccountService> self(this);
    try {
        const Result result = co_await post(operation, body);
        if (!self) {
            co_return AccountAnswer{couldNotReach(), std::nullopt, std::nullopt};
        }
        const std::optional<QString> token = answeredToken(result.answer);
        if (!isSuccess(result.status) || !token) {
            co_return failedAnswer(result.answer);
        }
        if (!isSessionToken(*token)) {
            // A broken answer: the token would go into a header line.
            co_return AccountAnswer{couldNotReach(), std::nullopt, std::nullopt};
        }
        // The token, e-mail and name are set before save(), which writes all three as one text,
        // and the old notice is gone before listeners hear of the change.
        m_token = token;
        readAccountUser(result.answer->value(QLatin1String("user")), m_email, m_name);
        m_notice.reset();
        save();
        notify();
        // Reports this device under the new session right away. Being offline here still counts as
        // signed in; only a 401 turns the result into an error.
        const SyncOutcome outcome = co_await syncOnce();
        if (self && outcome == SyncOutcome::Ended) {
            co_return AccountAnswer{signedOutElsewhere(), std::nullopt, std::nullopt};
        }
        co_return AccountAnswer{};
    } catch (...) {
        co_return AccountAnswer{couldNotReach(), std::nullopt, std::nullopt};
    }
}

// ---- the session entry ----

void AccountService::save() {
    m_vault.write(storedSessionText(m_token, m_email, m_name));
}

// Leaves m_notice alone and announces nothing: the callers differ in what they say about the end
// of a session, and call notify() once that is settled.
void AccountService::forget() {
    m_token.reset();
    m_email.reset();
    m_name.reset();
    m_vault.remove();
}

// A damaged store, no entry or a text that does not parse all leave the fields unset, which means
// signed out. Nothing is emitted, as nobody has the service yet.
QCoro::Task<> AccountService::restore() {
    const SecureSessionVault::Entry stored = co_await m_vault.read();
    const std::optional<QString>& text = stored.text;
    if (!stored.ok || !text) {
        co_return;
    }
    const std::optional<StoredSession> session = storedSessionFrom(*text);
    if (!session) {
        co_return;
    }
    m_token = session->token;
    m_email = session->email;
    m_name = session->name;
}

// ---- operations ----

QCoro::Task<AccountAnswer> AccountService::signIn(QString email, QString password) {
    // The e-mail is trimmed, but the password goes out exactly as typed, since spaces can be part
    // of it.
    return signingIn(QString::fromLatin1("login"),
                     QJsonObject{{QString::fromLatin1("email"), email.trimmed()},
                                 {QString::fromLatin1("password"), password}});
}

QCoro::Task<AccountAnswer> AccountService::registerAccount(QString email, QString password, QString name) {
    return simple(QString::fromLatin1("register"),
                  QJsonObject{{QString::fromLatin1("email"), email.trimmed()},
                              {QString::fromLatin1("password"), password},
                              {QString::fromLatin1("name"), name.trimmed()}});
}

QCoro::Task<AccountAnswer> AccountService::confirmEmail(QString email, QString code) {
    // Confirming the e-mail also signs in, so the answer has to bring a token.
    return signingIn(QString::fromLatin1("verify"),
                     QJsonObject{{QString::fromLatin1("email"), email.trimmed()},
                                 {QString::fromLatin1("code"), code.trimmed()}});
}

QCoro::Task<AccountAnswer> AccountService::resendCode(QString email) {
    return simple(QString::fromLatin1("resend"),
                  QJsonObject{{QString::fromLatin1("email"), email.trimmed()}});
}

QCoro::Task<AccountAnswer> AccountService::forgotPassword(QString email) {
    return simple(QString::fromLatin1("forgot"),
                  QJsonObject{{QString::fromLatin1("email"), email.trimmed()}});
}

QCoro::Task<AccountAnswer> AccountService::resetPassword(QString email, QString code, QString password) {
    // Success does not start a session; the sign-in form follows up with signIn and the new
    // password.
    return simple(QString::fromLatin1("reset"), QJsonObject{{QString::fromLatin1("email"), email.trimmed()},
                                                            {QString::fromLatin1("code"), code.trimmed()},
                                                            {QString::fromLatin1("password"), password}});
}

// Sends this device's id and name and takes back the user's e-mail and name. Nothing means the
// session was left as it is, for example when offline or after a 500.
QCoro::Task<AccountService::SyncOutcome> AccountService::syncOnce() {
    if (!m_token) {
        co_return SyncOutcome::Nothing;
    }
    QPointer<AccountService> self(this);
    // A copy, because m_token can change while the request is under way.
    const std::optional<QString> sentWith = m_token;
    const QJsonObject body{{QString::fromLatin1("device_id"), installId()},
                           {QString::fromLatin1("device_name"), QHostInfo::localHostName()},
                           {QString::fromLatin1("platform"), QString::fromLatin1("windows")}};
    const Result result = co_await post(QString::fromLatin1("sync"), body);
    // Signed out or in as someone else meanwhile: this answer belongs to a session that is gone.
    if (!self || m_token != sentWith) {
        co_return SyncOutcome::Nothing;
    }
    // Only this status ends the session. The notice is set after forget() and before notify(), so
    // listeners find the signed-out state and its reason together.
    if (result.status == 401) {
        forget();
        m_notice = signedOutElsewhere();
        notify();
        co_return SyncOutcome::Ended;
    }
    if (isSuccess(result.status) && result.answer) {
        const auto before = std::tuple(m_token, m_email, m_name);
        readAccountUser(result.answer->value(QLatin1String("user")), m_email, m_name);
        // The stored text would be the same: nothing to write.
        if (std::tuple(m_token, m_email, m_name) != before)
            save();
        // Sent even when the user's data is unchanged and nothing was saved.
        notify();
        co_return SyncOutcome::Updated;
    }
    co_return SyncOutcome::Nothing;
}

QCoro::Task<> AccountService::sync() {
    try {
        co_await syncOnce();
    } catch (...) {
        // The next check tries again; nothing of a failed one reaches anyone.
    }
}

// Ends signed out here both on success and when the server no longer knows the session, but only
// success returns an answer without an error. Other failures keep the session.
QCoro::Task<AccountAnswer> AccountService::deleteAccount(QString password) {
    QPointer<AccountService> self(this);
    try {
        QJsonObject body;
        body.insert(QLatin1String("password"), password);
        const Result result = co_await post(QString::fromLatin1("delete"), body);
        if (!self) {
            co_return AccountAnswer{couldNotReach(), std::nullopt, std::nullopt};
        }
        if (isSuccess(result.status)) {
            forget();
            m_notice.reset();
            notify();
            co_return AccountAnswer{};
        }
        AccountAnswer answer = failedAnswer(result.answer);
        if (answer.code == QString::fromLatin1("invalid_session")) {
            forget();
            notify();
        }
        co_return answer;
    } catch (...) {
        co_return AccountAnswer{couldNotReach(), std::nullopt, std::nullopt};
    }
}

QCoro::Task<> AccountService::signOut() {
    try {
        // Taken before forget() clears the token, or the request would not say which session to
        // end. The local sign-out comes first, so it works offline and does not wait for the
        // server.
        const QMap<QByteArray, QByteArray> headers = sessionHeaders();
        forget();
        m_notice.reset();
        notify();
        co_await post(QString::fromLatin1("signout"), QByteArrayLiteral("{}"), headers, m_signOutTimeoutMs);
    } catch (...) {
        // Signed out here already; the server's side may fail quietly.
    }
}

// Changes the e-mail in memory only; the token and the stored entry stay as they are.
void AccountService::setEmailForTests(std::optional<QString> email) {
    m_email = std::move(email);
    notify();
}

} // namespace talvix
