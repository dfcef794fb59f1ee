#pragma once

// Starts the demo engine (`talvixw agent`) for a test and stops it again.
//
//   DemoEngineProcess engine(0, 7); // speed 0 (clock stands still), seed 7
//   QVERIFY2(engine.started(), qPrintable(engine.error()));
//   const HttpReply reply = engine.get("/status");
//
// Each engine gets a free port (or Options::port: end-to-end tests need the app's 47321) and,
// unless Options::home names one, a fresh TALVIX_HOME, which is also set for this test process
// while the engine lives so code under test finds its key file (with several engines at once it
// names the newest one's folder).
// The constructor waits until /health answers and then reads the key. The destructor ends the
// engine with SIGTERM (and kills it if it does not go).
//
// With speed 0 the simulated clock stands still and moves only through advance(), so tests step
// through scans without sleeping.

#include "support/test_home.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QTcpSocket;

namespace talvix::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP answer as it came over the wire.
struct HttpReply {
    int status = 0;        // 0 when no answer came (connection closed or time-out)
    bool timedOut = false; // the time limit passed first
    HttpHeaders headers;   // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // empty when absent
    bool hasHeader(const QByteArray& name) const;
    QJsonObject object() const; // the body as a JSON object, empty when it is not one
    QString detail() const { return object().value("detail").toString(); }
};

// Raw HTTP/1.1 over one fresh connection ("Connection: close"), so tests control every header.
class RawHttp {
public:
    // Builds a request. Host, Content-Length and Connection are added unless `headers` sets them;
    // a header set to an empty value is left out.
    static QByteArray request(const QByteArray& method, const QByteArray& path, quint16 port,
                              const HttpHeaders& headers = {}, const QByteArray& body = {});
    static HttpReply exchange(quint16 port, const QByteArray& raw, int timeoutMs = 10000);
    // Sends without waiting for the answer, for overlapping requests; read it with finish().
    static std::unique_ptr<QTcpSocket> begin(quint16 port, const QByteArray& raw);
    static HttpReply finish(QTcpSocket& socket, int timeoutMs = 10000);
};

class DemoEngineProcess {
public:
    struct Options {
        double speed = 1;
        quint64 seed = 1;
        quint16 port = 0;      // 0: a free port
        QString home;          // empty: a fresh TALVIX_HOME
        QStringList extraArgs; // after "agent" and the flags
    };

    DemoEngineProcess();
    explicit DemoEngineProcess(double speed, quint64 seed = 1);
    explicit DemoEngineProcess(const Options& options);
    ~DemoEngineProcess();
    DemoEngineProcess(const DemoEngineProcess&) = delete;
    DemoEngineProcess& operator=(const DemoEngineProcess&) = delete;

    bool started() const { return m_started; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString token() const { return m_token; }
    QString home() const { return m_home; }
    qint64 pid() const { return m_process.processId(); }
    QUrl url(const QString& path) const;
    QProcess& process() { return m_process; }

    // Requests with the bearer token (unless withToken is false) on a fresh connection.
    HttpReply send(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                   const HttpHeaders& headers = {}, bool withToken = true, int timeoutMs = 10000) const;
    HttpReply get(const QByteArray& path) const { return send("GET", path); }
    HttpReply post(const QByteArray& path, const QJsonObject& body = {}) const;
    // Moves the simulated clock forward.
    bool advance(double seconds) const;
    // Sets a fault (see the engine's /demo/fault) and clears every fault.
    bool fault(const QJsonObject& fault) const;
    bool clearFaults() const;

    // Ends the engine with SIGTERM; true when it exited by itself with code 0 in time.
    bool stop(int timeoutMs = 8000);

private:
    bool launch(const Options& options);

    std::unique_ptr<TestHome> m_ownHome;
    QString m_home;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_token;
    QString m_error;
    bool m_started = false;
};

} // namespace talvix::test
