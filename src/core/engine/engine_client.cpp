#include "core/engine/engine_client.h"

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

QString resolvedProgramDir() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical.isEmpty() ? dir : canonical;
}

// Compact JSON text of any value (QJsonDocument only writes objects and arrays).
QByteArray jsonText(const QJsonValue& value) {
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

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

// Any JSON value, scalars included; none when the text is not exactly one value.
std::optional<QJsonValue> parseJson(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + text.toUtf8() + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        return std::nullopt;
    }
    return document.array().first();
}

// The answer's text by the charset its Content-Type names; JSON without one is UTF-8, anything
// else Latin-1. None when the bytes are not valid in that charset.
std::optional<QString> decodeText(const QByteArray& contentType, const QByteArray& body) {
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.first().trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            QByteArray name = parameter.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
                name = name.mid(1, name.size() - 2);
            }
            charset = name.toLower();
        }
    }
    if (!charset && mime == "application/json") {
        charset = QByteArray("utf-8");
    }
    if (charset && (*charset == "us-ascii" || *charset == "ascii")) {
        for (char c : body) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return std::nullopt;
            }
        }
        return QString::fromLatin1(body);
    }
    if (charset) {
        const auto encoding = QStringConverter::encodingForName(charset->constData());
        if (encoding) {
            QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
            QString text = decoder.decode(body);
            if (decoder.hasError()) {
                return std::nullopt;
            }
            return text;
        }
    }
    return QString::fromLatin1(body);
}

