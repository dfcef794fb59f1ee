/*
 * Decides whether a given path is an installed browser and opens a link with it, or else through
 * openUrl. openInBrowser asks browserProgramAccepted, which checks the file and its name, gathers
 * the registered programs and install folders, and leaves the comparison of paths to
 * browserInstalledAt. That last step touches no disk and takes the path style as a parameter, so
 * either system's rule can be run on both. The hooks are shared by the whole process and replace
 * the start, the fallback and the folder list.
 */
#include "core/platform/browser_start.h"

#include "core/platform/shell_links.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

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

// The path cleaned, with "/" between its parts; empty when it is not absolute.
QString cleaned(QString path, bool windows) {
    // Accepts a drive path such as "C:/x" or a network path starting with "//". "C:x" is refused
    // because it depends on the drive's current folder.
    if (windows) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool drive = path.size() >= 3 && path[0].isLetter() && path[1] == QLatin1Char(':') &&
                           path[2] == QLatin1Char('/');
        if (!drive && !path.startsWith(QStringLiteral("//"))) {
            return {};
        }
    } else if (!path.startsWith(QLatin1Char('/'))) {
        return {};
    }
    return QDir::cleanPath(path);
}

// Where this system says the browser of that program name is installed.
QStringList registeredPrograms(const QString& name) {
    QStringList programs;
#ifdef _WIN32
    for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
        const QSettings entry(
            QString::fromLatin1(root) +
                QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + name,
            QSettings::NativeFormat);
        // In QSettings' native format, "Default" names the registry key's unnamed value, which
        // holds the program's path.
        QString program = entry.value(QStringLiteral("Default")).toString().trimmed();
        // The value may be stored in quotes, which would keep it from ever equalling a plain path.
        if (program.size() >= 2 && program.startsWith(QLatin1Char('"')) &&
            program.endsWith(QLatin1Char('"'))) {
            program = program.mid(1, program.size() - 2);
        }
        if (!program.isEmpty()) {
            programs << program;
        }
    }
#else
    Q_UNUSED(name);
#endif
    return programs;
}

QStringList installFolders() {
    if (hooks().installFolders) {
        return hooks().installFolders();
    }
#ifdef _WIN32
    QStringList folders;
    // In a 32-bit process ProgramFiles points to the x86 folder, and ProgramW6432 then gives the
    // 64-bit one. Duplicates do no harm, since one match is enough.
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty() && QDir::isAbsolutePath(folder)) {
            folders << folder;
        }
    }
    return folders;
#else
    return {QStringLiteral("/usr/bin"),   QStringLiteral("/usr/lib"), QStringLiteral("/usr/lib64"),
            QStringLiteral("/usr/share"), QStringLiteral("/opt"),     QStringLiteral("/snap")};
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
    if (!info.isFile() || !knownProgramName(info.fileName())) {
        return false;
    }
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    // Links are followed first: a link in /usr/bin may lead into the browser's own folder.
    const QString real =
        info.canonicalFilePath().isEmpty() ? exe : QDir::toNativeSeparators(info.canonicalFilePath());
    const QStringList registered = registeredPrograms(info.fileName());
    // The resolved path may match a registered program or lie in an install folder. The path as
    // given is compared with registered programs only, so a link placed in an install folder does
    // not count by its own location.
    return browserInstalledAt(real, registered, installFolders(), windows) ||
           browserInstalledAt(exe, registered, {}, windows);
}

bool browserInstalledAt(const QString& exe, const QStringList& registered, const QStringList& folders,
                        bool windows) {
    const Qt::CaseSensitivity sensitivity = windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Cleaning also resolves "..", so "/opt/../home/a/firefox" is compared as "/home/a/firefox"
    // and does not pass as being inside /opt.
    const QString path = cleaned(exe, windows);
    if (path.isEmpty()) {
        return false;
    }
    for (const QString& program : registered) {
        const QString known = cleaned(program, windows);
        // A registered entry that is not absolute cleans to empty and is skipped.
        if (!known.isEmpty() && path.compare(known, sensitivity) == 0) {
            return true;
        }
    }
    for (const QString& folder : folders) {
        QString inside = cleaned(folder, windows);
        if (inside.isEmpty()) {
            continue;
        }
        // Without the closing slash, "/opt" would also match "/optional/firefox". A root folder
        // already ends in one.
        if (!inside.endsWith(QLatin1Char('/'))) {
            inside += QLatin1Char('/');
        }
        if (path.size() > inside.size() && path.startsWith(inside, sensitivity)) {
            return true;
        }
    }
    return false;
}

QCoro::Task<bool> openInBrowser(QString exe, QString link) {
    // The order matters: nothing is started until the path is accepted. The link is a single list
    // element, so spaces in it do not split it into several arguments.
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
