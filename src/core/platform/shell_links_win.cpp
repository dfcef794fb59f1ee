#include "core/platform/shell_links.h"

#include "core/own_thread.h"
#include "core/platform/process_start.h"
#include "core/platform/win32/windows_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <chrono>
#include <qcoro/qcoroprocess.h>

namespace talvix {
namespace {

constexpr std::chrono::milliseconds kFinishWait{30'000};

// Explorer by its full path in the Windows folder, never by a name that the process search would
// also look up in the app's folder and the current folder. Empty when the folder is unknown.
QString explorer() {
    return QString::fromStdWString(win32::windowsFolderProgram(L"explorer.exe"));
}

// Runs explorer with an argument list and waits for it; its exit code means nothing. If it
// outlives the wait it is left running and its process object deletes itself when it ends.
QCoro::Task<bool> run(const QStringList& arguments) {
    const QString program = explorer();
    if (program.isEmpty()) {
        co_return false;
    }
    auto* process = new QProcess;
    if (!co_await startProcess(*process, program, arguments)) {
        process->deleteLater(); // deferred: Qt finishes its own clean-up of the failed start first
        co_return false;
    }
    if (process->state() == QProcess::Running) {
        co_await qCoro(process).waitForFinished(kFinishWait);
    }
    if (process->state() != QProcess::NotRunning) {
        // Deleting it now would kill explorer; it goes when explorer ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    } else {
        process->deleteLater();
    }
    co_return true;
}

// Argument lists are built in plain functions: GCC 12 rejects braced lists inside coroutine bodies.

// The link to hand on, or empty when it is not one we open.
QString allowedLink(const QString& link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web =
        (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
    if (!url.isValid() || !(web || scheme == QStringLiteral("ms-settings"))) {
        return {};
    }
    return url.toString(QUrl::FullyEncoded);
}

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QStringList selectArgs(const QString& path) {
    return {QStringLiteral("/select,"), nativePath(path)};
}

} // namespace

bool urlAccepted(const QString& link) {
    return !allowedLink(link).isEmpty();
}

QCoro::Task<bool> openUrl(const QString& link) {
    const QString url = allowedLink(link);
    if (url.isEmpty()) {
        co_return false;
    }
    if (linkRecorded(url)) {
        co_return true;
    }
    co_return co_await run(QStringList(url));
}

QCoro::Task<> openFolder(const QString& path) {
    if (path.isEmpty()) {
        co_return;
    }
    // Asked off the UI thread: a folder on a gone USB stick or a dead share can keep the answer
    // for minutes.
    std::function<bool()> isFolder = [path] { return QFileInfo(path).isDir(); };
    // Awaited by name: GCC 12 destroys some temporaries of an awaited expression twice.
    auto checking = checkOnOwnThread(std::move(isFolder));
    const bool folder = co_await std::move(checking);
    if (!folder) {
        co_return;
    }
    co_await run(QStringList(nativePath(path)));
}

QCoro::Task<> revealFile(const QString& path) {
    if (path.isEmpty()) {
        co_return;
    }
    co_await run(selectArgs(path));
}

} // namespace talvix
