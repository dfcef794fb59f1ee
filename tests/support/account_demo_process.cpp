#include "support/account_demo_process.h"

#include "support/child_process.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace talvix::test {

AccountDemoProcess::AccountDemoProcess() {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_process);
    // Port 0 leaves the choice to the system, so tests running side by side do not collide.
    m_process.start(QStringLiteral(TALVIX_TEST_ACCOUNT_DEMO),
                    {QStringLiteral("--port"), QStringLiteral("0")});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("talvix_account_demo did not start: ") + m_process.errorString();
        return;
    }
    // Each wait lasts up to five seconds. If the child exits or stays silent, the loop ends and
    // the incomplete line fails the match below.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
    }
    const QString first = QString::fromUtf8(m_process.readLine()).trimmed();
    const auto match =
        QRegularExpression(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)$")).match(first);
    if (!match.hasMatch()) {
        m_error = QStringLiteral("unexpected first line: ") + first;
        return;
    }
    // Set only on success: after a failure the port stays 0, which started() reports as false.
    m_port = quint16(match.captured(1).toUInt());
}

AccountDemoProcess::~AccountDemoProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Asks politely first and kills the child only if it is still running after five seconds.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QStringList AccountDemoProcess::output() {
    // A read can end in the middle of a line, so the unfinished rest waits in m_pending for the
    // next call.
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
    return m_lines;
}

HttpReply AccountDemoProcess::send(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                                   const HttpHeaders& headers) const {
    HttpHeaders all = headers;
    if (!body.isEmpty())
        all.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return RawHttp::exchange(m_port, RawHttp::request(method, path, m_port, all, body));
}

HttpReply AccountDemoProcess::post(const QByteArray& operation, const QJsonObject& body,
                                   const QByteArray& session) const {
    HttpHeaders headers;
    if (!session.isEmpty())
        headers.append(qMakePair(QByteArray("X-Talvix-Session"), session));
    return send("POST", "/api/account/" + operation, QJsonDocument(body).toJson(QJsonDocument::Compact),
                headers);
}

QString AccountDemoProcess::mailbox(const QString& email) const {
    // Encoding keeps characters such as '+' or '&' in an address from changing the query.
    const HttpReply reply = send("GET", "/demo/mailbox?email=" + QUrl::toPercentEncoding(email));
    return reply.object().value(QStringLiteral("code")).toString();
}

} // namespace talvix::test
