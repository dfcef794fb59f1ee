#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace talvix {

// Opens an http or https link (and ms-settings: on Windows) in the user's default program.
// Any other link does nothing. Completes with whether the helper program started.
QCoro::Task<bool> openUrl(const QString& link);
// openUrl for callers that have nothing to do when the link did not open.
QCoro::Task<> openLink(QString link);
// Whether openUrl would open this link.
bool urlAccepted(const QString& link);

// Tests: while a recorder is set, openUrl hands it each link it would open and starts nothing.
// An empty recorder ends the recording.
void recordLinksForTests(std::function<void(const QString&)> recorder);
// True when a recorder took `url` (the platform sides ask before they start anything).
bool linkRecorded(const QString& url);

// Opens an existing folder in the file manager; anything that is not a directory does nothing.
QCoro::Task<> openFolder(const QString& path);

// Shows the file selected in its folder (or, where that cannot be done, opens the folder).
QCoro::Task<> revealFile(const QString& path);

} // namespace talvix
