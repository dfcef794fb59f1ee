#pragma once

// Opens a link in one browser's own program, for the add-on store pages of the browser extension.
// The program comes from the engine, so only a known browser program is ever started, directly
// with an argument list.

#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

namespace talvix {

// An absolute path to an existing file whose name is one of the known browser programs.
bool browserProgramAccepted(const QString& exe);

// Starts `exe` with `link` as its only argument when it is accepted, else (or when it fails to
// start) hands `link` to openUrl. Completes with whether either of them opened it.
QCoro::Task<bool> openInBrowser(QString exe, QString link);

// Stand-ins for tests: the detached start of a program and openUrl.
struct BrowserStartHooks {
    std::function<bool(const QString& program, const QStringList& arguments)> start;
    std::function<QCoro::Task<bool>(const QString& link)> open;
};
void setBrowserStartHooks(BrowserStartHooks hooks);

} // namespace talvix
