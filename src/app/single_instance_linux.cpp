#include "app/single_instance.h"

#include "core/platform/data_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    releaseLock();
}

// An flock on "app.lock": the kernel drops it with the process, so a lock left by a killed
// instance is free at once, and taking it needs no write to disk (QLockFile syncs its file,
// which can stall a start for a long time on a busy disk). QLockFile also takes this lock, so
// the two keep each other out.
SingleInstance::Lock SingleInstance::takeLock() {
    const QByteArray path = QFile::encodeName(dataPath(QStringLiteral("app.lock")));
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            return Lock::Unusable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Lock::Held : Lock::Unusable;
        }
        // An instance that was ending may have removed the file between our open and our lock:
        // a lock on a file that is no longer there keeps nobody out.
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            // Who holds it, as QLockFile writes it (pid, program, host), for a person looking.
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            const QByteArray info =
                QByteArray::number(qint64(::getpid())) + '\n' +
                QFile::encodeName(QCoreApplication::applicationFilePath().section('/', -1)) + '\n' + host +
                '\n';
            if (::ftruncate(fd, 0) == 0 && ::write(fd, info.constData(), size_t(info.size())) < 0) {
                // Only information: the lock holds without it.
            }
            m_lockFd = fd;
            return Lock::Taken;
        }
        ::close(fd);
    }
    return Lock::Unusable;
}

void SingleInstance::releaseLock() {
    if (m_lockFd < 0) {
        return;
    }
    // Removed while still locked, so a start that opened it meanwhile sees that it went.
    ::unlink(QFile::encodeName(dataPath(QStringLiteral("app.lock"))).constData());
    ::close(m_lockFd);
    m_lockFd = -1;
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
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // A free lock means no instance runs: no need to ask anyone.
        switch (takeLock()) {
        case Lock::Taken:
            listen();
            return Role::First;
        case Lock::Unusable:
            return Role::First; // the folder refuses the lock file: run without one
        case Lock::Held:
            break;
        }
        switch (askRunningInstance()) {
        case Answer::Shown:
            return Role::HandedOver;
        case Answer::Silent:
            return Role::Unreachable;
        case Answer::NotListening:
            break;
        }
        // The holder may still be starting (not listening yet), or just ending (then we take over).
        QThread::msleep(kRetryDelayMs);
    }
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
