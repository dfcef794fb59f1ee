#include "core/engine/http_exchange.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <qcoro/qcorosignal.h>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace talvix {
namespace {

// Lengths are read only up to the largest body any reader takes; above it they do not parse.
constexpr qint64 kMaxLength = HttpAnswerReader::kMaxListBody;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes a request target may carry as they are (RFC 3986 path and query characters).
bool targetSafe(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return QByteArrayView("-._~!$&'()*+,;=:@/?").contains(c);
}

QByteArray escapedTarget(const QByteArray& target) {
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(target.size());
    for (qsizetype i = 0; i < target.size(); ++i) {
        const char c = target[i];
        const bool escape =
            c == '%' ? !(i + 2 < target.size() && isHexDigit(target[i + 1]) && isHexDigit(target[i + 2]))
                     : !targetSafe(c);
        if (!escape) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    if (out.isEmpty() || out[0] != '/') {
        out.prepend('/');
    }
    return out;
}

// A number too long for the bounds still tells that the answer is too large.
bool isDigits(QByteArrayView text) {
    text = text.trimmed();
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHexDigits(QByteArrayView text) {
    text = text.trimmed();
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isHexDigit);
}

std::optional<qint64> decimal(QByteArrayView text) {
    text = text.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        if (value > (kMaxLength - (c - '0')) / 10) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<qint64> hexadecimal(QByteArrayView text) {
    text = text.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (char c : text) {
        if (!isHexDigit(c)) {
            return std::nullopt;
        }
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (value > (kMaxLength - digit) / 16) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Runs one exchange on its own socket and reports through done(), always from the event loop.
class Exchange : public QObject {
    Q_OBJECT
public:
    // `server` none: the engine on 127.0.0.1.
    Exchange(std::optional<HttpServer> server, quint16 port, QByteArray bytes,
             std::chrono::milliseconds limit, std::function<bool(quint16)> peerCheck, qint64 maxBody)
        : m_server(std::move(server)), m_port(port), m_bytes(std::move(bytes)), m_limit(limit),
          m_peerCheck(std::move(peerCheck)), m_reader(maxBody) {
        if (m_server && m_server->tls) {
            m_tls = new QSslSocket(this);
            m_socket = m_tls;
        } else {
            m_socket = new QTcpSocket(this);
        }
    }

    void start() {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(HttpOutcome::Kind::TimedOut); });
        // Over TLS nothing is written before the handshake has checked the certificate.
        if (m_tls) {
            connect(m_tls, &QSslSocket::encrypted, this, &Exchange::connected);
        } else {
            connect(m_socket, &QTcpSocket::connected, this, &Exchange::connected);
        }
        connect(m_socket, &QTcpSocket::readyRead, this, &Exchange::readAvailable);
        connect(m_socket, &QTcpSocket::disconnected, this, &Exchange::connectionEnded);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) {
                connectionEnded();
            } else {
                finish(HttpOutcome::Kind::ConnectionFailed);
            }
        });
        m_starting = true;
        m_timer.start(m_limit);
        if (m_tls) {
            m_tls->connectToHostEncrypted(m_server->host, m_server->port);
        } else if (m_server) {
            m_socket->connectToHost(m_server->host, m_server->port);
        } else {
            // The engine is on this machine: no proxy is ever asked (nor sees the token).
            m_socket->setProxy(QNetworkProxy::NoProxy);
            m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
        }
        m_starting = false;
    }

    bool finished() const { return m_finished; }
    const HttpOutcome& outcome() const { return m_outcome; }

signals:
    void done();

private:
    void connected() {
        if (m_peerCheck && !m_peerCheck(m_socket->localPort())) {
            finish(HttpOutcome::Kind::Refused);
            return;
        }
        m_socket->write(m_bytes);
        // Written now rather than on the socket's next turn of the event loop.
        m_socket->flush();
    }

    void readAvailable() {
        if (m_finished) {
            return;
        }
        const auto state = m_reader.feed(m_socket->readAll());
        if (state == HttpAnswerReader::State::Complete) {
            m_outcome.answer = m_reader.answer();
            finish(HttpOutcome::Kind::Answered);
        } else if (state == HttpAnswerReader::State::Failed) {
            finish(m_reader.tooLarge() ? HttpOutcome::Kind::TooLarge : HttpOutcome::Kind::ConnectionFailed);
        }
    }

