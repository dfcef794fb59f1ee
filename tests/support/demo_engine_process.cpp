/*
 * Runs the engine as a child process and talks to it over plain sockets. The constructor settles
 * the home folder, then launch() starts the child, polls /health until it answers 200 and reads
 * api.token, which send() later puts into the Authorization header. An exchange builds the raw
 * bytes with request(), writes them with begin() and collects the answer with finish(), on a
 * connection of its own. post(), advance(), fault() and clearFaults() rest on send(), so they need
 * a launch that has set the port and the key.
 */
#include "support/demo_engine_process.h"

#include "support/child_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace talvix::test {

namespace {

// Parses a complete answer; false while more bytes are needed.
bool parseReply(const QByteArray& data, bool closed, HttpReply& reply) {
    const qsizetype end = data.indexOf("\r\n\r\n");
    // finish() runs this again over everything read so far, so no state has to be kept between
    // reads; until the blank line is there, not even the status is looked at.
    if (end < 0) {
        return false;
    }
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    // More bytes cannot mend such a first line, so finish() goes on until the connection closes or
    // the time runs out.
    if (statusLine.size() < 2) {
        return false;
    }
    HttpReply parsed;
    parsed.status = statusLine[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            parsed.headers.append(
                {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
    }
    parsed.body = data.mid(end + 4);
    if (parsed.status == 100) { // "100 Continue": the real answer follows
        // What follows the interim head is a whole answer of its own. If it has not arrived yet,
        // the inner call finds no blank line and gives false.
        return parseReply(parsed.body, closed, reply);
    }
    const QByteArray length = parsed.header("content-length");
    if (!length.isEmpty()) {
        // With a length of 10, a body of 7 bytes is incomplete even after the close, and one of 12
        // is cut to 10.
        if (parsed.body.size() < length.toLongLong()) {
            return false;
        }
        parsed.body.truncate(length.toLongLong());
    } else if (!closed) {
        // Without a length only the close marks the end of the body, which is why request() asks
        // for "Connection: close".
        return false;
    }
    reply = parsed;
    return true;
}

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    // The probe stops listening as it goes out of scope, which leaves the port for the engine to
    // bind.
    return probe.serverPort();
}

} // namespace

QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name.toLower()) {
            return value;
        }
    }
    return {};
}

bool HttpReply::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name.toLower()) {
            return true;
        }
    }
    return false;
}

QJsonObject HttpReply::object() const {
    return QJsonDocument::fromJson(body).object();
}

QByteArray RawHttp::request(const QByteArray& method, const QByteArray& path, quint16 port,
                            const HttpHeaders& headers, const QByteArray& body) {
    HttpHeaders all = headers;
    const auto add = [&](const QByteArray& name, const QByteArray& value) {
        for (const auto& [key, v] : all) {
            // A caller's header wins in any letter case. One with an empty value counts as set
            // here and is dropped when the lines are written, which is how a test sends a request
            // without Host.
            if (key.toLower() == name.toLower()) {
                return;
            }
        }
        all.append(QPair<QByteArray, QByteArray>(name, value));
    };
    add("Host", "127.0.0.1:" + QByteArray::number(port));
    add("Connection", "close");
    // POST and PUT state a length of 0 too, so the server need not wait for a body.
    if (!body.isEmpty() || method == "POST" || method == "PUT") {
        add("Content-Length", QByteArray::number(body.size()));
    }
    QByteArray raw = method + ' ' + path + " HTTP/1.1\r\n";
    for (const auto& [name, value] : all) {
        if (!value.isEmpty()) {
            raw += name + ": " + value + "\r\n";
        }
    }
    return raw + "\r\n" + body;
}

std::unique_ptr<QTcpSocket> RawHttp::begin(quint16 port, const QByteArray& raw) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (socket->waitForConnected(5000)) {
        socket->write(raw);
        socket->waitForBytesWritten(5000);
    }
    // The socket is returned even when connecting failed; finish() then sees it is not connected
    // and gives status 0.
    return socket;
}

HttpReply RawHttp::finish(QTcpSocket& socket, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QByteArray data;
    HttpReply reply;
    for (;;) {
        data += socket.readAll();
        const bool closed = socket.state() != QAbstractSocket::ConnectedState;
        // Parsed before the close is acted on, because the last bytes and the close can arrive
        // together and an answer without a length is complete only then.
        if (parseReply(data, closed, reply)) {
            return reply;
        }
        if (closed) {
            return {}; // closed before a whole answer
        }
        if (deadline.hasExpired()) {
            HttpReply late;
            late.timedOut = true;
            return late;
        }
        socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
    }
}

