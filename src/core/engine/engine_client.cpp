/*
 * Carries requests to the local engine over loopback HTTP and finds, starts and ends the engine
 * process. A request goes from map, list or objects through send to answer, which adds the key,
 * and on to exchange, which makes the connection and may retry; the result is decoded on the way
 * back. The key and the verdict on the listener are cached together: dropping the key drops the
 * verdict, while a failed connection drops only the verdict. ensureRunning lets one start run at a
 * time, and its probe skips the key, so it works before a key file exists.
 */
#include "core/engine/engine_client.h"

#include "core/engine/engine_answer.h"
#include "core/engine/http_exchange.h"
#include "core/engine/json_read.h"
#include "core/platform/data_dir.h"
#include "core/platform/engine_peer.h"
#include "core/platform/engine_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace talvix {

// Lets the callers that arrive while the engine is being started wait for that start's result.
class EngineStartShare : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Sent when the start ends, with false also when it threw: waiters get a plain result and the
    // exception reaches only the caller that began the start.
    void finished(bool running);
};

namespace {

const QString kTimedOut = QStringLiteral("The Talvix engine took too long to answer.");
const QString kNotRunning = QStringLiteral("The Talvix engine is not running.");
const QString kKeyMissing = QStringLiteral("The Talvix engine has not been started on this computer yet.");
const QString kKeyUnreadable =
    QStringLiteral("Talvix couldn't read the engine's key file. Restart Talvix and try again.");
const QString kRejected = QStringLiteral("The engine rejected this app. Restart the engine and try again.");

constexpr std::chrono::milliseconds kHealthLimit{2000};

// canonicalFilePath resolves symbolic links but gives an empty string for a path that does not
// exist; the unresolved folder is kept then.
QString resolvedProgramDir() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical.isEmpty() ? dir : canonical;
}

// Compact JSON text of any value (QJsonDocument only writes objects and arrays).
QByteArray jsonText(const QJsonValue& value) {
    // The value is wrapped in an array and the two brackets are cut off again: true becomes
    // [true], then true. Quoting and escaping are thus left to Qt.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Joined by hand because QJsonObject would sort the keys, while a body keeps the order of its
// list. Members "kind" and "on" give {"kind":"quick","on":true}, and an empty list gives {}.
QByteArray bodyText(const QList<QPair<QString, QJsonValue>>& members) {
    QByteArray text = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += jsonText(members[i].first) + ':' + jsonText(members[i].second);
    }
    return text + '}';
}

bool hasControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace

// Skips what does not fit where answerObjects would throw: [{"a":1}, 5, {"b":2}] gives two
// objects.
QList<QJsonObject> mapsIn(const QJsonValue& value) {
    QList<QJsonObject> maps;
    if (!value.isArray()) {
        return maps;
    }
    for (const QJsonValue& item : value.toArray()) {
        if (item.isObject()) {
            maps << item.toObject();
        }
    }
    return maps;
}

EngineClient::EngineClient(QObject* parent) : QObject(parent), m_programDir(resolvedProgramDir()) {}

// The program folder is taken as given, without resolving links. A check left empty in the options
// falls back to the real one when it is used.
EngineClient::EngineClient(TestOptions options, QObject* parent)
    : QObject(parent), m_port(options.port), m_programDir(std::move(options.programDir)),
      m_startWait(options.startWait), m_probeStep(options.probeStep),
      m_listenerCheck(std::move(options.listenerTrusted)), m_peerCheck(std::move(options.peerTrusted)),
      m_adjustLimit(std::move(options.adjustLimit)) {}

EngineClient::~EngineClient() = default;

// The constructor taking options is private, so std::make_unique could not reach it.
std::unique_ptr<EngineClient> EngineClient::forTests(TestOptions options) {
    return std::unique_ptr<EngineClient>(new EngineClient(std::move(options)));
}

QUrl EngineClient::baseUri() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QString EngineClient::dataDir() {
    return talvix::dataDir();
}

// --- Pipeline ---

QString EngineClient::readToken() {
    // The file is not looked at again until forgetToken runs, so a key rewritten by the engine
    // goes unnoticed before that.
    if (m_token) {
        return *m_token;
    }
    const QString path = dataPath(QStringLiteral("api.token"));
    if (!QFileInfo::exists(path)) {
        throw EngineException(kKeyMissing);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EngineException(kKeyUnreadable);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw EngineException(kKeyUnreadable);
    }
    // Stateless makes a multi-byte character cut off at the end of the file count as an error
    // instead of being held back for more input. Decoding happens in the conversion to QString
    // below, so hasError means something only after it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString token = QString(decoder.decode(bytes)).trimmed();
    // A line break inside would let the file add lines to the request.
    if (decoder.hasError() || hasControlCharacter(token)) {
        throw EngineException(kKeyUnreadable);
    }
    // Stored only once every check has passed; after a failure the next call reads the file again.
    m_token = token;
    // A new token is checked against the listener afresh.
    m_listenerTrusted = false;
    return token;
}