    void connectionEnded() {
        if (m_finished) {
            return;
        }
        readAvailable();
        if (m_finished) {
            return;
        }
        if (m_reader.end() == HttpAnswerReader::State::Complete) {
            m_outcome.answer = m_reader.answer();
            finish(HttpOutcome::Kind::Answered);
        } else {
            finish(HttpOutcome::Kind::ConnectionFailed);
        }
    }

    void finish(HttpOutcome::Kind kind) {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_outcome.kind = kind;
        m_timer.stop();
        // Nothing that still arrives may change the outcome.
        m_socket->disconnect(this);
        m_socket->abort();
        // Told from the event loop, never from inside start(): at once from the socket's or the
        // timer's signal (the exchange itself goes later), as a posted call costs one more turn
        // of the loop.
        if (m_starting) {
            QMetaObject::invokeMethod(this, &Exchange::done, Qt::QueuedConnection);
        } else {
            emit done();
        }
    }

    std::optional<HttpServer> m_server;
    quint16 m_port;
    QByteArray m_bytes;
    std::chrono::milliseconds m_limit;
    std::function<bool(quint16)> m_peerCheck;
    QTcpSocket* m_socket;
    QSslSocket* m_tls = nullptr; // m_socket, when over TLS
    QTimer m_timer;
    HttpAnswerReader m_reader;
    HttpOutcome m_outcome;
    bool m_finished = false;
    bool m_starting = false;
};

#ifdef Q_OS_LINUX
// The engine's exchange on a plain non-blocking socket behind notifiers. Through QTcpSocket each
// connection cost five more system calls (socket options, both names, a type probe) and a turn of
// the event loop between connecting and writing, and the waiting coroutine was resumed from a
// posted event; the status read pays all of that every 3 s, minimised too.
class LoopbackExchange {
public:
    LoopbackExchange(quint16 port, QByteArray bytes, std::chrono::milliseconds limit,
                     std::function<bool(quint16)> peerCheck, qint64 maxBody)
        : m_port(port), m_bytes(std::move(bytes)), m_limit(limit), m_peerCheck(std::move(peerCheck)),
          m_reader(maxBody) {}
    ~LoopbackExchange() { closeSocket(); }
    LoopbackExchange(const LoopbackExchange&) = delete;
    LoopbackExchange& operator=(const LoopbackExchange&) = delete;

