/*
 * Builds drive names and paths by editing text alone, without asking Windows whether a drive
 * exists; absent parts become empty text.
 */
#include "features/recovery/recovery_drives.h"

namespace talvix::recovery {

QString driveLetter(const DriveRecord& record) {
    QString letter = record.drive;
    letter.remove(QLatin1Char('\\'));
    letter.remove(QLatin1Char(':'));
    return letter;
}

QString driveTitle(const DriveRecord& record) {
    return record.label.value_or(QString()) + QStringLiteral(" (") + driveLetter(record) +
           QStringLiteral(":)");
}

QString jobDrive(const JobStatus& job) {
    if (job.name)
        return *job.name;
    // Adds the colon itself, so "E" gives "E:".
    return job.drive.value_or(QString()) + QLatin1Char(':');
}

QString drivePath(const QString& root, const QString& sub) {
    QString path = root;
    // "E:" with "Photos" and "E:\" with "Photos" both give "E:\Photos".
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    if (!sub.isEmpty())
        path += sub;
    return path;
}

} // namespace talvix::recovery
