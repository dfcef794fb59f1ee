#include "core/platform/browser_start.h"

#include "core/platform/shell_links.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace talvix {

namespace {

BrowserStartHooks& hooks() {
    static BrowserStartHooks h;
    return h;
}

bool knownProgramName(const QString& name) {
#ifdef _WIN32
    static const QStringList names{QStringLiteral("chrome.exe"), QStringLiteral("msedge.exe"),
                                   QStringLiteral("brave.exe"), QStringLiteral("firefox.exe")};
    return names.contains(name, Qt::CaseInsensitive);
#else
    static const QStringList names{QStringLiteral("google-chrome-stable"),
                                   QStringLiteral("microsoft-edge-stable"), QStringLiteral("brave-browser"),
                                   QStringLiteral("firefox")};
    return names.contains(name);
#endif
}

bool startDetached(const QString& program, const QStringList& arguments) {
    if (hooks().start)
        return hooks().start(program, arguments);
    return QProcess::startDetached(program, arguments);
}

} // namespace

QCoro::Task<> openLink(QString link) {
    co_await openUrl(link);
}

bool browserProgramAccepted(const QString& exe) {
    if (exe.isEmpty() || !QDir::isAbsolutePath(exe))
        return false;
    const QFileInfo info(exe);
    return info.isFile() && knownProgramName(info.fileName());
}

QCoro::Task<bool> openInBrowser(QString exe, QString link) {
    if (browserProgramAccepted(exe) && startDetached(exe, QStringList(link)))
        co_return true;
    if (hooks().open)
        co_return co_await hooks().open(link);
    co_return co_await openUrl(link);
}

void setBrowserStartHooks(BrowserStartHooks hooks_) {
    hooks() = std::move(hooks_);
}

} // namespace talvix
