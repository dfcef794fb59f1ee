// The recovery page's readers and texts on any answer: the first byte picks the answer (drives,
// a job, found files, earlier versions, file repair, the USB virus check and fix), the rest is it.
#include "engine_json.h"
#include "features/recovery/recovery_answers.h"
#include "features/recovery/recovery_drives.h"
#include "features/recovery/recovery_texts.h"

#include <QJsonArray>

using namespace talvix;
using namespace talvix::recovery;

namespace {

// Turns a recovery answer into the records the cards use, words them as the cards would, and
// aborts if a text, colour or order rule is broken. The first byte modulo 8 picks the case and the
// second gives option bits. Case 7 feeds user-side text and numbers straight to the helpers; the
// rest parse JSON inside readAnswer, where a refused answer is an accepted outcome. Parsed drives
// go through showDrive and jobs through showJob, and status lines from all of them end here, where
// a missing colour stops the run.
void checkLine(const Line& line) {
    FUZZ_CHECK(line.color != nullptr);
}

// Called for drives as parsed, so the icon and the check question must exist even when optional
// fields such as the label are unset.
void showDrive(const DriveRecord& drive) {
    FUZZ_CHECK(!chipIcon(drive).isEmpty());
    (void)chipDetail(drive);
    const QString letter = driveLetter(drive);
    // For a drive such as "E:\" the letter must come without its colon and backslash; an empty
    // result passes.
    FUZZ_CHECK(!letter.contains(u'\\') && !letter.contains(u':'));
    (void)driveTitle(drive);
    (void)drivePath(drive.drive, drive.label.value_or(QString()));
    const Question question = driveCheckQuestion(drive);
    FUZZ_CHECK(!question.title.isEmpty() && !question.action.isEmpty());
}

// A job as each card that polls one words it.
void showJob(const JobStatus& job, const std::optional<DriveRecord>& selected) {
    (void)jobDrive(job);
    // One parsed job plays both the search and the save, so a single answer exercises the wording
    // of either.
    SearchView search;
    search.search = job;
    search.save = job;
    search.items = int(job.found);
    search.itemsDrive = job.drive;
    search.selected = selected;
    checkLine(searchStatus(search));
    const ToastText saved = savedToast(job);
    FUZZ_CHECK(!saved.title.isEmpty());
    VersionsView versions;
    versions.search = job;
    versions.save = job;
    versions.folder = job.folder;
    // A job that reports no snapshot count is shown as having none.
    versions.snapshots = job.snapshots.value_or(0);
    (void)noSnapshots(versions);
    checkLine(versionsStatus(versions));
    FUZZ_CHECK(!versionsSavedToast(job).title.isEmpty());
    // The selected drive may be absent here, and the status and button must cope with that too.
    checkLine(driveCheckStatus(job, selected));
    FUZZ_CHECK(!driveCheckButton(job, selected).isEmpty());
    if (job.foundFolder)
        (void)foundFolderText(*job.foundFolder);
    if (job.folder)
        (void)pathDrive(*job.folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const int reader = input.byte() % 8;
    const uint8_t choice = input.byte();
    // The divisor runs from 1 to 64, so it is never zero and brings in fractions: a number of 10
    // with a choice of 3 gives 2.5 seconds.
    if (reader == 7) {
        // What the user picks and the times shown: a folder's drive, a date.
        const double seconds = double(input.number()) / double(1 + (choice % 64));
        // The remainder keeps its sign, so counts run from -99999 to 99999 and negative ones reach
        // the labels as well. The two numbers use up 16 bytes before the text starts.
        const int count = int(input.number() % 100000);
        (void)dateText(seconds);
        const QString path = input.text();
        const QString drive = pathDrive(path);
        // Callers get either nothing or one upper-case letter; "e" or "E:" would fail.
        FUZZ_CHECK(drive.isEmpty() || (drive.size() == 1 && drive.at(0).isUpper()));
        (void)sameDriveRefusal(fromName(path));
        (void)copyName(path);
        (void)turnedOnText(path);
        (void)overwrittenLabel(count, choice & 1);
        (void)chooseAllLabel(count, choice & 2);
        (void)recoverLabel(count, qint64(count) * 4096);
        (void)chanceRank(path);
        checkLine(chanceTag(path));
        checkLine(versionTag(path));
        return 0;
    }
    const QByteArray body = input.rest();
    readAnswer([&] {
        const QJsonValue value = engineJson(body);
        switch (reader) {
        case 0: {
            const QList<DriveRecord> drives = drivesFromJson(answerObjects(value));
            for (const DriveRecord& drive : drives)
                showDrive(drive);
            break;
        }
        case 1: {
            const JobStatus job = JobStatus::fromJson(answerObject(value));
            // Without bit 1 nothing is selected. With it, the selection is built from the job's
            // own drive, or "E:\" if it names none, and the job's name becomes the file system so
            // that arbitrary text gets there.
            std::optional<DriveRecord> selected;
            if (choice & 1) {
                DriveRecord drive;
                drive.drive = job.drive.value_or(QStringLiteral("E:\\"));
                drive.fs = job.name;
                selected = drive;
            }
            showJob(job, selected);
            break;
        }
        case 2: {
            const FoundItems found = FoundItems::fromJson(answerObject(value));
            // Items must arrive ordered by rank, equal ranks allowed: 0, 1, 1, 2 passes and 0, 2,
            // 1 aborts. Starting at 0 also rules out a negative first rank.
            int last = 0;
            for (const FoundItem& item : found.items) {
                const int rank = chanceRank(item.chance);
                FUZZ_CHECK(rank >= last);
                last = rank;
                (void)foundSubtitle(item, fromName(found.drive));
                checkLine(chanceTag(item.chance));
            }
            break;
        }
        case 3: {
            const VersionItems versions = VersionItems::fromJson(answerObject(value));
            for (const VersionItem& item : versions.items) {
                (void)versionSubtitle(item, versions.folder);
                checkLine(versionTag(item.status));
                (void)dateText(item.snapshot);
            }
            break;
        }
        case 4: {
            const FileRepairAnswer repair = FileRepairAnswer::fromJson(answerObject(value));
            checkLine(fileRepairStatus(repair));
            // The copy's name must be a bare file name, free of both kinds of path separator. A
            // repair without an output has nothing to test.
            if (repair.output)
                FUZZ_CHECK(!copyName(*repair.output).contains(u'/') &&
                           !copyName(*repair.output).contains(u'\\'));
            break;
        }
        case 5: {
            // The answer doesn't supply the drive, so a fixed one stands in. The status is asked
            // for with a check and no fix here, and with a fix and no check in the default case.
            const UsbCheck check = UsbCheck::fromJson(answerObject(value));
            DriveRecord drive;
            drive.drive = QStringLiteral("F:\\");
            checkLine(usbStatus(drive, check, std::nullopt));
            (void)usbFixLabel(check);
            for (const Finding& finding : usbFindings(check))
                FUZZ_CHECK(finding.color != nullptr && !finding.text.isEmpty());
            break;
        }
        default: {
            const UsbFix fix = UsbFix::fromJson(answerObject(value));
            DriveRecord drive;
            drive.drive = QStringLiteral("F:\\");
            checkLine(usbStatus(drive, std::nullopt, fix));
            FUZZ_CHECK(!usbFixedToast(fix).title.isEmpty());
            break;
        }
        }
    });
    return 0;
}
