#include "core/platform/shell_links.h"

#include "core/own_thread.h"
#include "core/platform/win32/shell_open.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace talvix {
namespace {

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
    co_return win32::shellOpen(url.toStdWString());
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
    win32::shellOpen(nativePath(path).toStdWString());
}

QCoro::Task<> revealFile(const QString& path) {
    if (path.isEmpty()) {
        co_return;
    }
    win32::shellReveal(nativePath(path).toStdWString());
}

} // namespace talvix
