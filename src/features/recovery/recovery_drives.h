#pragma once

// The drive names every recovery card shares.

#include "features/recovery/recovery_answers.h"

#include <QString>

namespace talvix::recovery {

// The record's `drive` without any "\" or ":" ("E:\" gives "E"): what the engine is sent.
QString driveLetter(const DriveRecord& record);
// "Backup (E:)".
QString driveTitle(const DriveRecord& record);
// A job's drive as shown: its `name`, else its `drive` and ":".
QString jobDrive(const JobStatus& job);
// `root`, one "\" unless it ends with one, then `sub` when not empty.
QString drivePath(const QString& root, const QString& sub);

} // namespace talvix::recovery
