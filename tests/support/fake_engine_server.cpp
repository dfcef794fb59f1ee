/*
 * Plays the engine's side of HTTP on the loopback address, driven by socket signals, so it moves
 * only while the test runs an event loop. accept() hooks each connection it keeps to readFrom(),
 * which gathers bytes until a request is whole, records it, asks m_handler for an answer and
 * passes that to respond(). respond() writes and closes, starts a stream, or parks the socket in
 * m_held. The answer...Held() methods take parked sockets out again and send them through
 * respond() a second time. A written answer ends its connection.
 */
#include "support/fake_engine_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>

#ifdef Q_OS_LINUX
#include "core/platform/loopback_socket_linux.h"

#include <QDir>
#include <QFile>
#include <unistd.h>
#endif

namespace talvix::test {
namespace {

const char* reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 422:
        return "Unprocessable Entity";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Ports are shared by every process on the machine: a test elsewhere that keeps reaching a port it
// let go (an engine it stopped, a port it found free) reaches this server once it has taken that
// port. Only connections from this process are served; the check asks which socket holds the
// other end and whether it is one of ours.
bool fromThisProcess(quint16 serverPort, quint16 clientPort) {
#ifdef Q_OS_LINUX
    // The kernel names the client end's socket.
    const auto found = askLoopbackSocket(clientPort, serverPort);
    const quint64 inode = found ? found->inode : 0;
    if (inode == 0)
        return true; // not found (or already closed): nothing tells it is a stranger
    // Under /proc a descriptor that is a socket links to text such as "socket:[48213]", so an
    // equal text means this process holds the client end.
    const QByteArray wanted = "socket:[" + QByteArray::number(inode) + ']';
    const QString fds = QStringLiteral("/proc/self/fd");
    // Links to sockets point at no real file, and QDir lists such entries only with the System
    // filter.
    for (const QString& entry : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName(fds + u'/' + entry);
        // readlink() adds no closing zero, so its return value gives the length. A descriptor
        // closed since the listing gives -1 and is passed over.
        const ssize_t size = ::readlink(path.constData(), target, sizeof target - 1);
        if (size > 0 && QByteArray(target, size) == wanted)
            return true;
    }
    return false;
#else
    Q_UNUSED(serverPort);
    Q_UNUSED(clientPort);
    return true;
#endif
}

QByteArray compactJson(const QJsonValue& value) {
    // QJsonDocument holds only an array or an object, so the value is wrapped in an array and the
    // brackets are cut off again: 5 becomes "[5]", then "5".
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QJsonValue RecordedRequest::json() const {
    if (body.isEmpty()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    QJsonParseError error{};
    // The brackets let a bare value such as true parse. They would also turn "1,2" into a valid
    // array, so the count must be exactly 1.
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.array().first();
}

FakeAnswer FakeAnswer::json(const QJsonValue& value, int status) {
    FakeAnswer answer;
    answer.status = status;
    answer.body = compactJson(value);
    return answer;
}

FakeAnswer FakeAnswer::empty(int status) {
    FakeAnswer answer;
    answer.status = status;
    return answer;
}

FakeAnswer FakeAnswer::text(const QByteArray& body, int status, const QByteArray& contentType) {
    FakeAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = contentType;
    return answer;
}

FakeAnswer FakeAnswer::raw(const QByteArray& bytes) {
    FakeAnswer answer;
    answer.mode = Mode::Raw;
    answer.body = bytes;
    return answer;
}

FakeAnswer FakeAnswer::stream(const QByteArray& head, qint64 size, bool chunked) {
    FakeAnswer answer;
    answer.mode = Mode::Stream;
    answer.body = head;
    answer.streamSize = size;
    answer.streamChunked = chunked;
    return answer;
}

FakeAnswer FakeAnswer::closeAfterRequest() {
    FakeAnswer answer;
    answer.mode = Mode::CloseAfterRequest;
    return answer;
}

FakeAnswer FakeAnswer::noAnswer() {
    FakeAnswer answer;
    answer.mode = Mode::NoAnswer;
    return answer;
}

FakeEngineServer::FakeEngineServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &FakeEngineServer::accept);
    // Gives m_handler a target from the start, as readFrom() calls it without testing it.
    answerAll(FakeAnswer::json(QJsonObject{}));
}

FakeEngineServer::~FakeEngineServer() {
    close();
}

bool FakeEngineServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

void FakeEngineServer::close() {
    m_server.close();
    for (QTcpSocket* socket : std::as_const(m_held)) {
        socket->abort();
        socket->deleteLater();
    }
    m_held.clear();
}

void FakeEngineServer::setHandler(std::function<FakeAnswer(const RecordedRequest&)> handler) {
    m_handler = std::move(handler);
}

void FakeEngineServer::answerAll(const FakeAnswer& answer) {
    // The answer is captured by value, so the caller's object may change or go away afterwards.
    m_handler = [answer](const RecordedRequest&) { return answer; };
}

// Resets only what was recorded; the handler, the close-on-accept switch and held connections stay
// as they are.
void FakeEngineServer::clearRecords() {
    m_requests.clear();
    m_connections = 0;
    m_bytesReceived = 0;
    m_bytesStreamed = 0;
}

int FakeEngineServer::answerHeld(const FakeAnswer& answer) {
    // The list is emptied before the loop because respond() may change m_held: a NoAnswer given
    // here parks the socket again, for a later call.
    const QList<QTcpSocket*> held = std::exchange(m_held, {});
    int written = 0;
    for (QTcpSocket* socket : held) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            respond(socket, answer);
            ++written;
        } else {
            socket->deleteLater();
        }
    }
    return written;
}

