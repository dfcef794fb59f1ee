#include "core/platform/shell_links.h"

#include "core/own_thread.h"
#include "core/platform/process_start.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <chrono>
#include <qcoro/qcoroprocess.h>

namespace talvix {
namespace {

constexpr std::chrono::milliseconds kFinishWait{30'000};

// Runs a program with an argument list (never a shell) and waits for it. True when it ran and
// exited with 0. A program that outlives the wait (a browser kept in the foreground) is left
// running; its process object then deletes itself when it ends.
QCoro::Task<bool> run(const QString& program, const QStringList& arguments) {
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    if (!co_await startProcess(*process, program, arguments)) {
        process->deleteLater(); // deferred: Qt finishes its own clean-up of the failed start first
        co_return false;
    }
    if (process->state() == QProcess::Running) {
        co_await qCoro(process).waitForFinished(kFinishWait);
    }
    if (process->state() != QProcess::NotRunning) {
        // Deleting it now would kill the program; it goes when the program ends. (Not connected
        // earlier: the awaiter above resumes through the process object, and an early
        // deleteLater would swallow that.)
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return false;
    }
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    process->deleteLater();
    co_return ok;
}

// A file URL that survives dbus-send's list syntax, where "," separates items.
QString fileUri(const QString& path) {
    QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    return uri.replace(u',', QStringLiteral("%2C"));
}

// Argument lists are built in plain functions: GCC 12 rejects braced lists inside coroutine bodies.

// The link to hand on, or empty when it is not one we open.
QString webLink(const QString& link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty()) {
        return {};
    }
    return url.toString(QUrl::FullyEncoded);
}

QString opener() {
    return QStringLiteral("xdg-open");
}

QString fileManagerCall() {
    return QStringLiteral("dbus-send");
}

QStringList showItems(const QString& absolute) {
    return {QStringLiteral("--session"),
            QStringLiteral("--print-reply"),
            QStringLiteral("--reply-timeout=5000"),
            QStringLiteral("--dest=org.freedesktop.FileManager1"),
            QStringLiteral("--type=method_call"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
            QStringLiteral("array:string:") + fileUri(absolute),
            QStringLiteral("string:")};
}

} // namespace

bool urlAccepted(const QString& link) {
    return !webLink(link).isEmpty();
}

QCoro::Task<bool> openUrl(const QString& link) {
    const QString url = webLink(link);
    if (url.isEmpty()) {
        co_return false;
    }
    if (linkRecorded(url)) {
        co_return true;
    }
    co_return co_await run(opener(), QStringList(url));
}

QCoro::Task<> openFolder(const QString& path) {
    if (path.isEmpty()) {
        co_return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Asked off the UI thread: a folder on a dead network share can keep the answer for minutes.
    std::function<bool()> isFolder = [absolute] { return QFileInfo(absolute).isDir(); };
    // Awaited by name: GCC 12 destroys some temporaries of an awaited expression twice.
    auto checking = checkOnOwnThread(std::move(isFolder));
    const bool folder = co_await std::move(checking);
    if (!folder) {
        co_return;
    }
    // A file URL, so a folder named like an option can never be read as one.
    co_await run(opener(), QStringList(fileUri(absolute)));
}

QCoro::Task<> revealFile(const QString& path) {
    if (path.isEmpty()) {
        co_return;
    }
    const QFileInfo info(path);
    // The desktop's file manager selects the file; without one, open the folder instead.
    const bool shown = co_await run(fileManagerCall(), showItems(info.absoluteFilePath()));
    if (!shown) {
        co_await openFolder(info.absolutePath());
    }
}

} // namespace talvix
