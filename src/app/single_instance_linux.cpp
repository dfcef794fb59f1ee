#include "app/single_instance.h"

#include "core/platform/data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace talvix {

namespace {

constexpr int kTries = 20;
constexpr int kRetryDelayMs = 100;
constexpr int kAnswerWaitMs = 3000;
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "ok\n";

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (m_server) {
        m_server->close();
    }
}

QString SingleInstance::serverPath() {
    // The runtime folder is the user's own; /tmp is the fallback where a session has none.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::tempPath();
    }
    const QByteArray key = QDir(dataDir()).absolutePath().toUtf8() + '\0' + QByteArray::number(getuid());
    const QString name = QStringLiteral("talvix-antivirus-%1.sock")
                             .arg(QString::fromLatin1(
                                 QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24)));
    return folder + QLatin1Char('/') + name;
}

int SingleInstance::exitCode(Role role) {
    return role == Role::Unreachable ? 1 : 0;
}

SingleInstance::Role SingleInstance::claim() {
    if (!ensureDataDir()) {
        return Role::First; // better two windows than none
    }
    m_lock = std::make_unique<QLockFile>(dataPath(QStringLiteral("app.lock")));
    // Only a lock whose process is gone is stale, however long the app has been running.
    m_lock->setStaleLockTime(0);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (m_lock->tryLock(0)) {
            listen();
            return Role::First;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_lock.reset();
            return Role::First; // the folder refuses the lock file: run without one
        }
        switch (askRunningInstance()) {
        case Answer::Shown:
            m_lock.reset();
            return Role::HandedOver;
        case Answer::Silent:
            m_lock.reset();
            return Role::Unreachable;
        case Answer::NotListening:
            break;
        }
        // The holder may still be starting (not listening yet), or just ending (then we take over).
        QThread::msleep(kRetryDelayMs);
    }
    m_lock.reset();
    return Role::Unreachable;
}

void SingleInstance::listen() {
    const QString path = serverPath();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file there was left by an instance that was killed.
    QLocalServer::removeServer(path);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            serve(client);
        }
    });
    if (!m_server->listen(path)) {
        qWarning("single instance: cannot listen on %s: %s", qPrintable(path),
                 qPrintable(m_server->errorString()));
    }
}

void SingleInstance::serve(QLocalSocket* client) {
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    // A client that says nothing useful is dropped soon.
    QTimer::singleShot(kAnswerWaitMs, client, [client] { client->abort(); });
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
        if (!client->canReadLine()) {
            if (client->bytesAvailable() > 64) {
                client->abort();
            }
            return;
        }
        if (client->readLine(64) == kShowRequest) {
            client->write(kShowAnswer);
            client->flush();
            emit showRequested();
        }
        client->disconnectFromServer();
    });
}

SingleInstance::Answer SingleInstance::askRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(serverPath());
    if (!socket.waitForConnected(500)) {
        return Answer::NotListening;
    }
    // Connected: the instance is there. One that then stays silent is stuck; waiting more won't help.
    socket.write(kShowRequest);
    socket.flush();
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerWaitMs)) {
            return Answer::Silent;
        }
    }
    return socket.readLine(64) == kShowAnswer ? Answer::Shown : Answer::Silent;
}

} // namespace talvix