bool FakeEngineServer::answerOldestHeld(const FakeAnswer& answer) {
    // Connections that are no longer open are dropped on the way, so the answer goes to the oldest
    // one still connected. With A and then B held, this answers A and answerNewestHeld() answers
    // B.
    while (!m_held.isEmpty()) {
        QTcpSocket* socket = m_held.takeFirst();
        if (socket->state() == QAbstractSocket::ConnectedState) {
            respond(socket, answer);
            return true;
        }
        socket->deleteLater();
    }
    return false;
}

bool FakeEngineServer::answerNewestHeld(const FakeAnswer& answer) {
    while (!m_held.isEmpty()) {
        QTcpSocket* socket = m_held.takeLast();
        if (socket->state() == QAbstractSocket::ConnectedState) {
            respond(socket, answer);
            return true;
        }
        socket->deleteLater();
    }
    return false;
}

void FakeEngineServer::accept() {
    // One newConnection signal may stand for several waiting connections, so they are taken until
    // none is left.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Strangers are turned away before the counter, so they never show up in
        // connectionCount(); connections closed by m_closeOnAccept do.
        if (!fromThisProcess(m_server.serverPort(), socket->peerPort())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        if (m_closeOnAccept) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The unfinished request is kept on the socket itself, so it goes away with the connection
        // and needs no table here.
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Takes the pointer out of m_held before the socket is deleted. A repeated deleteLater()
        // on the same socket, as after the abort() in respond(), has no further effect.
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            m_held.removeAll(socket);
            socket->deleteLater();
        });
    }
}

