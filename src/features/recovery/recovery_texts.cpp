/*
 * Turns job states, drive records and results into the words, icons and colour roles that the
 * recovery cards show. The functions keep no state between calls; apart from fixed tables, they
 * work from their arguments, and documentsFolder() asks the system. The status functions are
 * chains of early returns, so the order of the tests decides which message wins: work in progress
 * comes before results, and results before the idle text. Colours are passed as roles, pointers to
 * members of ShieldColors, so that the caller can look them up in the theme of the moment.
 */
#include "features/recovery/recovery_texts.h"

#include "core/format/format.h"
#include "features/recovery/recovery_drives.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <cmath>

namespace talvix::recovery {

namespace {

// Plain digits without grouping: 12345 stays "12345".
QString num(qint64 n) {
    return QString::number(n);
}

// A cancelled search counts as ended, so what it found up to then is still reported. A failed one
// does not and gets its own message.
bool ended(const JobStatus& job) {
    return job.state == QLatin1String("done") || job.state == QLatin1String("cancelled");
}

} // namespace

// --- The page ---

QString chipIcon(const DriveRecord& record) {
    // Tested before the kind, so the system drive gets the computer icon whatever its kind is.
    if (record.system)
        return QStringLiteral("computer");
    if (record.kind == QStringLiteral("removable"))
        return QStringLiteral("usb");
    if (record.kind == QStringLiteral("image"))
        return QStringLiteral("album");
    return QStringLiteral("storage");
}

QString chipDetail(const DriveRecord& record) {
    // Stands alone: for such a drive neither place, media nor size is added.
    if (record.unreadable())
        return QStringLiteral("Windows can't read it");
    QStringList parts;
    if (record.internal)
        parts << QStringLiteral("Built in");
    else if (record.kind == QStringLiteral("image"))
        parts << QStringLiteral("Disk image");
    else
        parts << QStringLiteral("External");
    // An image already says "Disk image" as its place, so the same words from the media field
    // would appear twice.
    if (record.media && !record.media->isEmpty() && *record.media != QLatin1String("Disk image"))
        parts << *record.media;
    // A size of 0 is left out. Because the parts are joined at the end, an external drive with
    // neither media nor size reads just "External", with no loose dot.
    if (record.size > 0)
        parts << formatBytes(record.size);
    return parts.join(QStringLiteral(" · "));
}

// --- Recover deleted files ---

QString fromName(const std::optional<QString>& itemsDrive) {
    // Takes the bare letter and adds the colon: "E" becomes "E:". With no drive the result is ":"
    // alone.
    return itemsDrive.value_or(QString()) + QLatin1Char(':');
}

Line searchStatus(const SearchView& v) {
    const JobStatus& s = v.search;
    const QString from = fromName(v.itemsDrive);
    // No selection counts as readable here and as searchable below, so the idle text is then "Not
    // searched yet".
    const bool unreadable = v.selected && v.selected->unreadable();
    const bool searchable = !v.selected || v.selected->canSearch;
    // Needs an ended search, so items left in the view don't turn the colour to safe while a new
    // search runs.
    const bool showItems = ended(s) && v.items > 0;
    // The colour follows the search alone.
    const ColorRole color = s.state == QLatin1String("failed") ? &ShieldColors::danger
                            : showItems                        ? &ShieldColors::safe
                            : unreadable                       ? &ShieldColors::warning
                                                               : &ShieldColors::muted;
    // Comes before the search tests, since a save can run while the search it draws on is already
    // done; its progress would otherwise be hidden behind the result.
    if (v.save.running())
        return {QStringLiteral("Recovering files… ") + num(v.save.found) + QStringLiteral(" saved"), color};
    if (s.running()) {
        if (s.phase == QStringLiteral("starting"))
            return {QStringLiteral("Waiting for Windows' permission…"), color};
        // progress is a fraction: 0.426 gives 42.6, rounded to 43 %. Until a value arrives it
        // counts as 0 %.
        if (s.phase == QStringLiteral("deep"))
            return {QStringLiteral("Searching the whole of ") + jobDrive(s) + QStringLiteral(" for files… ") +
                        num(std::llround(s.progress.value_or(0) * 100)) + QStringLiteral("% · ") +
                        num(s.found) + QStringLiteral(" found"),
                    color};
        // Each running phase other than "starting" and "deep" ends up here.
        return {QStringLiteral("Reading ") + jobDrive(s) + QStringLiteral("'s list of files… ") +
                    num(s.found) + QStringLiteral(" deleted files found"),
                color};
    }
    if (ended(s)) {
        // itemsFs tells two empty results apart: unset, the file list could not be read; set, it
        // was read and held nothing deleted.
        if (v.items == 0 && !v.itemsFs)
            return {QStringLiteral("Talvix can't read this drive's file list. Try Deep search."), color};
        if (v.items == 0)
            return {QStringLiteral("No deleted files found on ") + from +
                        QStringLiteral(". Try Deep search to look for files by their contents."),
                    color};
        // From here on there is at least one item. With 12 items, 5 of them good, from a cancelled
        // search of E: the line reads "12 files found on E:, 5 with a good chance of coming back
        // (search stopped early)".
        QString text = num(v.items) + QStringLiteral(" files found on ") + from;
        if (v.good > 0)
            text += QStringLiteral(", ") + num(v.good) + QStringLiteral(" with a good chance of coming back");
        if (s.state == QLatin1String("cancelled"))
            text += QStringLiteral(" (search stopped early)");
        return {text, color};
    }
    if (s.state == QLatin1String("failed"))
        return {s.message.value_or(QStringLiteral("The search stopped.")), color};
    // Has to come before the searchable test: an unreadable drive may still be searchable, and
    // would then get the plain "Not searched yet" instead of the hint at Deep search.
    if (unreadable)
        return {QStringLiteral("Windows can't read this drive. Deep search can still find its files."),
                color};
    if (searchable)
        return {QStringLiteral("Not searched yet"), color};
    return {QStringLiteral("Can't be searched"), color};
}

QString recoverLabel(qint64 count, qint64 bytes) {
    return QStringLiteral("Recover ") + num(count) + QStringLiteral(" · ") + formatBytes(bytes);
}

const QList<std::pair<QString, QString>>& kindNames() {
    // Built once on the first call and shared afterwards, so the returned reference stays valid.
    // The first of each pair is the key, the second the words shown.
    static const QList<std::pair<QString, QString>> kinds{
        {QStringLiteral("all"), QStringLiteral("All")},
        {QStringLiteral("photo"), QStringLiteral("Photos")},
        {QStringLiteral("document"), QStringLiteral("Documents")},
        {QStringLiteral("video"), QStringLiteral("Videos")},
        {QStringLiteral("audio"), QStringLiteral("Music")},
        {QStringLiteral("archive"), QStringLiteral("Zips")},
        {QStringLiteral("other"), QStringLiteral("Other")}};
    return kinds;
}

QString overwrittenLabel(int poor, bool hiding) {
    // The label names what a tap will do, not the present state: with 8 poor files hidden it reads
    // "Show 8 overwritten".
    return hiding ? QStringLiteral("Show ") + num(poor) + QStringLiteral(" overwritten")
                  : QStringLiteral("Hide overwritten");
}

QString chooseAllLabel(int visible, bool allSelected) {
    // In an empty list "all selected" can hold trivially; the count test keeps the label at
    // "Choose all 0" instead of offering to clear nothing.
    if (visible > 0 && allSelected)
        return QStringLiteral("Clear");
    return QStringLiteral("Choose all ") + num(visible);
}

QString foundSubtitle(const FoundItem& item, const QString& from) {
    // Items of a deep search are described by how they were found; the others show their folder,
    // or just the drive's own path when none is known.
    QString text = item.source == QLatin1String("deep") ? QStringLiteral("Found by deep search")
                                                        : drivePath(from, item.folder.value_or(QString()));
    if (item.modified) {
        // modified is in seconds since 1970 and may have a fraction, so it is scaled before
        // rounding: 1.5 becomes 1500 ms. The day shown is that of the local time zone.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(std::llround(*item.modified * 1000)).toLocalTime();
        text += QStringLiteral(" · ") + t.toString(QStringLiteral("d/M/yyyy"));
    }
    return text;
}

Line chanceTag(const QString& chance) {
    if (chance == QLatin1String("good"))
        return {QStringLiteral("Good chance"), &ShieldColors::safe};
    if (chance == QLatin1String("partial"))
        return {QStringLiteral("Partly overwritten"), &ShieldColors::warning};
    // Everything except "good" and "partial" lands here, so an unknown value gets the least
    // hopeful tag rather than a promise.
    return {QStringLiteral("Overwritten"), &ShieldColors::danger};
}

QString pathDrive(const QString& path) {
    QString p = path;
    // Done first, so that the prefixes need matching in one spelling only. "//?/e:/Photos" becomes
    // "\\?\e:\Photos", loses its prefix and gives "E".
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The long-path and device forms name the same drive.
    for (const QString& prefix :
         {QStringLiteral("\\\\?\\"), QStringLiteral("\\\\.\\"), QStringLiteral("\\??\\")}) {
        if (p.startsWith(prefix)) {
            p = p.mid(prefix.size());
            // At most one prefix is taken off.
            break;
        }
    }
    // isLetter() also accepts letters beyond ASCII, which can't name a drive, hence the limit of
    // 128. A network path such as "\\server\share" or a relative path has no letter and colon in
    // front and gives an empty string, so callers must be ready for "no drive".
    if (p.size() >= 2 && p[0].isLetter() && p[0].unicode() < 128 && p[1] == QLatin1Char(':'))
        return p.left(1).toUpper();
    return {};
}

QString sameDriveRefusal(const QString& from) {
    // `from` is expected with its colon, as fromName() builds it.
    return QStringLiteral("Choose a folder on another drive. Saving to ") + from +
           QStringLiteral(" could overwrite the very files you are recovering.");
}

ToastText savedToast(const JobStatus& save) {
    // A failed save returns here, without the counts below; its own message is used if it has one.
    if (save.state == QLatin1String("failed"))
        return {defaultToastTitle(ToastKind::error),
                save.message.value_or(QStringLiteral("The recovery stopped.")), ToastKind::error};
    // A stopped save reports what it saved as a finished one does.
    QString text = num(save.restored) + QStringLiteral(" files (") + formatBytes(save.bytes) +
                   QStringLiteral(") saved in ") + save.folder.value_or(QString()) + QLatin1Char('.');
    if (save.failed > 0)
        text += QLatin1Char(' ') + num(save.failed) + QStringLiteral(" couldn't be saved.");
    if (save.damaged > 0)
        text += QLatin1Char(' ') + num(save.damaged) +
                QStringLiteral(" came back incomplete, because parts of the drive couldn't be read.");
    if (save.noSpace)
        text += QStringLiteral(" The drive you are saving to is full.");
    // The title stays the same for a partial save, but one failed or damaged file is enough for
    // the error kind. 10 restored and 2 failed shows "Files recovered" as an error.
    return {QStringLiteral("Files recovered"), text,
            save.failed > 0 || save.damaged > 0 ? ToastKind::error : ToastKind::success};
}

// --- Earlier versions ---

bool noSnapshots(const VersionsView& v) {
    // Only a finished search proves that there are none; while one is running or after it was
    // cancelled, a count of 0 says nothing yet.
    return v.search.state == QLatin1String("done") && v.snapshots == 0;
}

Line versionsStatus(const VersionsView& v) {
    const JobStatus& s = v.search;
    const bool none = noSnapshots(v);
    // Missing snapshots are a warning only until earlier versions are turned on; after that the
    // same result is muted. A finished search is safe-coloured only if it found something.
    const ColorRole color = s.state == QLatin1String("failed")                ? &ShieldColors::danger
                            : none && !v.turnedOn                             ? &ShieldColors::warning
                            : s.state == QLatin1String("done") && v.items > 0 ? &ShieldColors::safe
                                                                              : &ShieldColors::muted;
    // As in searchStatus(), a running save hides the state of the search behind it.
    if (v.save.running())
        return {QStringLiteral("Recovering files… ") + num(v.save.found) + QStringLiteral(" saved"), color};
    if (s.running()) {
        if (s.phase == QStringLiteral("starting"))
            return {QStringLiteral("Waiting for Windows' permission…"), color};
        if (s.phase == QStringLiteral("snapshots"))
            return {QStringLiteral("Looking for Windows' snapshots of ") + jobDrive(s) + QStringLiteral("…"),
                    color};
        return {QStringLiteral("Comparing ") + (s.snapshots ? num(*s.snapshots) : QString()) +
                    QStringLiteral(" snapshots with your files… ") + num(s.found) + QStringLiteral(" found"),
                color};
    }
    // Must precede the plain `none` test, which would otherwise go on asking for something that
    // has been turned on already.
    if (none && v.turnedOn)
        return {
            QStringLiteral("Earlier versions are on. Windows makes a snapshot about once a day, and before "
                           "updates."),
            color};
    if (none)
        return {QStringLiteral("Windows hasn't kept any earlier versions of ") + jobDrive(s) +
                    QStringLiteral(". Turn them on so files can be brought back next time."),
                color};
    // The two `none` branches have returned by now, so the snapshot count named here is not 0: the
    // snapshots were there, but nothing in the folder differed from them.
    if (s.state == QLatin1String("done") && v.items == 0)
        return {QStringLiteral("Nothing in ") + v.folder.value_or(QString()) +
                    QStringLiteral(" was deleted or changed since Windows' ") + num(v.snapshots) +
                    QStringLiteral(" snapshots."),
                color};
    if (s.state == QLatin1String("done"))
        return {num(v.items) + QStringLiteral(" earlier versions found in ") + num(v.snapshots) +
                    QStringLiteral(" snapshots"),
                color};
    if (s.state == QLatin1String("failed"))
        return {s.message.value_or(QStringLiteral("The search stopped.")), color};
    return {QStringLiteral("Choose a folder you lost files from"), color};
}

QString dateText(double seconds) {
    // Seconds since 1970, possibly with a fraction, taken to whole milliseconds and shown in local
    // time down to the minute.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000)).toLocalTime();
    return t.toString(QStringLiteral("d/M/yyyy HH:mm"));
}

QString versionSubtitle(const VersionItem& item, const std::optional<QString>& searchDrive) {
    // The date is that of the snapshot, not of the file. searchDrive is the bare letter, so the
    // colon is added before the folder is joined on.
    return QStringLiteral("Version from ") + dateText(item.snapshot) + QStringLiteral(" · ") +
           drivePath(searchDrive.value_or(QString()) + QLatin1Char(':'), item.folder);
}

Line versionTag(const QString& status) {
    if (status == QLatin1String("deleted"))
        return {QStringLiteral("Deleted since"), &ShieldColors::danger};
    // Each status other than "deleted" is shown as changed.
    return {QStringLiteral("Changed since"), &ShieldColors::accent};
}

ToastText versionsSavedToast(const JobStatus& save) {
    // Same pattern as savedToast(): a failure returns before the counts are read, and below it a
    // single unsaved file turns the toast into an error.
    if (save.state == QLatin1String("failed"))
        return {defaultToastTitle(ToastKind::error),
                save.message.value_or(QStringLiteral("The recovery stopped.")), ToastKind::error};
    // A stopped save reports what it saved as a finished one does.
    QString text = num(save.restored) + QStringLiteral(" files saved in ") + save.folder.value_or(QString()) +
                   QStringLiteral(", in a folder named after the date of each version.");
    if (save.failed > 0)
        text += QLatin1Char(' ') + num(save.failed) + QStringLiteral(" couldn't be saved.");
    return {QStringLiteral("Earlier versions recovered"), text,
            save.failed > 0 ? ToastKind::error : ToastKind::success};
}

QString turnedOnText(const QString& drive) {
    // `drive` comes without its colon, since the text that follows begins with one: "C" reads
    // "earlier versions of C: and makes the first one now".
    return QStringLiteral("Windows now keeps earlier versions of ") + drive +
           QStringLiteral(
               ": and makes the first one now. Files lost before today can't come back this way; try "
               "\"Recover deleted files\" for those.");
}

QString documentsFolder() {
    const QString profile = qEnvironmentVariable("USERPROFILE");
    // The profile folder from the environment wins, and the result is not checked for existence.
    // Without the variable Qt names the folder, with slashes that toNativeSeparators() turns into
    // the system's own.
    if (!profile.isEmpty())
        return profile + QStringLiteral("\\Documents");
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

// --- Drive check ---

Line driveCheckStatus(const JobStatus& job, const std::optional<DriveRecord>& selected) {
    // The job's states are tested before the selected drive, so a running or finished check keeps
    // its message even if an unreadable drive is selected. The text names the job's drive, which
    // may differ from the selected one.
    if (job.running())
        return {QStringLiteral("Checking ") + jobDrive(job) +
                    QStringLiteral(" … this can take a while on big drives"),
                &ShieldColors::accent};
    if (job.state == QLatin1String("done")) {
        const QString text = jobDrive(job) + QLatin1Char(' ') + job.summary;
        if (job.outcome == QStringLiteral("failed"))
            return {text, &ShieldColors::danger};
        if (job.outcome == QStringLiteral("scheduled"))
            return {text, &ShieldColors::accent};
        // Each outcome of a finished check other than "failed" and "scheduled" counts as safe.
        return {text, &ShieldColors::safe};
    }
    if (job.state == QLatin1String("failed"))
        return {job.message.value_or(QStringLiteral("The check stopped.")), &ShieldColors::danger};
    if (selected && selected->unreadable())
        return {
            QStringLiteral("Windows can't read this drive's file system, so it can't be repaired in place. "
                           "Recover its files below first."),
            &ShieldColors::warning};
    return {QStringLiteral("Not checked yet"), &ShieldColors::muted};
}

QString driveCheckButton(const JobStatus& job, const std::optional<DriveRecord>& selected) {
    if (job.running())
        return QStringLiteral("Checking…");
    // Windows can't repair the volume it runs from while it is in use, so the button offers the
    // restart instead, matching driveCheckQuestion().
    if (selected && selected->system)
        return QStringLiteral("Check at next restart");
    return QStringLiteral("Check and repair");
}

QString foundFolderText(const QString& folder) {
    return QStringLiteral("Pieces of lost files were saved in ") + folder +
           QStringLiteral(
               ". Files there are named FILE0000.CHK; rename one to .jpg, .docx or .pdf to try opening it.");
}

Question driveCheckQuestion(const DriveRecord& drive) {
    // Shared by both questions and placed last in each, because a repair can cost deleted files
    // their remaining traces whichever way it is run.
    const QString first = QStringLiteral("If you want to recover deleted files from this drive, do that "
                                         "first: a repair can tidy away what is left "
                                         "of them.");
    if (drive.system)
        return {QStringLiteral("Check this PC's drive at the next restart?"),
                QStringLiteral(
                    "Windows runs from this drive, so it can't be checked while you use it. Windows "
                    "checks and repairs it the next time the computer starts, before anything opens. On "
                    "a big drive that can add several minutes to the start.\n\n") +
                    first,
                QStringLiteral("Check at restart")};
    return {QStringLiteral("Check and repair ") + driveTitle(drive) + QLatin1Char('?'),
            QStringLiteral(
                "Close any files and windows open on the drive first. Windows disconnects it for a moment "
                "while it checks, and asks for your permission.\n\n") +
                first,
            QStringLiteral("Check and repair")};
}

// --- File repair ---

const QStringList& repairTypes() {
    // Lower case and without dots, so an extension has to be brought to that form before it is
    // looked up.
    static const QStringList types{"docx", "xlsx", "pptx", "docm", "xlsm", "pptm", "odt",
                                   "ods",  "odp",  "epub", "zip",  "jpg",  "jpeg", "png"};
    return types;
}

QString copyName(const QString& output) {
    const qsizetype cut =
        std::max(output.lastIndexOf(QLatin1Char('\\')), output.lastIndexOf(QLatin1Char('/')));
    return output.mid(cut + 1);
}

Line fileRepairStatus(const std::optional<FileRepairAnswer>& answer) {
    // No answer and an answer without an output both fall through to the list of supported files.
    if (answer && answer->output)
        return {QStringLiteral("Saved ") + copyName(*answer->output), &ShieldColors::safe};
    return {QStringLiteral("Works with Word, Excel, PowerPoint, OpenDocument, zip, JPEG and PNG files"),
            &ShieldColors::muted};
}

// --- USB virus ---

Line usbStatus(const std::optional<DriveRecord>& selected, const std::optional<UsbCheck>& check,
               const std::optional<UsbFix>& fix) {
    // Comes first, so a built-in drive gets this hint even if results of a check or fix are passed
    // in.
    if (selected && selected->internal)
        return {QStringLiteral("For USB sticks, memory cards and USB disks. Choose one above to check it."),
                &ShieldColors::muted};
    // Tested before the check: its findings date from before the fix and would still report the
    // virus.
    if (fix)
        return {QStringLiteral("Cleaned: ") + num(fix->unhidden) + QStringLiteral(" items shown again, ") +
                    num(fix->shortcutsRemoved) +
                    QStringLiteral(" fake shortcuts removed. Scan the drive on the Scan page to be sure."),
                &ShieldColors::safe};
    if (!check)
        return {QStringLiteral("Not checked yet"), &ShieldColors::muted};
    // Infection outranks the hidden count, so the last line is reached only with hidden items and
    // no virus, which is a warning and not a danger.
    if (check->infected)
        return {QStringLiteral("A USB virus has hidden files on this drive"), &ShieldColors::danger};
    if (check->hidden == 0)
        return {QStringLiteral("No sign of a USB virus. ") + num(check->checked) +
                    QStringLiteral(" items checked."),
                &ShieldColors::safe};
    return {num(check->hidden) + QStringLiteral(" hidden items found, but no virus"), &ShieldColors::warning};
}

QString usbFixLabel(const UsbCheck& check) {
    return check.infected ? QStringLiteral("Remove virus and show files") : QStringLiteral("Show files");
}

QList<Finding> usbFindings(const UsbCheck& check) {
    QList<Finding> lines;
    // Each finding appears only if there is something to report, so an empty list is possible. The
    // parts of the virus come first, the user's hidden files last and in the milder colour.
    if (check.shortcuts > 0)
        lines.append({QStringLiteral("link_off"),
                      num(check.shortcuts) + QStringLiteral(" fake shortcuts that run the virus"),
                      &ShieldColors::danger});
    if (check.payloads > 0)
        lines.append({QStringLiteral("bug_report"), num(check.payloads) + QStringLiteral(" virus files"),
                      &ShieldColors::danger});
    if (check.autorun)
        lines.append({QStringLiteral("play_disabled"), QStringLiteral("An autorun.inf that starts it"),
                      &ShieldColors::danger});
    if (check.hidden > 0)
        lines.append({QStringLiteral("visibility_off"),
                      num(check.hidden) + QStringLiteral(" of your files and folders hidden"),
                      &ShieldColors::warning});
    return lines;
}

ToastText usbFixedToast(const UsbFix& fix) {
    QString text = num(fix.unhidden) + QStringLiteral(" hidden items are back");
    // The quarantine is mentioned only if something went there. 40 items shown again, 2
    // quarantined and 1 failed gives "40 hidden items are back and 2 virus files are in
    // quarantine. 1 items couldn't be changed.", as an error toast.
    if (fix.quarantined >= 1)
        text +=
            QStringLiteral(" and ") + num(fix.quarantined) + QStringLiteral(" virus files are in quarantine");
    text += QLatin1Char('.');
    if (fix.failed > 0)
        text += QLatin1Char(' ') + num(fix.failed) + QStringLiteral(" items couldn't be changed.");
    return {QStringLiteral("USB drive cleaned"), text,
            fix.failed > 0 ? ToastKind::error : ToastKind::success};
}

} // namespace talvix::recovery
