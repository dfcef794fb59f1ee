#pragma once

// Opens a link in one browser's own program, for the add-on store pages of the browser extension.
// The program comes from the engine, so only a known browser program is ever started, directly
// with an argument list.

#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

namespace talvix {

// An absolute path to an existing file whose name is one of the known browser programs, and that
// is installed: the program registered for that name (Windows' App Paths), or inside the system's
// program folders (Program Files on Windows; /usr, /opt and /snap on Linux). A browser-named file
// in Downloads is not started.
bool browserProgramAccepted(const QString& exe);

// The installed rule alone: `exe` is one of `registered`, or lies inside one of `folders`. Paths
// must be absolute and are compared after cleaning; Windows paths with either separator and in any
// case.
bool browserInstalledAt(const QString& exe, const QStringList& registered, const QStringList& folders,
                        bool windows);

// Starts `exe` with `link` as its only argument when it is accepted, else (or when it fails to
// start) hands `link` to openUrl. Completes with whether either of them opened it.
QCoro::Task<bool> openInBrowser(QString exe, QString link);

// Stand-ins for tests: the detached start of a program, openUrl, and the system's program folders.
struct BrowserStartHooks {
    std::function<bool(const QString& program, const QStringList& arguments)> start;
    std::function<QCoro::Task<bool>(const QString& link)> open;
    std::function<QStringList()> installFolders;
};
void setBrowserStartHooks(BrowserStartHooks hooks);

} // namespace talvix
