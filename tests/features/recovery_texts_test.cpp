// What the recovery page and its cards say: the drive helpers, the chips, dates, the repaired
// copy's name, the status lines with their colours, the toasts, and the answers they read.

#include "features/recovery/recovery_answers.h"
#include "features/recovery/recovery_drives.h"
#include "features/recovery/recovery_texts.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace talvix;
using namespace talvix::recovery;

// QTest keeps each table cell in a QMetaType-backed store, so addColumn and QFETCH need ColorRole
// registered. The macro specialises a Qt template, which is why it stands at global scope with the
// full name, ahead of the tests that use it.
Q_DECLARE_METATYPE(talvix::recovery::ColorRole)

namespace {

// Qt's parser gives a null document for broken or empty text, and object() of that is an empty
// object. A typo in a row's JSON therefore doesn't stop the test here: it shows up later as a
// record made of defaults.
QJsonObject recoveryTextsJson(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// Goes through the app's own fromJson instead of filling the struct by hand, so a row checks the
// reading of the key names as well as the wording built from them.
DriveRecord recoveryTextsDrive(const char* text) {
    return DriveRecord::fromJson(recoveryTextsJson(text));
}

// Stands in for the answer of a running or finished job. Passing "{}" gives the status of a job
// that hasn't started, which the tables below use for "no search yet" and "no save yet".
JobStatus job(const char* text) {
    return JobStatus::fromJson(recoveryTextsJson(text));
}

} // namespace

// QTest runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, whose rows it feeds in one by one. Most rows hold JSON text, which is parsed into the
// records the page works with and handed to one text function. The result is compared with the
// exact wording, and for status lines with the colour role too. The tests share no members, so
// their order doesn't matter; only the documents folder test touches process-wide state, the
// environment.
class RecoveryTextsTest : public QObject {
    Q_OBJECT

private slots:
    // One table serves four helpers, and "what" picks the helper. "in" holds JSON for the first
    // three but a plain drive root for "path", the only kind of row that uses "extra".
    void driveHelpers_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("out");
        QTest::newRow("letter of E:\\") << "letter"
                                        << R"({"drive":"E:\\"})"
                                        << ""
                                        << "E";
        // The letter is found with or without the colon and backslash, so "C" and "C:\" name the
        // same drive.
        QTest::newRow("letter of a bare name") << "letter"
                                               << R"({"drive":"C"})"
                                               << ""
                                               << "C";
        // A record with no drive gives an empty letter, not a placeholder, so code that builds
        // text from it has to cope with an empty string.
        QTest::newRow("letter when missing") << "letter"
                                             << R"({})"
                                             << ""
                                             << "";
        QTest::newRow("title") << "title"
                               << R"({"drive":"E:\\","label":"Backup"})"
                               << ""
                               << "Backup (E:)";
        QTest::newRow("title without label") << "title"
                                             << R"({"drive":"F:\\"})"
                                             << ""
                                             << " (F:)";
        // The J in the raw string's delimiter is needed: the JSON contains a closing bracket
        // followed by a quote, which would end a plain raw string in the middle of the name.
        QTest::newRow("job drive by name") << "job"
                                           << R"J({"drive":"E","name":"Backup (E:)"})J"
                                           << ""
                                           << "Backup (E:)";
        // With no name to show, the job falls back to its letter plus a colon. The search and
        // check status lines below rely on this for jobs that send only "drive".
        QTest::newRow("job drive by letter") << "job"
                                             << R"({"drive":"E"})"
                                             << ""
                                             << "E:";
        // A root without a trailing backslash gets one before the folder. Together with the two
        // rows below this pins one separator after the colon, whichever way the root is written:
        // "E:" and "E:\" must not give "E:Photos" or "E:\\DCIM".
        QTest::newRow("path below a root") << "path"
                                           << "E:"
                                           << R"(Photos\Trips)"
                                           << R"(E:\Photos\Trips)";
        QTest::newRow("path of the root") << "path"
                                          << R"(E:\)"
                                          << ""
                                          << R"(E:\)";
        QTest::newRow("path with a slashed root") << "path"
                                                  << R"(E:\)"
                                                  << "DCIM"
                                                  << R"(E:\DCIM)";
    }
    void driveHelpers() {
        QFETCH(QString, what);
        QFETCH(QString, in);
        QFETCH(QString, extra);
        QFETCH(QString, out);
        // The last branch takes whatever isn't "letter", "title" or "job", so a misspelt tag in a
        // new row would be run against drivePath.
        if (what == "letter")
            QCOMPARE(driveLetter(recoveryTextsDrive(in.toUtf8())), out);
        else if (what == "title")
            QCOMPARE(driveTitle(recoveryTextsDrive(in.toUtf8())), out);
        else if (what == "job")
            QCOMPARE(jobDrive(job(in.toUtf8())), out);
        else
            QCOMPARE(drivePath(in, extra), out);
    }