    void start() {
        m_timer.setSingleShot(true);
        m_timer.callOnTimeout([this] { finish(HttpOutcome::Kind::TimedOut); });
        m_timer.start(m_limit);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            finish(HttpOutcome::Kind::ConnectionFailed);
        } else {
            connectSocket();
        }
    }

    const HttpOutcome& outcome() const { return m_outcome; }

    // Awaited once, right after start(). The waiter is resumed at once from the handler that ends
    // the exchange, so no turn of the loop is spent on it (the exchange may be gone when that
    // returns); an exchange that ended inside start() tells it from the event loop, never from
    // inside start().
    auto done() {
        struct Awaiter {
            LoopbackExchange& exchange;
            bool await_ready() const { return false; }
            void await_suspend(std::coroutine_handle<> waiter) {
                if (exchange.m_finished) {
                    QMetaObject::invokeMethod(
                        &exchange.m_timer, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
                } else {
                    exchange.m_waiter = waiter;
                }
            }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }

private:
    bool connectTo() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int result;
        do {
            result = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (result != 0 && errno == EINTR);
        return result == 0 || errno == EISCONN;
    }

    void connectSocket() {
        if (connectTo()) {
            connected();
            return;
        }
        if (errno == EINPROGRESS) {
            // On the loopback the handshake has nearly always ended by now: asking once more saves
            // a wake-up for the socket's turn to write.
            if (connectTo()) {
                connected();
                return;
            }
        }
        if (errno != EINPROGRESS && errno != EALREADY) {
            finish(HttpOutcome::Kind::ConnectionFailed);
            return;
        }
        m_connecting = true;
        watchWritable();
    }

    void watchWritable() {
        if (!m_writable) {
            m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
            QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(),
                             [this] { writable(); });
        }
        m_writable->setEnabled(true);
    }

    void writable() {
        if (m_connecting) {
            m_connecting = false;
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                finish(HttpOutcome::Kind::ConnectionFailed);
                return;
            }
            m_writable->setEnabled(false);
            connected();
            return;
        }
        writeSome();
    }

    void connected() {
        if (m_peerCheck) {
            sockaddr_in local{};
            socklen_t size = sizeof local;
            const quint16 localPort = ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size) == 0
                                          ? ntohs(local.sin_port)
                                          : 0;
            if (!m_peerCheck(localPort)) {
                finish(HttpOutcome::Kind::Refused);
                return;
            }
        }
        writeSome();
    }

    void writeSome() {
        while (m_written < m_bytes.size()) {
            const ssize_t sent = ::send(m_fd, m_bytes.constData() + m_written,
                                        size_t(m_bytes.size() - m_written), MSG_NOSIGNAL);
            if (sent >= 0) {
                m_written += sent;
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                watchWritable();
                return;
            }
            // The other end has closed; an answer it sent before that still counts.
            if (!readSome()) {
                ended();
            }
            return;
        }
        if (m_writable) {
            m_writable->setEnabled(false);
        }
        m_readable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                         [this] { readSome(); });
    }

    // True when the exchange has ended (and may be gone).
    bool readSome() {
        // At most this much per turn of the loop: a long answer must not hold up the rest of the app.
        constexpr qint64 kPerTurn = 1024 * 1024;
        char buffer[64 * 1024];
        for (qint64 taken = 0; taken < kPerTurn;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got > 0) {
                taken += got;
                const auto state = m_reader.feed(QByteArrayView(buffer, got));
                if (state == HttpAnswerReader::State::Complete) {
                    m_outcome.answer = m_reader.answer();
                    finish(HttpOutcome::Kind::Answered);
                    return true;
                }
                if (state == HttpAnswerReader::State::Failed) {
                    finish(m_reader.tooLarge() ? HttpOutcome::Kind::TooLarge
                                               : HttpOutcome::Kind::ConnectionFailed);
                    return true;
                }
                // A short read has emptied the socket: the next bytes come with the next turn.
                if (got < ssize_t(sizeof buffer)) {
                    return false;
                }
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return false;
            }
            if (got == 0 || errno == ECONNRESET) {
                ended();
            } else {
                finish(HttpOutcome::Kind::ConnectionFailed);
            }
            return true;
        }
        return false;
    }

    // The connection has ended: complete only when the answer's length was "until the end".
    void ended() {
        if (m_reader.end() == HttpAnswerReader::State::Complete) {
            m_outcome.answer = m_reader.answer();
            finish(HttpOutcome::Kind::Answered);
        } else {
            finish(HttpOutcome::Kind::ConnectionFailed);
        }
    }

    void closeSocket() {
        // The notifiers go before their socket: a closed number may be reused at once.
        m_readable.reset();
        m_writable.reset();
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // The last thing any handler does: the waiting coroutine may end the exchange.
    void finish(HttpOutcome::Kind kind) {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_outcome.kind = kind;
        m_timer.stop();
        // Nothing that still arrives may change the outcome; what is unread goes with the
        // connection.
        if (m_readable) {
            m_readable->setEnabled(false);
        }
        if (m_writable) {
            m_writable->setEnabled(false);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (const auto waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

    quint16 m_port;
    QByteArray m_bytes;
    std::chrono::milliseconds m_limit;
    std::function<bool(quint16)> m_peerCheck;
    HttpAnswerReader m_reader;
    HttpOutcome m_outcome;
    QTimer m_timer;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    qsizetype m_written = 0;
    std::coroutine_handle<> m_waiter;
    bool m_connecting = false;
    bool m_finished = false;
};
#endif

} // namespace

QByteArray httpRequestBytes(const HttpRequest& request, quint16 port) {
    return httpRequestBytes(request, "127.0.0.1:" + QByteArray::number(port));
}

QByteArray httpRequestBytes(const HttpRequest& request, const QByteArray& host) {
    QByteArray bytes = request.method + ' ' + escapedTarget(request.target) + " HTTP/1.1\r\n";
    bytes += "Host: " + host + "\r\n";
    for (const auto& [name, value] : request.headers) {
        bytes += name + ": " + value + "\r\n";
    }
    // A POST or PUT always states its length, so that no server waits for a body.
    if (request.body || request.method == "POST" || request.method == "PUT") {
        bytes += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    }
    bytes += "Connection: close\r\n\r\n";
    if (request.body) {
        bytes += *request.body;
    }
    return bytes;
}

namespace {

// Starts the exchange, waits for its outcome and lets it go.
QCoro::Task<HttpOutcome> runExchange(QPointer<Exchange> exchange) {
    exchange->start();
    if (!exchange->finished()) {
        co_await qCoro(exchange.data(), &Exchange::done);
    }
    HttpOutcome outcome = exchange->outcome();
    exchange->deleteLater();
    co_return outcome;
}

} // namespace

QCoro::Task<HttpOutcome> httpExchange(quint16 port, HttpRequest request, std::chrono::milliseconds limit,
                                      std::function<bool(quint16 localPort)> peerCheck, qint64 maxBody) {
#ifdef Q_OS_LINUX
    LoopbackExchange exchange(port, httpRequestBytes(request, port), limit, std::move(peerCheck), maxBody);
    exchange.start();
    co_await exchange.done();
    co_return exchange.outcome();
#else
    co_return co_await runExchange(new Exchange(std::nullopt, port, httpRequestBytes(request, port), limit,
                                                std::move(peerCheck), maxBody));
#endif
}

QCoro::Task<HttpOutcome> httpExchange(HttpServer server, HttpRequest request, std::chrono::milliseconds limit,
                                      qint64 maxBody) {
    const bool defaultPort = server.port == (server.tls ? 443 : 80);
    const QByteArray host =
        server.host.toUtf8() + (defaultPort ? QByteArray() : ':' + QByteArray::number(server.port));
    co_return co_await runExchange(
        new Exchange(server, server.port, httpRequestBytes(request, host), limit, {}, maxBody));
}

HttpAnswerReader::State HttpAnswerReader::fail() {
    m_state = State::Failed;
    m_buffer.clear();
    m_at = 0;
    return m_state;
}

HttpAnswerReader::State HttpAnswerReader::failTooLarge() {
    m_tooLarge = true;
    return fail();
}

HttpAnswerReader::State HttpAnswerReader::complete() {
    m_state = State::Complete;
    m_buffer.clear();
    m_at = 0;
    return m_state;
}

HttpAnswerReader::State HttpAnswerReader::feed(QByteArrayView bytes) {
    if (m_state != State::Reading) {
        return m_state;
    }
    m_buffer.append(bytes);
    advance();
    if (m_at > 0) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    return m_state;
}

HttpAnswerReader::State HttpAnswerReader::end() {
    if (m_state != State::Reading) {
        return m_state;
    }
    if (m_part == Part::UntilEnd) {
        m_answer.body += take(buffered());
        return complete();
    }
    return fail();
}

HttpAnswerReader::State HttpAnswerReader::parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    // "HTTP/1.x 200 Reason"
    const QByteArray statusLine = lines.value(0).trimmed();
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ') {
        return fail();
    }
    const QByteArray code = statusLine.mid(9, 3);
    if (statusLine.size() > 12 && statusLine[12] != ' ') {
        return fail();
    }
    const auto status = decimal(code);
    if (!status || code.size() != 3 || *status < 100) {
        return fail();
    }
    std::optional<qint64> length;
    bool chunked = false;
    bool encoded = false;
    QByteArray contentType;
    QByteArray contentEncoding;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return fail();
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const auto parsed = decimal(value);
            if (!parsed && isDigits(value)) {
                return failTooLarge();
            }
            if (!parsed || (length && *length != *parsed)) {
                return fail();
            }
            length = parsed;
        } else if (name == "transfer-encoding") {
            encoded = true;
            const QList<QByteArray> codings = value.toLower().split(',');
            chunked = codings.last().trimmed() == "chunked";
        } else if (name == "content-type") {
            contentType = value;
        } else if (name == "content-encoding") {
            contentEncoding = value;
        }
    }
    if (*status < 200) {
        // An interim answer ("100 Continue"); the real one follows.
        m_part = Part::Head;
        return m_state;
    }
    m_answer.status = int(*status);
    m_answer.contentType = contentType;
    m_answer.contentEncoding = contentEncoding;
    if (*status == 204 || *status == 304) {
        return complete();
    }
    if (chunked) {
        m_part = Part::ChunkSize;
    } else if (encoded) {
        m_part = Part::UntilEnd;
    } else if (length) {
        if (*length > m_maxBody) {
            return failTooLarge();
        }
        m_remaining = *length;
        m_part = Part::Fixed;
        if (m_remaining == 0) {
            return complete();
        }
    } else {
        m_part = Part::UntilEnd;
    }
    return m_state;
}