void EngineClient::forgetToken() {
    m_token.reset();
    m_listenerTrusted = false;
}

// Only a positive verdict is remembered. After a negative one the next call checks again, so an
// engine that comes up later is noticed.
bool EngineClient::listenerTrusted() {
    if (!m_listenerTrusted) {
        m_listenerTrusted = m_listenerCheck ? m_listenerCheck(m_port) : engineListenerTrusted(m_port);
    }
    return m_listenerTrusted;
}

// Returns an answer of any status, 401 and 500 included; judging it is left to the callers. At
// most two passes are made: a GET whose connection fails at attempt 0 goes round again with the
// verdict dropped, and a failure at attempt 1 throws. Other methods get one pass, so an operation
// with an effect is not sent twice.
QCoro::Task<HttpOutcome> EngineClient::exchange(HttpRequest request, Limit limit, bool retry,
                                                bool carriesToken, Size size) {
    const qint64 maxBody =
        size == Size::LongList ? HttpAnswerReader::kMaxListBody : HttpAnswerReader::kMaxBody;
    // The client may go while an answer is on its way; its callers then hear "not running".
    const QPointer self(this);
    for (int attempt = 0;; ++attempt) {
        // The token goes only to a listener of this user; anything else counts as no engine.
        if (carriesToken && !listenerTrusted()) {
            throw EngineException(kNotRunning, std::nullopt, true);
        }
        // The listener may have changed since it was checked: each connection's other end is
        // checked again before the token is written to it.
        std::function<bool(quint16)> peerCheck;
        if (carriesToken) {
            // Port and check are captured by value, so the callback does not reach into a client
            // that may be destroyed during the exchange. It is built anew on each pass because it
            // is moved into the call, while the request is kept for a second pass.
            peerCheck = [port = m_port, check = m_peerCheck](quint16 localPort) {
                return check ? check(port, localPort) : enginePeerTrusted(port, localPort);
            };
        }
        HttpOutcome outcome = co_await httpExchange(m_port, request, limit, std::move(peerCheck), maxBody);
        // Must come before the switch, whose branches write to members. Even a good answer is
        // dropped when the client is gone.
        if (!self) {
            throw EngineException(kNotRunning, std::nullopt, true);
        }
        switch (outcome.kind) {
        case HttpOutcome::Kind::Answered:
            co_return outcome;
        case HttpOutcome::Kind::TooLarge:
            // No real answer comes near the bound.
            throw EngineException(kCouldNotUnderstand);
        case HttpOutcome::Kind::Refused:
            // Nothing was written. Like a failed connection (a peer that has already gone is not
            // found either): a GET may try once more, checked again.
            m_listenerTrusted = false;
            if (retry && attempt == 0) {
                continue;
            }
            throw EngineException(kNotRunning, std::nullopt, true);
        case HttpOutcome::Kind::TimedOut:
            // A stuck engine may be ended and its port taken next.
            m_listenerTrusted = false;
            throw EngineException(kTimedOut);
        case HttpOutcome::Kind::ConnectionFailed:
            // Whoever listens next is checked again.
            m_listenerTrusted = false;
            if (retry && attempt == 0) {
                continue;
            }
            throw EngineException(kNotRunning, std::nullopt, true);
        }
    }
}

QCoro::Task<HttpAnswer> EngineClient::answer(QByteArray method, QString path, std::optional<Body> body,
                                             Limit limit, Size size) {
    const QString token = readToken();
    HttpRequest request;
    request.method = method;
    request.target = path.toUtf8();
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
    if (body) {
        // No body and an empty body differ: an empty member list is sent as {}.
        request.body = bodyText(*body);
    }
    if (m_adjustLimit) {
        limit = m_adjustLimit(limit);
    }
    HttpOutcome outcome = co_await exchange(std::move(request), limit, method == "GET", true, size);
    if (outcome.answer.status == 401) {
        // The next call reads the key file afresh, but this one is not repeated. Members can still
        // be touched here because exchange throws when the client has gone.
        forgetToken();
        throw EngineException(kRejected);
    }
    co_return std::move(outcome.answer);
}

QCoro::Task<QJsonValue> EngineClient::send(QByteArray method, QString path, std::optional<Body> body,
                                           Limit limit, Size size) {
    co_return co_await answerValueAside(
        co_await answer(std::move(method), std::move(path), std::move(body), limit, size));
}

QCoro::Task<QJsonObject> EngineClient::map(QByteArray method, QString path, std::optional<Body> body,
                                           Limit limit, Size size) {
    co_return answerObject(co_await send(std::move(method), std::move(path), std::move(body), limit, size));
}

QCoro::Task<QJsonArray> EngineClient::list(QString path, Limit limit, Size size) {
    co_return answerArray(co_await send("GET", std::move(path), std::nullopt, limit, size));
}