// The usual answer, a UTF-8 object or array, parsed from its bytes without going through a
// QString and back (Qt's parser checks the UTF-8 itself). None for anything else, which then
// takes the general way.
std::optional<QJsonValue> parseUtf8Container(const QByteArray& contentType, const QByteArray& body) {
    const QList<QByteArray> parts = contentType.split(';');
    if (parts.first().trimmed().toLower() != "application/json" || body.isEmpty() ||
        (body.front() != '{' && body.front() != '[')) {
        return std::nullopt;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed().toLower();
        if (parameter.startsWith("charset=") && parameter != "charset=utf-8" &&
            parameter != "charset=\"utf-8\"") {
            return std::nullopt;
        }
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// The sentence of an error answer: its "detail", or "Request failed", then the status.
QString errorSentence(const QJsonValue& answer, int status) {
    QString detail;
    if (answer.isObject()) {
        const QJsonValue value = answer.toObject().value(QLatin1String("detail"));
        if (value.isString()) {
            detail = value.toString();
        } else if (value.isArray()) {
            // A validation error: its messages, never the inputs it echoes.
            QStringList messages;
            for (const QJsonValue& item : value.toArray()) {
                const QJsonValue message = item.toObject().value(QLatin1String("msg"));
                if (message.isString() && !message.toString().isEmpty()) {
                    messages << message.toString();
                }
            }
            detail = messages.join(QStringLiteral("; "));
        } else if (!value.isNull() && !value.isUndefined()) {
            detail = textForm(value);
        }
    }
    if (detail.trimmed().isEmpty()) {
        detail = QStringLiteral("Request failed");
    }
    return detail + QStringLiteral(" (") + QString::number(status) + QLatin1Char(')');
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

EngineClient::EngineClient(TestOptions options, QObject* parent)
    : QObject(parent), m_port(options.port), m_programDir(std::move(options.programDir)),
      m_startWait(options.startWait), m_probeStep(options.probeStep),
      m_listenerCheck(std::move(options.listenerTrusted)), m_adjustLimit(std::move(options.adjustLimit)) {}

EngineClient::~EngineClient() = default;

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
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString token = QString(decoder.decode(bytes)).trimmed();
    // A line break inside would let the file add lines to the request.
    if (decoder.hasError() || hasControlCharacter(token)) {
        throw EngineException(kKeyUnreadable);
    }
    m_token = token;
    // A new token is checked against the listener afresh.
    m_listenerTrusted = false;
    return token;
}

void EngineClient::forgetToken() {
    m_token.reset();
    m_listenerTrusted = false;
}

bool EngineClient::listenerTrusted() {
    if (!m_listenerTrusted) {
        m_listenerTrusted = m_listenerCheck ? m_listenerCheck(m_port) : engineListenerTrusted(m_port);
    }
    return m_listenerTrusted;
}

QCoro::Task<HttpOutcome> EngineClient::exchange(HttpRequest request, Limit limit, bool retry,
                                                bool carriesToken) {
    // The client may go while an answer is on its way; its callers then hear "not running".
    const QPointer self(this);
    for (int attempt = 0;; ++attempt) {
        // The token goes only to a listener of this user; anything else counts as no engine.
        if (carriesToken && !listenerTrusted()) {
            throw EngineException(kNotRunning, std::nullopt, true);
        }
        HttpOutcome outcome = co_await httpExchange(m_port, request, limit);
        if (!self) {
            throw EngineException(kNotRunning, std::nullopt, true);
        }
        switch (outcome.kind) {
        case HttpOutcome::Kind::Answered:
            co_return outcome;
        case HttpOutcome::Kind::TimedOut:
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

QCoro::Task<QJsonValue> EngineClient::send(QByteArray method, QString path, std::optional<Body> body,
                                           Limit limit) {
    const QString token = readToken();
    HttpRequest request;
    request.method = method;
    request.target = path.toUtf8();
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
    if (body) {
        request.body = bodyText(*body);
    }
    if (m_adjustLimit) {
        limit = m_adjustLimit(limit);
    }
    const HttpOutcome outcome = co_await exchange(std::move(request), limit, method == "GET", true);
    const HttpAnswer& answer = outcome.answer;
    const bool success = answer.status >= 200 && answer.status < 300;

    QJsonValue decoded(QJsonValue::Undefined);
    std::optional<QString> text;
    std::optional<QJsonValue> parsed = parseUtf8Container(answer.contentType, answer.body);
    if (parsed) {
        text = QString(); // not needed: the bytes parsed as they came
    } else {
        text = decodeText(answer.contentType, answer.body);
        if (text && !text->isEmpty()) {
            parsed = parseJson(*text);
        }
    }
    if (!text || (!text->isEmpty() && !parsed)) {
        if (success) {
            throw EngineException(kCouldNotUnderstand);
        }
    } else if (parsed) {
        decoded = *parsed;
    }

    if (answer.status == 401) {
        forgetToken();
        throw EngineException(kRejected);
    }
    if (success) {
        co_return decoded;
    }
    // Redirects are not followed: only a 2xx answer is a success.
    throw EngineException(errorSentence(decoded, answer.status), answer.status);
}

QCoro::Task<QJsonObject> EngineClient::map(QByteArray method, QString path, std::optional<Body> body,
                                           Limit limit) {
    const QJsonValue answer = co_await send(std::move(method), std::move(path), std::move(body), limit);
    if (!answer.isObject()) {
        throw EngineException(kCouldNotUnderstand);
    }
    co_return answer.toObject();
}

QCoro::Task<QJsonArray> EngineClient::list(QString path, Limit limit) {
    const QJsonValue answer = co_await send("GET", std::move(path), std::nullopt, limit);
    if (!answer.isArray()) {
        throw EngineException(kCouldNotUnderstand);
    }
    co_return answer.toArray();
}

QCoro::Task<QList<QJsonObject>> EngineClient::objects(QString path, Limit limit) {
    const QJsonArray array = co_await list(std::move(path), limit);
    QList<QJsonObject> result;
    result.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isObject()) {
            throw EngineException(kCouldNotUnderstand);
        }
        result << item.toObject();
    }
    co_return result;
}

QString EngineClient::segment(const QString& argument) {
    const QByteArray encoded = QUrl::toPercentEncoding(argument);
    // "." and ".." are unreserved but would climb the path.
    if (encoded == "." || encoded == "..") {
        return QString::fromLatin1(QByteArray(encoded).replace(".", "%2E"));
    }
    return QString::fromLatin1(encoded);
}

QString EngineClient::queryValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

// --- Discovery, start and recovery ---

std::optional<QString> EngineClient::engineExecutable() const {
    return engineProgramIn(m_programDir);
}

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
    if (!co_await startThroughLaunchd() && !startEngineDetached(*program)) {
        co_return false;
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    for (;;) {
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
    if (m_start) {
        // A start is under way: share its outcome instead of starting a second engine.
        const bool running = co_await qCoro(m_start.data(), &EngineStartShare::finished);
        co_return running;
    }
    const QPointer self(this);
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
    m_start = nullptr;
    emit share->finished(running);
    share->deleteLater();
    co_return running;
}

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
    co_return co_await endEngineProcess(*text);
}

bool EngineClient::engineProcessAlive() const {
    const std::optional<QByteArray> text = pidFileText();
    return text && engineProcessRunning(*text);
}

} // namespace talvix

#include "engine_client.moc"
