#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace talvix {

// Opens an http or https link (and ms-settings: on Windows) in the user's default program.
// Any other link does nothing. Failing to start the helper program is ignored.
QCoro::Task<> openUrl(const QString& link);
// Whether openUrl would open this link.
bool urlAccepted(const QString& link);

// Opens an existing folder in the file manager; anything that is not a directory does nothing.
QCoro::Task<> openFolder(const QString& path);

// Shows the file selected in its folder (or, where that cannot be done, opens the folder).
QCoro::Task<> revealFile(const QString& path);

} // namespace talvix
