#pragma once

// What the recovery page and its cards say, as pure functions of their state.

#include "core/theme/shield_colors.h"
#include "features/recovery/recovery_answers.h"
#include "kit/toast_kind.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace talvix::recovery {

using ColorRole = QColor ShieldColors::*;

struct Line {
    QString text;
    ColorRole color;
    bool operator==(const Line&) const = default;
};

struct ToastText {
    QString title;
    QString text;
    ToastKind kind;
};

// --- The page ---

inline const QString kIntro = QStringLiteral(
    "Get back deleted, hidden, overwritten and damaged files from this PC, USB sticks, memory cards and USB "
    "disks. Choose a drive:");
inline const QString kLookingForDrives = QStringLiteral("Looking for drives…");
inline const QString kNoDrives =
    QStringLiteral("No drives were found. Plug in a USB stick, memory card or USB "
                   "disk. You can still repair a damaged file below.");
// The chip's icon and its second line.
QString chipIcon(const DriveRecord& record);
QString chipDetail(const DriveRecord& record);

// --- Recover deleted files ---

// What the card knows when it words its status.
struct SearchView {
    JobStatus search;
    JobStatus save;
    int items = 0;
    int good = 0;
    std::optional<QString> itemsDrive;
    std::optional<QString> itemsFs;
    std::optional<DriveRecord> selected;
};

// The searched drive's name: "E:", or ":" when unknown.
QString fromName(const std::optional<QString>& itemsDrive);
Line searchStatus(const SearchView& view);
// "Recover 3 · 1.2 MB".
QString recoverLabel(qint64 count, qint64 bytes);
inline const QString kSsdNote =
    QStringLiteral("This is an SSD. An SSD erases deleted files within seconds, so files found here often "
                   "come back empty. If "
                   "you lost a file from this drive, try \"Restore earlier versions\" below first.");
inline const QString kDeepTitle = QStringLiteral("Deep search?");
inline const QString kDeepText = QStringLiteral(
    "Deep search reads the whole drive and finds photos, videos, documents and zips by what's inside them, "
    "even "
    "after the drive was formatted. Their names can't be found, so they come back numbered.\n\nIt can take "
    "from "
    "a few minutes to an hour on a big drive. You can stop it at any time and keep what was found.");
// The kind chips in their order: (kind, name); "all" first.
const QList<std::pair<QString, QString>>& kindNames();
QString overwrittenLabel(int poor, bool hiding);
QString chooseAllLabel(int visible, bool allSelected);
QString foundSubtitle(const FoundItem& item, const QString& fromName);
Line chanceTag(const QString& chance);
// The drive letter of a chosen folder ("\\?\e:\x" and "e:/x" give "E"), empty when it names none.
QString pathDrive(const QString& path);
QString sameDriveRefusal(const QString& fromName);
inline const QString kUnknownDriveRefusal =
    QStringLiteral("Talvix doesn't know which drive these files were found on, so it can't keep them apart. "
                   "Search the drive "
                   "again, then recover them.");
ToastText savedToast(const JobStatus& save);

// --- Earlier versions ---

struct VersionsView {
    JobStatus search;
    JobStatus save;
    int items = 0;
    std::optional<QString> folder;
    qint64 snapshots = 0;
    bool turnedOn = false;
};

bool noSnapshots(const VersionsView& view);
Line versionsStatus(const VersionsView& view);
// 5/3/2024 07:04, in local time.
QString dateText(double seconds);
QString versionSubtitle(const VersionItem& item, const std::optional<QString>& searchDrive);
Line versionTag(const QString& status);
ToastText versionsSavedToast(const JobStatus& save);
QString turnedOnText(const QString& drive);
// USERPROFILE\Documents, or the platform's Documents folder when USERPROFILE is unset.
QString documentsFolder();

// --- Drive check ---

Line driveCheckStatus(const JobStatus& job, const std::optional<DriveRecord>& selected);
QString driveCheckButton(const JobStatus& job, const std::optional<DriveRecord>& selected);
QString foundFolderText(const QString& folder);
struct Question {
    QString title;
    QString text;
    QString action;
};
Question driveCheckQuestion(const DriveRecord& drive);

// --- File repair ---

inline const QString kRepairTypesLabel = QStringLiteral("Documents, zips and pictures");
const QStringList& repairTypes();
// The copy's file name: after the last "\" or "/".
QString copyName(const QString& output);
Line fileRepairStatus(const std::optional<FileRepairAnswer>& answer);

// --- USB virus ---

Line usbStatus(const std::optional<DriveRecord>& selected, const std::optional<UsbCheck>& check,
               const std::optional<UsbFix>& fix);
QString usbFixLabel(const UsbCheck& check);
struct Finding {
    QString icon;
    QString text;
    ColorRole color;
};
QList<Finding> usbFindings(const UsbCheck& check);
ToastText usbFixedToast(const UsbFix& fix);

} // namespace talvix::recovery