QCoro::Task<QList<QJsonObject>> EngineClient::objects(QString path, Limit limit, Size size) {
    co_return answerObjects(co_await list(std::move(path), limit, size));
}

// A slash in the argument cannot split the path: "a/b c" becomes "a%2Fb%20c". Dots are rewritten
// only when they are the whole segment, so "a.b" stays and ".." becomes "%2E%2E".
QString EngineClient::segment(const QString& argument) {
    const QByteArray encoded = QUrl::toPercentEncoding(argument);
    // "." and ".." are unreserved but would climb the path.
    if (encoded == "." || encoded == "..") {
        return QString::fromLatin1(QByteArray(encoded).replace(".", "%2E"));
    }
    return QString::fromLatin1(encoded);
}

// A real plus is already "%2B" when spaces are turned into "+", so the two stay distinct: "a+b c"
// gives "a%2Bb+c".
QString EngineClient::queryValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

// --- Discovery, start and recovery ---

std::optional<QString> EngineClient::engineExecutable() const {
    return engineProgramIn(m_programDir);
}

// Exactly status 200 counts. Every EngineException becomes false, including the one for a
// destroyed client, so a caller that goes on using members must test for that itself.
QCoro::Task<bool> EngineClient::isRunning() {
    HttpRequest request;
    request.method = "GET";
    request.target = "/health";
    try {
        const Limit limit = m_adjustLimit ? m_adjustLimit(kHealthLimit) : kHealthLimit;
        const HttpOutcome outcome = co_await exchange(std::move(request), limit, true, false);
        co_return outcome.answer.status == 200;
    } catch (const EngineException&) {
        co_return false;
    }
}

QCoro::Task<bool> EngineClient::startThroughLaunchd() {
    co_return false;
}

QCoro::Task<bool> EngineClient::startEngine() {
    const QPointer self(this);
    m_listenerTrusted = false;
    // An engine that already answers returns here, before forgetToken, so the cached key stays in
    // use.
    if (co_await isRunning()) {
        co_return true;
    }
    if (!self) {
        co_return false;
    }
    const std::optional<QString> program = engineExecutable();
    if (!program) {
        co_return false;
    }
    // The direct start runs only when the hook returns false, as it does here; a hook returning
    // true would replace it.
    if (!co_await startThroughLaunchd() && !startEngineDetached(*program)) {
        co_return false;
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    for (;;) {
        // Tested only between probes, so the wait can overrun by one step and one probe. With
        // 15000 ms and steps of 250 ms there are about 60 probes at most.
        if (stopwatch.elapsed() >= m_startWait.count()) {
            co_return false;
        }
        co_await QCoro::sleepFor(m_probeStep);
        if (!self) {
            co_return false;
        }
        if (co_await isRunning()) {
            break;
        }
        if (!self) {
            co_return false;
        }
    }
    // The new engine wrote a new key.
    forgetToken();
    co_return true;
}

QCoro::Task<bool> EngineClient::ensureRunning() {
    // Nothing suspends between this test and setting m_start below, so two callers on the same
    // thread cannot both begin a start.
    if (m_start) {
        // A start is under way: share its outcome instead of starting a second engine.
        const bool running = co_await qCoro(m_start.data(), &EngineStartShare::finished);
        co_return running;
    }
    const QPointer self(this);
    // A child of the client, so it is destroyed with it; after a suspension, share and m_start may
    // be used only once self has been tested.
    auto* share = new EngineStartShare(this);
    m_start = share;
    bool running = false;
    try {
        running = co_await startEngine();
    } catch (...) {
        if (!self) {
            throw;
        }
        m_start = nullptr;
        emit share->finished(false);
        share->deleteLater();
        throw;
    }
    if (!self) {
        co_return false; // the share went with the client
    }
    // Cleared before the signal, so a waiter that resumes and calls ensureRunning again begins a
    // new start instead of waiting on a finished one. deleteLater keeps the share alive until the
    // signal has been delivered.
    m_start = nullptr;
    emit share->finished(running);
    share->deleteLater();
    co_return running;
}

// An empty file gives empty text, not none; making sense of the text is left to the process
// functions that receive it.
std::optional<QByteArray> EngineClient::pidFileText() {
    QFile file(dataPath(QStringLiteral("agent.pid")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A pid file is a few digits; anything long is not one.
    const QByteArray text = file.read(64);
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return text;
}

QCoro::Task<bool> EngineClient::endStuckEngine() {
    const std::optional<QByteArray> text = pidFileText();
    if (!text) {
        co_return false;
    }
    // Whoever listens after this is checked again.
    m_listenerTrusted = false;
    // No member is used after this wait, so the client may go meanwhile.
    co_return co_await endEngineProcess(*text);
}

bool EngineClient::engineProcessAlive() const {
    const std::optional<QByteArray> text = pidFileText();
    return text && engineProcessRunning(*text);
}

} // namespace talvix

#include "engine_client.moc"