HttpReply RawHttp::exchange(quint16 port, const QByteArray& raw, int timeoutMs) {
    auto socket = begin(port, raw);
    return finish(*socket, timeoutMs);
}

DemoEngineProcess::DemoEngineProcess() : DemoEngineProcess(Options{}) {}

DemoEngineProcess::DemoEngineProcess(double speed, quint64 seed)
    : DemoEngineProcess([&] {
          Options options;
          options.speed = speed;
          options.seed = seed;
          return options;
      }()) {}

DemoEngineProcess::DemoEngineProcess(const Options& options) {
    if (options.home.isEmpty()) {
        // m_ownHome is declared before m_process, so it is destroyed after it and the folder's
        // owner outlives the process object.
        m_ownHome = std::make_unique<TestHome>();
        m_home = m_ownHome->path();
    } else {
        m_home = options.home;
    }
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The modifier runs in the child before the engine program is loaded, so it has to be set
    // before launch().
    endWithParent(m_process);
    // A port that was free a moment ago may be taken by the time the engine binds it: try again.
    const int attempts = options.port ? 1 : 5;
    for (int attempt = 0; attempt < attempts && !m_started; ++attempt) {
        m_started = launch(options);
    }
}

DemoEngineProcess::~DemoEngineProcess() {
    // stop() is also false after an exit with a code other than 0; kill() then has nothing left to
    // end.
    if (m_process.state() != QProcess::NotRunning && !stop()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DemoEngineProcess::launch(const Options& options) {
    m_port = options.port ? options.port : freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVIX_HOME", m_home);
    m_process.setProcessEnvironment(env);
    // Twelve significant digits keep a speed of 0.25 as "0.25" and 0 as "0".
    QStringList args{"agent",
                     "--port",
                     QString::number(m_port),
                     "--speed",
                     QString::number(options.speed, 'g', 12),
                     "--seed",
                     QString::number(options.seed)};
    args += options.extraArgs;
    m_process.start(TALVIX_TEST_ENGINE, args);
    if (!m_process.waitForStarted(5000)) {
        m_error = "the engine did not start: " + m_process.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        // A refused connection gives status 0, so the loop simply tries again while the engine is
        // still coming up.
        if (RawHttp::exchange(m_port, RawHttp::request("GET", "/health", m_port), 1000).status == 200) {
            QFile file(QDir(m_home).filePath("api.token"));
            if (!file.open(QIODevice::ReadOnly)) {
                m_error = "the engine answers but wrote no api.token";
                return false;
            }
            m_token = QString::fromUtf8(file.readAll()).trimmed();
            m_error.clear();
            return true;
        }
        // This is both the pause between two tries and the check for an engine that has already
        // ended, so an early exit is reported without waiting out the 10 s.
        if (m_process.waitForFinished(50)) {
            m_error = QString("the engine ended with code %1 before answering").arg(m_process.exitCode());
            return false;
        }
    }
    m_error = "the engine did not answer /health within 10 s";
    // The process must be gone before another attempt, since QProcess does not start a second
    // program while one is running.
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

QUrl DemoEngineProcess::url(const QString& path) const {
    return QUrl(QString("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

HttpReply DemoEngineProcess::send(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                                  const HttpHeaders& headers, bool withToken, int timeoutMs) const {
    HttpHeaders all = headers;
    if (withToken) {
        // Appended without looking for an existing one: a test that passes its own Authorization
        // header turns withToken off to send just that.
        all.append(QPair<QByteArray, QByteArray>("Authorization", "Bearer " + m_token.toUtf8()));
    }
    if (!body.isEmpty()) {
        all.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
    }
    return RawHttp::exchange(m_port, RawHttp::request(method, path, m_port, all, body), timeoutMs);
}

HttpReply DemoEngineProcess::post(const QByteArray& path, const QJsonObject& body) const {
    // An empty object is still sent as "{}", so the request has a body of 2 bytes and a JSON
    // content type.
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

bool DemoEngineProcess::advance(double seconds) const {
    return post("/demo/clock", {{"advance_seconds", seconds}}).status == 200;
}

bool DemoEngineProcess::fault(const QJsonObject& fault) const {
    return post("/demo/fault", fault).status == 200;
}

bool DemoEngineProcess::clearFaults() const {
    return post("/demo/fault/clear").status == 200;
}

bool DemoEngineProcess::stop(int timeoutMs) {
    if (m_process.state() == QProcess::NotRunning) {
        // An engine that ended earlier is judged by how it ended then.
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    m_process.terminate(); // SIGTERM
    // On a time-out the engine is still running; the destructor kills it if nothing else has ended
    // it.
    if (!m_process.waitForFinished(timeoutMs)) {
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

} // namespace talvix::test