void FakeEngineServer::readFrom(QTcpSocket* socket) {
    const QByteArray received = socket->readAll();
    // Counted before any parsing, so bytes of a request that never becomes whole are included.
    m_bytesReceived += received.size();
    QByteArray buffer = socket->property("buffer").toByteArray() + received;
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            // A value that is not a number gives 0, and the request then counts as having no body.
            length = value.toLongLong();
        }
    }
    // With the blank line at offset 100 and a length of 20, the request is whole at 124 bytes;
    // until then the buffer waits for the next readyRead.
    if (buffer.size() < headEnd + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = buffer.mid(headEnd + 4, length);
    request.size = headEnd + 4 + length;
    socket->setProperty("buffer", QByteArray());
    // Recorded before the handler runs, so the handler already finds this request in requests().
    m_requests.append(request);
    const FakeAnswer answer = m_handler(request);
    // Emitted when the answer is chosen but not yet carried out: a directly connected slot that
    // changes the handler affects later requests only, and a NoAnswer connection is not yet in
    // m_held.
    emit requestReceived();
    respond(socket, answer);
}

void FakeEngineServer::stream(QTcpSocket* socket, const FakeAnswer& answer) {
    socket->write(answer.body);
    static constexpr qint64 kBlock = 64 * 1024;
    // Shared because connect() stores a copy of the lambda; that copy and the direct call below
    // must count down the same number.
    auto left = std::make_shared<qint64>(answer.streamSize);
    const bool chunked = answer.streamChunked;
    const auto pump = [this, socket, left, chunked] {
        // A little ahead of the client, never the whole answer.
        while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * kBlock) {
            // A size of 100000 goes out as 65536 and then 34464 bytes, with the chunk sizes
            // "10000" and "86a0" in hex when chunked.
            const qint64 size = std::min(*left, kBlock);
            QByteArray block(size, 'x');
            if (chunked) {
                block = QByteArray::number(size, 16) + "\r\n" + block + "\r\n";
            }
            socket->write(block);
            *left -= size;
            // Counts the body bytes alone, without the chunk framing.
            m_bytesStreamed += size;
        }
        // Setting the count to -1 makes the ending happen once, since the writes below raise
        // bytesWritten again. A stream of size 0 ends on the first call.
        if (*left == 0) {
            *left = -1;
            if (chunked) {
                socket->write("0\r\n\r\n");
            }
            socket->disconnectFromHost();
        }
    };
    // The first call stops once 256 KiB or more is waiting; each bytesWritten signal then tops the
    // buffer up as the client reads.
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

void FakeEngineServer::respond(QTcpSocket* socket, const FakeAnswer& answer) {
    switch (answer.mode) {
    case FakeAnswer::Mode::CloseAfterRequest:
        // abort() drops the connection at once, while the disconnectFromHost() used for written
        // answers first sends what is still waiting.
        socket->abort();
        socket->deleteLater();
        return;
    case FakeAnswer::Mode::NoAnswer:
        // The socket stays open and silent until one of the answer...Held() calls, close() or the
        // client ends the wait.
        m_held.append(socket);
        return;
    case FakeAnswer::Mode::Raw:
        socket->write(answer.body);
        socket->disconnectFromHost();
        return;
    case FakeAnswer::Mode::Stream:
        stream(socket, answer);
        return;
    case FakeAnswer::Mode::Answer:
    case FakeAnswer::Mode::Chunked:
        break;
    }
    const bool chunked = answer.mode == FakeAnswer::Mode::Chunked;
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonFor(answer.status) + "\r\n";
    if (!answer.contentType.isEmpty() && !answer.body.isEmpty()) {
        bytes += "Content-Type: " + answer.contentType + "\r\n";
    }
    for (const auto& [name, value] : answer.headers) {
        bytes += name + ": " + value + "\r\n";
    }
    if (chunked) {
        bytes += "Transfer-Encoding: chunked\r\n\r\n";
        // Pieces of three bytes make the client join chunks even for short bodies: "abcdefg" is
        // sent as "abc", "def" and "g". An empty body sends only the closing zero chunk.
        for (qsizetype at = 0; at < answer.body.size(); at += 3) {
            const QByteArray piece = answer.body.mid(at, 3);
            bytes += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        bytes += "0\r\n\r\n";
    } else {
        bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
    }
    socket->write(bytes);
    socket->disconnectFromHost();
}

} // namespace talvix::test
