#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

#include "core/engine/engine_exception.h"

class QTcpSocket;

namespace talvix::test {

// One request as the fake engine received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Bytes of the whole request as received.
    qint64 size = 0;

    // The first header of that name (any case), or a null array.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body parsed as JSON; Undefined when it is empty or not JSON.
    QJsonValue json() const;
};

// What the fake engine does with one request.
struct FakeAnswer {
    enum class Mode {
        Answer,            // send the answer below
        CloseAfterRequest, // read the request, then close without a word
        NoAnswer,          // read the request and keep the connection open, silent
        Chunked,           // send the body in chunked transfer coding, a few bytes a chunk
        Raw,               // send `body` as the whole raw answer
        Stream,            // send `body` as the raw head, then `streamSize` body bytes as they drain
    };
    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 streamSize = 0;
    bool streamChunked = false; // Stream: the body bytes in chunks of 64 KiB

    static FakeAnswer json(const QJsonValue& value, int status = 200);
    static FakeAnswer empty(int status = 200);
    static FakeAnswer text(const QByteArray& body, int status = 200,
                           const QByteArray& contentType = "text/plain");
    static FakeAnswer raw(const QByteArray& bytes);
    // A huge answer that is never held whole: `head` (status line and headers with the blank line
    // after them), then `size` bytes of 'x', written only as fast as the client reads them.
    static FakeAnswer stream(const QByteArray& head, qint64 size, bool chunked = false);
    static FakeAnswer closeAfterRequest();
    static FakeAnswer noAnswer();
};

// A small HTTP/1.1 server on 127.0.0.1 that plays the engine in tests: it records every request
// and answers as scripted, including the ways a real engine can misbehave.
class FakeEngineServer : public QObject {
    Q_OBJECT
public:
    explicit FakeEngineServer(QObject* parent = nullptr);
    ~FakeEngineServer() override;

    // Listens on a free port (or `port`); false when that fails.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    void close();

    // Decides the answer to each request. By default every request gets 200 with "{}".
    void setHandler(std::function<FakeAnswer(const RecordedRequest&)> handler);
    // Answers every request the same way.
    void answerAll(const FakeAnswer& answer);
    // Accepted connections are closed at once, before anything is read.
    void setCloseOnAccept(bool on) { m_closeOnAccept = on; }

    int connectionCount() const { return m_connections; }
    // Bytes read from all connections, whether or not they made a request.
    qint64 bytesReceived() const { return m_bytesReceived; }
    // Body bytes of Stream answers written so far.
    qint64 bytesStreamed() const { return m_bytesStreamed; }
    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clearRecords();

    // Writes a late answer on every connection still held open by NoAnswer; returns how many.
    int answerHeld(const FakeAnswer& answer);
    // Writes a late answer on the connection held open longest; false when none is held.
    bool answerOldestHeld(const FakeAnswer& answer);
    // The same for the connection held open last.
    bool answerNewestHeld(const FakeAnswer& answer);

signals:
    void requestReceived();

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const FakeAnswer& answer);
    void stream(QTcpSocket* socket, const FakeAnswer& answer);

    QTcpServer m_server;
    std::function<FakeAnswer(const RecordedRequest&)> m_handler;
    bool m_closeOnAccept = false;
    int m_connections = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesStreamed = 0;
    QList<RecordedRequest> m_requests;
    QList<QTcpSocket*> m_held;
};

// Runs `task` to its end on a local event loop and returns its result or rethrows its error.
// (QCoro::waitFor of this QCoro version never returns when the task throws.)
template <class T> T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    const auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = runner();
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// The EngineException that `task` failed with, or none when it succeeded.
template <class T> std::optional<EngineException> failureOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const EngineException& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace talvix::test

// Table rows carry answers.
Q_DECLARE_METATYPE(talvix::test::FakeAnswer)
