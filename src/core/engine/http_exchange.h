#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

// One HTTP/1.1 request to the engine on a connection of its own, closed after the answer.
//
// The engine is reached through this small exchange rather than QNetworkAccessManager because
// that one resends a request by itself when the connection closes without an answer (a POST
// included), while an action must reach the engine at most once; the client decides about the
// one retry of a GET. One connection per request also means no pool that long calls could fill
// ahead of the status read, no proxy, no cookies and no redirects.
struct HttpRequest {
    QByteArray method;
    // Path and query, already encoded by the caller; any byte that a request line cannot carry is
    // escaped on the way out.
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
};

struct HttpAnswer {
    int status = 0;
    QByteArray contentType;
    QByteArray contentEncoding; // as sent; the body is left as it came
    QByteArray body;
};

struct HttpOutcome {
    // Refused: the program at the other end failed the peer check; nothing was written to it.
    // TooLarge: the answer's body passed the bound it was read with.
    enum class Kind { Answered, TimedOut, ConnectionFailed, Refused, TooLarge };
    Kind kind = Kind::ConnectionFailed;
    HttpAnswer answer;
};

// Reads one HTTP/1.x answer from the bytes of a connection.
class HttpAnswerReader {
public:
    enum class State { Reading, Complete, Failed };

    // Bounds against an answer that never ends its head or sends more than any engine answer
    // holds: a head, chunk-size line or trailer line longer than kMaxHead, or a body longer than
    // the reader's bound, fails the answer however its bytes arrive. kMaxBody is several times
    // the largest answer the engine gives; the long lists (threats, history, junk, files found,
    // programs, connections, devices) may reach kMaxListBody.
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qint64 kMaxBody = 8LL * 1024 * 1024;
    static constexpr qint64 kMaxListBody = 96LL * 1024 * 1024;

    explicit HttpAnswerReader(qint64 maxBody = kMaxBody) : m_maxBody(maxBody) {}

    // Appends bytes received; returns the new state.
    State feed(QByteArrayView bytes);
    // The connection has ended: an answer whose length is "until the end" is complete now,
    // anything unfinished has failed.
    State end();

    State state() const { return m_state; }
    // The answer failed because its body is (or says it is) longer than the bound.
    bool tooLarge() const { return m_tooLarge; }
    const HttpAnswer& answer() const { return m_answer; }
    // Bytes received and not yet read; while Reading, never more than kMaxHead and the first
    // bytes of a line end that may follow.
    qsizetype buffered() const { return m_buffer.size() - m_at; }

private:
    enum class Part { Head, Fixed, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilEnd };

    State parseHead(const QByteArray& head);
    // Where `marker` (the end of the head or of a line) starts in the buffer, or -1; fails the
    // answer when what comes before it is longer than kMaxHead. Bytes already searched are not
    // searched again, so an answer that arrives a byte at a time costs no more than one that
    // arrives at once.
    qsizetype find(QByteArrayView marker);
    // The next `size` bytes of the buffer, read: taken from the front at the end of each feed, not
    // per piece, so an answer of many tiny chunks in one read costs no more than one large chunk.
    QByteArray take(qsizetype size);
    void advance();
    State fail();
    State failTooLarge();
    State complete();

    qint64 m_maxBody;
    bool m_tooLarge = false;
    State m_state = State::Reading;
    Part m_part = Part::Head;
    QByteArray m_buffer;
    qsizetype m_at = 0; // bytes of the buffer read already
    qint64 m_remaining = 0;
    // How far past m_at the buffer is known not to hold the marker looked for.
    qsizetype m_searched = 0;
    HttpAnswer m_answer;
};

// Sends `request` to 127.0.0.1:`port` and receives the whole answer, all within `limit` counted
// from the start. A connection that fails, closes early or answers with something that is not
// HTTP is ConnectionFailed. Whatever the engine sends after the limit is dropped with the
// connection. A `peerCheck`, given our end's port once connected, decides before anything is
// written whether the other end may have the request; when it says no the connection is closed
// unwritten and the outcome is Refused. A body longer than `maxBody` ends the exchange as TooLarge.
QCoro::Task<HttpOutcome> httpExchange(quint16 port, HttpRequest request, std::chrono::milliseconds limit,
                                      std::function<bool(quint16 localPort)> peerCheck = {},
                                      qint64 maxBody = HttpAnswerReader::kMaxBody);

// Another server than the engine, reached through the application's proxy setting: over TLS with
// its certificate checked for `host` when `tls`. The exchange and its bounds are the same.
struct HttpServer {
    QString host;
    quint16 port = 0;
    bool tls = false;
};
QCoro::Task<HttpOutcome> httpExchange(HttpServer server, HttpRequest request, std::chrono::milliseconds limit,
                                      qint64 maxBody);

// The bytes of `request` as sent (tests and the exchange); `host` is the Host header's value.
QByteArray httpRequestBytes(const HttpRequest& request, quint16 port);
QByteArray httpRequestBytes(const HttpRequest& request, const QByteArray& host);

} // namespace talvix