QByteArray HttpAnswerReader::take(qsizetype size) {
    const QByteArray bytes = m_buffer.mid(m_at, size);
    m_at += bytes.size();
    return bytes;
}

qsizetype HttpAnswerReader::find(QByteArrayView marker) {
    const qsizetype found = m_buffer.indexOf(marker, m_at + m_searched);
    if (found >= 0) {
        const qsizetype at = found - m_at;
        // The caller takes the buffer up to the marker; the next search starts afresh.
        m_searched = 0;
        if (at > kMaxHead) {
            fail();
            return -1;
        }
        return at;
    }
    // A marker split across reads may begin in the last few bytes; all before them belong to the
    // head or line, so it is too long already when they pass the bound.
    m_searched = std::max<qsizetype>(0, buffered() - (marker.size() - 1));
    if (m_searched > kMaxHead) {
        fail();
    }
    return -1;
}

void HttpAnswerReader::advance() {
    while (m_state == State::Reading) {
        switch (m_part) {
        case Part::Head: {
            const qsizetype endOfHead = find("\r\n\r\n");
            if (endOfHead < 0) {
                return;
            }
            const QByteArray head = take(endOfHead);
            m_at += 4;
            parseHead(head);
            break;
        }
        case Part::Fixed: {
            const QByteArray bytes = take(std::min<qint64>(m_remaining, buffered()));
            m_answer.body += bytes;
            m_remaining -= bytes.size();
            if (m_remaining == 0) {
                complete();
            }
            return;
        }
        case Part::ChunkSize: {
            const qsizetype lineEnd = find("\r\n");
            if (lineEnd < 0) {
                return;
            }
            QByteArray sizeText = take(lineEnd);
            m_at += 2;
            if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0) {
                sizeText.truncate(extension);
            }
            const auto size = hexadecimal(sizeText);
            if (!size && isHexDigits(sizeText)) {
                failTooLarge();
                return;
            }
            if (!size) {
                fail();
                return;
            }
            if (m_answer.body.size() + *size > m_maxBody) {
                failTooLarge();
                return;
            }
            m_remaining = *size;
            m_part = *size == 0 ? Part::Trailer : Part::ChunkData;
            break;
        }
        case Part::ChunkData: {
            const QByteArray bytes = take(std::min<qint64>(m_remaining, buffered()));
            m_answer.body += bytes;
            m_remaining -= bytes.size();
            if (m_remaining > 0) {
                return;
            }
            m_part = Part::ChunkEnd;
            break;
        }
        case Part::ChunkEnd:
            if (buffered() < 2) {
                return;
            }
            if (QByteArrayView(m_buffer.constData() + m_at, 2) != "\r\n") {
                fail();
                return;
            }
            m_at += 2;
            m_part = Part::ChunkSize;
            break;
        case Part::Trailer: {
            const qsizetype lineEnd = find("\r\n");
            if (lineEnd < 0) {
                return;
            }
            const bool last = lineEnd == 0;
            m_at += lineEnd + 2;
            if (last) {
                complete();
            }
            break;
        }
        case Part::UntilEnd:
            if (m_answer.body.size() + buffered() > m_maxBody) {
                failTooLarge();
                return;
            }
            m_answer.body += take(buffered());
            return;
        }
    }
}

} // namespace talvix

#include "http_exchange.moc"
