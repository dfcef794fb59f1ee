#pragma once

// Starts the stand-in account service (talvix_account_demo) on a free port for a test.
//
//   AccountDemoProcess demo;
//   QVERIFY2(demo.started(), qPrintable(demo.error()));
//   const HttpReply reply = demo.post("login", {{"email", ...}, {"password", ...}});
//
// Everything it prints after its first line is kept in output() (operations and statuses).

#include "support/demo_engine_process.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace talvix::test {

class AccountDemoProcess {
public:
    AccountDemoProcess();
    ~AccountDemoProcess();
    AccountDemoProcess(const AccountDemoProcess&) = delete;
    AccountDemoProcess& operator=(const AccountDemoProcess&) = delete;

    bool started() const { return m_port != 0; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Lines printed so far (after the first).
    QStringList output();

    // POST /api/account/<operation> with a JSON body and an optional session.
    HttpReply post(const QByteArray& operation, const QJsonObject& body,
                   const QByteArray& session = {}) const;
    // Any request, with the right Host unless `headers` sets another.
    HttpReply send(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                   const HttpHeaders& headers = {}) const;
    // The latest code mailed to `email`, empty when none.
    QString mailbox(const QString& email) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_pending;
    QStringList m_lines;
};

} // namespace talvix::test