    void chipLines_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("icon");
        // An unreadable file system replaces the whole detail: place, media and size are present
        // here, yet none is shown. The icon is chosen separately, and "system" outranks
        // "internal", which alone gives "storage" in the next row.
        QTest::newRow("RAW wins")
            << R"({"fs":"RAW","internal":true,"media":"SSD","size":1000000000,"system":true})"
            << "Windows can't read it"
            << "computer";
        // A size of 0 counts as unknown and is left out, so the chip doesn't end in "0 GB".
        QTest::newRow("built in, empty") << R"({"internal":true,"size":0})"
                                         << "Built in"
                                         << "storage";
        // Kind and media would both say "Disk image" here, so the phrase must appear once and not
        // be joined to itself with a dot.
        QTest::newRow("disk image once") << R"({"kind":"image","media":"Disk image"})"
                                         << "Disk image"
                                         << "album";
        // Shows the full order: place, media, size. Sizes are divided by 1024 three times, so
        // 64000000000 bytes is 59.6 GB and not the 64 GB printed on the stick.
        QTest::newRow("external with media and size")
            << R"({"kind":"removable","media":"USB flash drive","size":64000000000})"
            << "External · USB flash drive · 59.6 GB"
            << "usb";
        // Empty media is treated like missing media; otherwise a separator with nothing after it
        // would trail behind "Built in".
        QTest::newRow("empty media left out") << R"({"internal":true,"media":""})"
                                              << "Built in"
                                              << "storage";
    }
    void chipLines() {
        QFETCH(QString, record);
        QFETCH(QString, detail);
        QFETCH(QString, icon);
        // Both chip functions read the same record, so a row also shows that replacing the detail
        // text leaves the icon choice alone.
        const DriveRecord d = recoveryTextsDrive(record.toUtf8());
        QCOMPARE(chipDetail(d), detail);
        QCOMPARE(chipIcon(d), icon);
    }

    void datesAndNames() {
        // Built in the machine's own time zone, because the texts show local time. A fixed UTC
        // moment would make the expected 07:04 depend on where the test runs.
        const QDateTime at(QDate(2024, 3, 5), QTime(7, 4), QTimeZone::systemTimeZone());
        // Times travel as seconds in a double, hence the division by 1000.0. Day and month are
        // written without leading zeros, day first, while hours and minutes keep two digits.
        QCOMPARE(dateText(at.toMSecsSinceEpoch() / 1000.0), QStringLiteral("5/3/2024 07:04"));
        // File times can carry a fraction of a second; 0.4 s past the minute must still read
        // 07:04.
        QCOMPARE(dateText(at.toMSecsSinceEpoch() / 1000.0 + 0.4), QStringLiteral("5/3/2024 07:04"));
        FoundItem item;
        item.folder = QStringLiteral("DCIM");
        item.modified = at.toMSecsSinceEpoch() / 1000.0;
        // A found file shows the date alone, whereas a version below also shows the time, since
        // several snapshots can fall on one day.
        QCOMPARE(foundSubtitle(item, "E:"), QStringLiteral("E:\\DCIM · 5/3/2024"));
        // With neither folder nor date the subtitle shrinks to the drive's root, with no dangling
        // separator.
        item.folder.reset();
        item.modified.reset();
        QCOMPARE(foundSubtitle(item, "E:"), QStringLiteral("E:\\"));
        // A deep search result has no original place to show, so the source replaces the path
        // altogether, even though a drive is still passed in.
        item.source = QStringLiteral("deep");
        QCOMPARE(foundSubtitle(item, "E:"), QStringLiteral("Found by deep search"));
        VersionItem version;
        version.snapshot = at.toMSecsSinceEpoch() / 1000.0;
        version.folder = QStringLiteral(R"(Users\Sam\Documents)");
        QCOMPARE(versionSubtitle(version, QStringLiteral("C")),
                 QStringLiteral(R"(Version from 5/3/2024 07:04 · C:\Users\Sam\Documents)"));
        QCOMPARE(versionSubtitle(version, std::nullopt),
                 QStringLiteral(R"(Version from 5/3/2024 07:04 · :\Users\Sam\Documents)"));
    }

    // Windows accepts both kinds of slash, so the name starts after whichever separator comes
    // last. In the mixed row that is the backslash before "a.zip", not the earlier forward slash.
    void copyNames_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("name");
        QTest::newRow("backslashes") << R"(D:\Work\report (repaired).docx)"
                                     << "report (repaired).docx";
        QTest::newRow("forward slashes") << "D:/Work/photo (repaired).jpg"
                                         << "photo (repaired).jpg";
        QTest::newRow("mixed, last wins") << R"(D:\Work/sub\a.zip)"
                                          << "a.zip";
        QTest::newRow("no folder") << "a.png"
                                   << "a.png";
    }
    void copyNames() {
        QFETCH(QString, output);
        QFETCH(QString, name);
        QCOMPARE(copyName(output), name);
        // The same rows are run through the status line, so the name in "Saved …" can't drift from
        // the one copyName gives.
        const Line line = fileRepairStatus(FileRepairAnswer{output, {}});
        QCOMPARE(line.text, "Saved " + name);
        QCOMPARE(line.color, &ShieldColors::safe);
    }

    // A chosen folder's drive, however it is spelt, is what the refusal compares.
    void pathDrives_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive");
        QTest::newRow("plain") << R"(E:\Rescue)"
                               << "E";
        // The result is upper case whatever the input, so two spellings of one drive compare as
        // equal with a plain string comparison.
        QTest::newRow("lower case, slashes") << "e:/x"
                                             << "E";
        // The long path and device prefixes are skipped before the letter is read. Without that,
        // "\\?\E:\x" would look like a network path and its drive would be missed.
        QTest::newRow("long path") << R"(\\?\E:\x)"
                                   << "E";
        QTest::newRow("device path") << R"(\\.\e:\x)"
                                     << "E";
        // Only a letter at the start of the path counts; the later "E:" is part of a folder name
        // here, and the drive is D.
        QTest::newRow("another drive") << R"(D:\E:\x)"
                                       << "D";
        // A network share has no drive letter, and the "e$" in its name mustn't be taken for one.
        // An empty result means "no known drive", not a drive to compare.
        QTest::newRow("share") << R"(\\server\e$\x)"
                               << "";
        QTest::newRow("unix path") << "/home/sam/E:"
                                   << "";
    }
    void pathDrives() {
        QFETCH(QString, path);
        QFETCH(QString, drive);
        QCOMPARE(pathDrive(path), drive);
    }

    // "items" and "good" are the counts held by the page, apart from the job's own "found". An
    // empty "selected" means that no drive is chosen. For "fs", both "" and "-" become an absent
    // value; the dash only makes the row that depends on it stand out.
    void searchStatuses_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("save");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("good");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ColorRole>("color");
        // The usual chosen drive, healthy and searchable. Rows that need an unreadable,
        // unsearchable or missing drive spell out their own.
        const QString e = R"({"drive":"E:\\","fs":"exFAT"})";
        // A running save outranks the finished search: the 9 items and 2 good ones are ignored and
        // the line counts saved files from the save job.
        QTest::newRow("saving") << R"({"state":"done"})"
                                << R"({"state":"running","found":4})" << 9 << 2 << "exFAT" << e
                                << "Recovering files… 4 saved" << &ShieldColors::safe;
        QTest::newRow("starting") << R"({"state":"running","phase":"starting"})"
                                  << "{}" << 0 << 0 << "" << e << "Waiting for Windows' permission…"
                                  << &ShieldColors::muted;
        // Missing progress reads as 0%, so the line is complete from the first answer on. The
        // drive's name comes from the job, here its letter plus a colon.
        QTest::newRow("deep without progress")
            << R"({"state":"running","phase":"deep","drive":"E","found":3})"
            << "{}" << 0 << 0 << "" << e << "Searching the whole of E: for files… 0% · 3 found"
            << &ShieldColors::muted;
        // 0.426 is 42.6 percent, which rounds to 43; cutting it off would show 42. The job's full
        // name is preferred to a bare letter.
        QTest::newRow("deep rounds")
            << R"J({"state":"running","phase":"deep","name":"Backup (E:)","progress":0.426,"found":8})J"
            << "{}" << 0 << 0 << "" << e << "Searching the whole of Backup (E:) for files… 43% · 8 found"
            << &ShieldColors::muted;
        QTest::newRow("reading list")
            << R"({"state":"running","phase":"list","drive":"E","found":12})"
            << "{}" << 0 << 0 << "" << e << "Reading E:'s list of files… 12 deleted files found"
            << &ShieldColors::muted;
        // Nothing was found and the search reported no file system, so the list itself couldn't be
        // read. The chosen drive does say exFAT, which shows that the search's own value decides.
        // The next row differs only in that value and gets the ordinary "nothing found" text.
        QTest::newRow("nothing, list unreadable")
            << R"({"state":"done"})"
            << "{}" << 0 << 0 << "-" << e << "Talvix can't read this drive's file list. Try Deep search."
            << &ShieldColors::muted;
        QTest::newRow("nothing found")
            << R"({"state":"done"})"
            << "{}" << 0 << 0 << "exFAT" << e
            << "No deleted files found on E:. Try Deep search to look for files by their "
               "contents."
            << &ShieldColors::muted;
        // A stopped search keeps its results and the safe colour, adding only the note in
        // brackets. With 0 good files the part about a good chance is dropped.
        QTest::newRow("found, stopped early")
            << R"({"state":"cancelled"})"
            << "{}" << 40 << 0 << "exFAT" << e << "40 files found on E: (search stopped early)"
            << &ShieldColors::safe;
        QTest::newRow("found, good ones")
            << R"({"state":"done"})"
            << "{}" << 300 << 212 << "exFAT" << e
            << "300 files found on E:, 212 with a good chance of coming back" << &ShieldColors::safe;
        QTest::newRow("failed") << R"({"state":"failed","message":"The drive was pulled out."})"
                                << "{}" << 0 << 0 << "" << e << "The drive was pulled out."
                                << &ShieldColors::danger;
        // Failed jobs normally bring their own message; this is the fallback, so the line isn't
        // left blank in the danger colour.
        QTest::newRow("failed without message")
            << R"({"state":"failed"})"
            << "{}" << 0 << 0 << "" << e << "The search stopped." << &ShieldColors::danger;
        // The RAW warning appears while no search has run. It comes before "Not searched yet"
        // because it tells the user which kind of search can still help.
        QTest::newRow("unreadable drive")
            << "{}"
            << "{}" << 0 << 0 << ""
            << R"({"drive":"F:\\","fs":"RAW"})"
            << "Windows can't read this drive. Deep search can still find its files."
            << &ShieldColors::warning;
        QTest::newRow("not searched")
            << "{}"
            << "{}" << 0 << 0 << "" << e << "Not searched yet" << &ShieldColors::muted;
        QTest::newRow("no drive") << "{}"
                                  << "{}" << 0 << 0 << ""
                                  << ""
                                  << "Not searched yet" << &ShieldColors::muted;
        // An unknown state is read as idle, as the foundItems test pins, so the line falls through
        // to the chosen drive. There can_search being false takes the place of "Not searched yet".
        QTest::newRow("can't be searched") << R"({"state":"bogus"})"
                                           << "{}" << 0 << 0 << ""
                                           << R"({"drive":"G:\\","can_search":false})"
                                           << "Can't be searched" << &ShieldColors::muted;
    }
    void searchStatuses() {
        QFETCH(QString, search);
        QFETCH(QString, save);
        QFETCH(int, items);
        QFETCH(int, good);
        QFETCH(QString, fs);
        QFETCH(QString, selected);
        QFETCH(QString, text);
        QFETCH(ColorRole, color);
        // Values are matched to SearchView's members by position. "items" and "good" are
        // neighbours of the same type, so swapping them would still compile and only the counts in
        // the texts would give it away.
        SearchView view{job(search.toUtf8()),
                        job(save.toUtf8()),
                        items,
                        good,
                        QStringLiteral("E"),
                        fs.isEmpty() || fs == "-" ? std::nullopt : std::optional(fs),
                        selected.isEmpty() ? std::nullopt
                                           : std::optional(recoveryTextsDrive(selected.toUtf8()))};
        const Line line = searchStatus(view);
        QCOMPARE(line.text, text);
        // Compares which role was picked, not the colour it shows, so the test holds whatever
        // shades a theme gives the roles.
        QCOMPARE(line.color, color);
    }

    // The snapshots column is qint64, so rows write qint64(0): QTest checks a cell's type against
    // its column, and a plain 0 would be an int and fail.
    void versionStatuses_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("items");
        QTest::addColumn<qint64>("snapshots");
        QTest::addColumn<bool>("turnedOn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ColorRole>("color");
        QTest::newRow("before any search") << "{}" << 0 << qint64(0) << false
                                           << "Choose a folder you lost files from" << &ShieldColors::muted;
        QTest::newRow("snapshots phase")
            << R"({"state":"running","phase":"snapshots","drive":"C"})" << 0 << qint64(0) << false
            << "Looking for Windows' snapshots of C:…" << &ShieldColors::muted;
        // While the job runs, both numbers come from its own status: it says 4 snapshots although
        // the view still holds 0. The view's counts matter once the search is done.
        QTest::newRow("comparing") << R"({"state":"running","phase":"comparing","snapshots":4,"found":7})"
                                   << 0 << qint64(0) << false
                                   << "Comparing 4 snapshots with your files… 7 found"
                                   << &ShieldColors::muted;
        // The two missing numbers are treated differently: an unknown snapshot count leaves its
        // place empty, while missing finds count as 0.
        QTest::newRow("comparing, count unknown")
            << R"({"state":"running","phase":"comparing"})" << 0 << qint64(0) << false
            << "Comparing  snapshots with your files… 0 found" << &ShieldColors::muted;
        // Finishing with 0 snapshots is a warning, not a plain "nothing found", because the user
        // has something to do: turn earlier versions on.
        QTest::newRow("no snapshots")
            << R"({"state":"done","drive":"E"})" << 0 << qint64(0) << false
            << "Windows hasn't kept any earlier versions of E:. Turn them on so files can be "
               "brought back next time."
            << &ShieldColors::warning;
        // The same finished, empty search as the row above, but turnedOn replaces the advice, so
        // the page doesn't go on asking for what was just done.
        QTest::newRow("turned on")
            << R"({"state":"done","drive":"E"})" << 0 << qint64(0) << true
            << "Earlier versions are on. Windows makes a snapshot about once a day, and before "
               "updates."
            << &ShieldColors::muted;
        // Snapshots exist but nothing differs from them. The text names the searched folder, as a
        // different folder could still give results.
        QTest::newRow("nothing changed")
            << R"({"state":"done"})" << 0 << qint64(4) << false
            << R"(Nothing in C:\Users\Sam\Documents was deleted or changed since Windows' 4 snapshots.)"
            << &ShieldColors::muted;
        QTest::newRow("found") << R"({"state":"done"})" << 24 << qint64(4) << false
                               << "24 earlier versions found in 4 snapshots" << &ShieldColors::safe;
        QTest::newRow("failed") << R"({"state":"failed"})" << 0 << qint64(0) << false << "The search stopped."
                                << &ShieldColors::danger;
    }
    void versionStatuses() {
        QFETCH(QString, search);
        QFETCH(int, items);
        QFETCH(qint64, snapshots);
        QFETCH(bool, turnedOn);
        QFETCH(QString, text);
        QFETCH(ColorRole, color);
        // Filled by position like SearchView. The second member stays at its default, so these
        // rows check the search side alone.
        VersionsView view{job(search.toUtf8()),
                          {},
                          items,
                          QStringLiteral(R"(C:\Users\Sam\Documents)"),
                          snapshots,
                          turnedOn};
        const Line line = versionsStatus(view);
        QCOMPARE(line.text, text);
        QCOMPARE(line.color, color);
    }

    // Each row checks the line and the button's label together, since both follow from the same
    // job status and chosen drive.
    void driveCheckStatuses_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ColorRole>("color");
        QTest::addColumn<QString>("button");
        QTest::newRow("running") << R"({"state":"running","drive":"E"})"
                                 << R"({"drive":"E:\\"})"
                                 << "Checking E: … this can take a while on big drives"
                                 << &ShieldColors::accent << "Checking…";
        // The summary is the tail of a sentence. The drive's name goes in front, so "is repaired."
        // becomes "E: is repaired."; a summary that named the drive itself would repeat it.
        QTest::newRow("repaired")
            << R"({"state":"done","drive":"E","outcome":"repaired","summary":"is repaired."})"
            << R"({"drive":"E:\\"})"
            << "E: is repaired." << &ShieldColors::safe << "Check and repair";
        // The system drive gets a button that promises a check at the next restart, and a
        // scheduled outcome uses the accent colour, as the repair is still to come.
        QTest::newRow("scheduled")
            << R"J({"state":"done","name":"Windows (C:)","outcome":"scheduled","summary":"is checked at the next start."})J"
            << R"({"drive":"C:\\","system":true})"
            << "Windows (C:) is checked at the next start." << &ShieldColors::accent
            << "Check at next restart";
        // The job finished, but the check's outcome was a failure, so the colour must follow the
        // outcome and not the "done" state. No drive is chosen here, and the button falls back to
        // its ordinary label.
        QTest::newRow("outcome failed")
            << R"({"state":"done","drive":"E","outcome":"failed","summary":"failed."})"
            << ""
            << "E: failed." << &ShieldColors::danger << "Check and repair";
        // Here the job itself broke off, so there is no outcome or summary to build a sentence
        // from and the fixed text is used.
        QTest::newRow("job failed") << R"({"state":"failed"})"
                                    << ""
                                    << "The check stopped." << &ShieldColors::danger << "Check and repair";
        // Seen only before a check has run. The button keeps its label; the line alone steers the
        // user to recovering files first.
        QTest::newRow("unreadable")
            << "{}"
            << R"({"drive":"F:\\","fs":"RAW"})"
            << "Windows can't read this drive's file system, so it can't be repaired in "
               "place. Recover its files below first."
            << &ShieldColors::warning << "Check and repair";
        QTest::newRow("idle") << "{}"
                              << R"({"drive":"E:\\"})"
                              << "Not checked yet" << &ShieldColors::muted << "Check and repair";
    }
    void driveCheckStatuses() {
        QFETCH(QString, status);
        QFETCH(QString, selected);
        QFETCH(QString, text);
        QFETCH(ColorRole, color);
        QFETCH(QString, button);
        const std::optional<DriveRecord> d =
            selected.isEmpty() ? std::nullopt : std::optional(recoveryTextsDrive(selected.toUtf8()));
        const Line line = driveCheckStatus(job(status.toUtf8()), d);
        QCOMPARE(line.text, text);
        QCOMPARE(line.color, color);
        QCOMPARE(driveCheckButton(job(status.toUtf8()), d), button);
    }

    void usbStatuses_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("fix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ColorRole>("color");
        // A check with each kind of finding. Two rows share it, and only the first hides it behind
        // another message.
        const QString infected =
            R"({"infected":true,"hidden":[1,2],"shortcuts":[1],"payloads":[1],"autorun":"a"})";
        // A built-in drive gets the explanation even when an infected check is at hand, so the
        // kind of drive is tested before any result.
        QTest::newRow("built in")
            << R"({"internal":true})" << infected << ""
            << "For USB sticks, memory cards and USB disks. Choose one above to check it."
            << &ShieldColors::muted;
        // A finished clean-up is reported without needing a check result. Both counts are 12 here,
        // so this row alone wouldn't notice them being swapped.
        QTest::newRow("cleaned")
            << "{}"
            << ""
            << R"({"unhidden":12,"shortcuts_removed":12})"
            << "Cleaned: 12 items shown again, 12 fake shortcuts removed. Scan the drive on the "
               "Scan page to be sure."
            << &ShieldColors::safe;
        QTest::newRow("not checked") << "{}"
                                     << ""
                                     << ""
                                     << "Not checked yet" << &ShieldColors::muted;
        QTest::newRow("infected") << "{}" << infected << ""
                                  << "A USB virus has hidden files on this drive" << &ShieldColors::danger;
        // Being clean still reports how many items were looked at, which tells a real check from
        // one that hasn't run.
        QTest::newRow("clean") << "{}"
                               << R"({"infected":false,"hidden":[],"checked":1520})"
                               << ""
                               << "No sign of a USB virus. 1520 items checked." << &ShieldColors::safe;
        // A missing "infected" reads as false. Hidden items alone earn a warning and not danger,
        // and their number is the length of the list: three entries give 3.
        QTest::newRow("hidden only") << "{}"
                                     << R"({"hidden":[1,2,3]})"
                                     << ""
                                     << "3 hidden items found, but no virus" << &ShieldColors::warning;
    }
    void usbStatuses() {
        QFETCH(QString, selected);
        QFETCH(QString, check);
        QFETCH(QString, fix);
        QFETCH(QString, text);
        QFETCH(ColorRole, color);
        // An empty cell becomes an absent value, while "{}" would be a real answer with nothing in
        // it. The difference matters: no check gives "Not checked yet", an empty check would not.
        const Line line = usbStatus(
            recoveryTextsDrive(selected.toUtf8()),
            check.isEmpty() ? std::nullopt
                            : std::optional(UsbCheck::fromJson(recoveryTextsJson(check.toUtf8()))),
            fix.isEmpty() ? std::nullopt : std::optional(UsbFix::fromJson(recoveryTextsJson(fix.toUtf8()))));
        QCOMPARE(line.text, text);
        QCOMPARE(line.color, color);
    }

    void usbFindingsInOrder() {
        // The JSON lists the findings in a different order from the one expected below, so the
        // order must come from usbFindings: what starts the virus and its files first, the user's
        // hidden files last.
        const UsbCheck check = UsbCheck::fromJson(recoveryTextsJson(
            R"({"infected":true,"hidden":[1,2],"shortcuts":[1],"payloads":[1,2],"autorun":"x"})"));
        QStringList lines;
        for (const Finding& f : usbFindings(check))
            lines << f.icon + ": " + f.text;
        // Icon and text are joined into one string each, so a single comparison covers order,
        // number, wording and the pairing of icon with text. The counts are list lengths; the
        // autorun line has none.
        QCOMPARE(lines,
                 QStringList({"link_off: 1 fake shortcuts that run the virus", "bug_report: 2 virus files",
                              "play_disabled: An autorun.inf that starts it",
                              "visibility_off: 2 of your files and folders hidden"}));
        QCOMPARE(usbFixLabel(check), QStringLiteral("Remove virus and show files"));
        // A null autorun is no autorun.
        QVERIFY(!UsbCheck::fromJson(recoveryTextsJson(R"({"autorun":null})")).autorun);
    }

    // "kind" is stored as an int, so ToastKind needs no metatype declaration of its own.
    void toasts_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        // 2048 bytes divided by 1024 is shown as 2 KB. The text ends the folder with a full stop,
        // ready for further sentences to follow.
        QTest::newRow("saved") << "files"
                               << R"({"state":"done","restored":3,"bytes":2048,"folder":"C:\\Rescue"})"
                               << "Files recovered"
                               << R"(3 files (2 KB) saved in C:\Rescue.)" << int(ToastKind::success);
        // The extra sentences have a fixed order: failed, damaged, drive full. The first two count
        // list entries, 2 and 1 here, and missing bytes read as 0 KB. The title stays the same, so
        // only the kind and the text tell of the trouble.
        QTest::newRow("partly saved")
            << "files"
            << R"({"state":"done","restored":1,"folder":"D:\\Rescue","failed":["a","b"],"damaged":["c"],"no_space":true})"
            << "Files recovered"
            << R"(1 files (0 KB) saved in D:\Rescue. 2 couldn't be saved. 1 came back incomplete, because parts of the drive couldn't be read. The drive you are saving to is full.)"
            << int(ToastKind::error);
        // A stopped save tells what it saved as a finished one does, with the same sentences.
        QTest::newRow("stopped") << "files"
                                 << R"({"state":"cancelled","restored":2,"bytes":1024,"folder":"C:\\R"})"
                                 << "Files recovered"
                                 << R"(2 files (1 KB) saved in C:\R.)" << int(ToastKind::success);
        QTest::newRow("stopped, one failed")
            << "files"
            << R"({"state":"cancelled","restored":2,"bytes":1024,"folder":"C:\\R","failed":["a"]})"
            << "Files recovered"
            << R"(2 files (1 KB) saved in C:\R. 1 couldn't be saved.)" << int(ToastKind::error);
        // Damaged files alone are enough to turn the toast into an error, even with nothing in
        // "failed".
        QTest::newRow("stopped, damaged")
            << "files"
            << R"({"state":"cancelled","restored":2,"bytes":1024,"folder":"C:\\R","damaged":["a","b"]})"
            << "Files recovered"
            << R"(2 files (1 KB) saved in C:\R. 2 came back incomplete, because parts of the drive couldn't be read.)"
            << int(ToastKind::error);
        // A full drive adds its sentence but doesn't change the kind: with no failed or damaged
        // files the toast still counts as a success.
        QTest::newRow("stopped, drive full")
            << "files"
            << R"({"state":"cancelled","restored":2,"bytes":1024,"folder":"C:\\R","no_space":true})"
            << "Files recovered"
            << R"(2 files (1 KB) saved in C:\R. The drive you are saving to is full.)"
            << int(ToastKind::success);
        // A failed job says nothing of restored files; its message becomes the text under a
        // general title.
        QTest::newRow("failed") << "files"
                                << R"({"state":"failed","message":"The drive is gone."})"
                                << "Something went wrong"
                                << "The drive is gone." << int(ToastKind::error);
        // Versions leave out the size and explain the dated folders instead, which is where the
        // user has to look for them.
        QTest::newRow("versions saved")
            << "versions"
            << R"({"state":"done","restored":5,"folder":"C:\\V"})"
            << "Earlier versions recovered"
            << R"(5 files saved in C:\V, in a folder named after the date of each version.)"
            << int(ToastKind::success);
        // The failed entry is a number here and a string in the file rows: only the length of the
        // list is used, so what the entries are doesn't matter.
        QTest::newRow("versions partly")
            << "versions"
            << R"({"state":"done","restored":4,"folder":"C:\\V","failed":[1]})"
            << "Earlier versions recovered"
            << R"(4 files saved in C:\V, in a folder named after the date of each version. 1 couldn't be saved.)"
            << int(ToastKind::error);
        QTest::newRow("versions stopped")
            << "versions"
            << R"({"state":"cancelled","restored":2,"folder":"C:\\V"})"
            << "Earlier versions recovered"
            << R"(2 files saved in C:\V, in a folder named after the date of each version.)"
            << int(ToastKind::success);
        QTest::newRow("versions stopped, one failed")
            << "versions"
            << R"({"state":"cancelled","restored":2,"folder":"C:\\V","failed":[7]})"
            << "Earlier versions recovered"
            << R"(2 files saved in C:\V, in a folder named after the date of each version. 1 couldn't be saved.)"
            << int(ToastKind::error);
        // A quarantine count of 0 drops that half of the sentence, so the user isn't told of "0
        // virus files".
        QTest::newRow("usb, nothing quarantined") << "usb"
                                                  << R"({"unhidden":12,"quarantined":0,"failed":[]})"
                                                  << "USB drive cleaned"
                                                  << "12 hidden items are back." << int(ToastKind::success);
        // One failed item makes the toast an error although the title still says the drive was
        // cleaned.
        QTest::newRow("usb, virus and failures")
            << "usb"
            << R"({"unhidden":12,"quarantined":2,"failed":[1]})"
            << "USB drive cleaned"
            << "12 hidden items are back and 2 virus files are in quarantine. 1 "
               "items couldn't be changed."
            << int(ToastKind::error);
    }
    void toasts() {
        QFETCH(QString, which);
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, kind);
        // "files" and "versions" are read as job statuses, and anything else as a UsbFix, which is
        // a different answer with its own keys.
        const ToastText t = which == "files" ? savedToast(job(status.toUtf8()))
                            : which == "versions"
                                ? versionsSavedToast(job(status.toUtf8()))
                                : usbFixedToast(UsbFix::fromJson(recoveryTextsJson(status.toUtf8())));
        QCOMPARE(t.title, title);
        QCOMPARE(t.text, text);
        QCOMPARE(int(t.kind), kind);
    }

    void labels() {
        // 3 * 1024 * 1024 bytes come out as "3 MB" with no decimals, where the 59.6 GB chip above
        // keeps one.
        QCOMPARE(recoverLabel(3, 3 * 1024 * 1024), QStringLiteral("Recover 3 · 3 MB"));
        // The flag says that the overwritten files are hidden at present, so the label names what
        // a click will do. Only the "Show" form gives the count.
        QCOMPARE(overwrittenLabel(3, true), QStringLiteral("Show 3 overwritten"));
        QCOMPARE(overwrittenLabel(3, false), QStringLiteral("Hide overwritten"));
        QCOMPARE(chooseAllLabel(12, false), QStringLiteral("Choose all 12"));
        QCOMPARE(chooseAllLabel(12, true), QStringLiteral("Clear"));
        // With nothing to choose, "all chosen" would be true in an empty sense; the label must
        // then stay "Choose all" and not offer to clear nothing.
        QCOMPARE(chooseAllLabel(0, true), QStringLiteral("Choose all 0"));
    }

    void documentsFolders() {
        // The variable belongs to the whole process, so its value is kept to be put back for the
        // tests that run after this one.
        const QByteArray before = qgetenv("USERPROFILE");
        qputenv("USERPROFILE", R"(C:\Users\Sam)");
        QCOMPARE(documentsFolder(), QStringLiteral(R"(C:\Users\Sam\Documents)"));
        // Without the variable there must be some other base folder. Joining an empty base would
        // give just "\Documents", which the second check below rules out.
        qunsetenv("USERPROFILE");
        QVERIFY(!documentsFolder().isEmpty());
        QVERIFY(documentsFolder() != QStringLiteral(R"(\Documents)"));
        // An empty value means the variable wasn't set before. It is unset at this point already,
        // and writing it back would create it as an empty one.
        if (!before.isEmpty())
            qputenv("USERPROFILE", before);
    }

    // The answers read once at the edge: items sorted by chance, unusable ones dropped.
    void foundItems() {
        // Five of the eight entries survive: the bare string, the item without an id and the one
        // with id 3.5 are dropped, while 6.0 is a whole number and stays. An unknown chance such
        // as "weird" doesn't cost an item its place in the list.
        const FoundItems found = FoundItems::fromJson(recoveryTextsJson(R"({"drive":"E","items":[
            {"id":1,"name":"a","chance":"poor","kind":"photo","size":10},
            {"id":2,"name":"b","chance":"weird","kind":"font"},
            "not an object",
            {"name":"no id","chance":"good"},
            {"id":3.5,"name":"fraction id","chance":"good"},
            {"id":4,"name":"d","chance":"partial","folder":"DCIM","modified":1700000000.5},
            {"id":5,"name":"e","chance":"good"},
            {"id":6.0,"name":"f","chance":"good"}]})"));
        QStringList names;
        for (const FoundItem& item : found.items)
            names << item.name;
        // Good comes first, then partial, poor and the unknown chance. "e" and "f" are both good
        // and keep the order they arrived in, so the sort has to be stable.
        QCOMPARE(names, QStringList({"e", "f", "d", "a", "b"}));
        QCOMPARE(found.drive, QStringLiteral("E"));
        // The answer has no "fs", and that must stay absent instead of becoming an empty string:
        // searchStatus tells an unreadable list by it.
        QVERIFY(!found.fs);
        // Index 2 is "d" after sorting. Half a second survives, so the time isn't cut to a whole
        // number on the way in.
        QCOMPARE(found.items[2].modified, 1700000000.5);
        // An "items" that isn't a list gives no items, the same as an empty answer.
        QVERIFY(FoundItems::fromJson(recoveryTextsJson(R"({"items":"none"})")).items.isEmpty());
        // An unknown state falls back to idle, so the status texts only have to deal with the
        // states they know.
        QCOMPARE(job(R"({"state":"paused"})").state, QStringLiteral("idle"));
        // Progress is capped at 1.0, which keeps the percentage in the search line from going
        // above 100.
        QCOMPARE(job(R"({"progress":1.7})").progress, 1.0);
        // Log entries that aren't strings are turned into text instead of being dropped, so the
        // log keeps its number of lines: 3 becomes "3" and null becomes "null".
        QCOMPARE(job(R"({"log":["a",3,null]})").log, QStringList({"a", "3", "null"}));
    }
};

// The class with Q_OBJECT lives in this .cpp, so moc's output has to be included after it; without
// that include its meta-object code would be missing at link time.
TALVIX_TEST_MAIN(RecoveryTextsTest)
#include "recovery_texts_test.moc"
