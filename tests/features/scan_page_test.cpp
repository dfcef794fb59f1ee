/*
 * Checks the scan page from its text helpers up to the whole page. The first cases feed hand-made
 * records, threats and drive objects, with fixed times, to the free functions, the progress panel,
 * the list model and the drive tile, and need no engine. The last cases start a demo engine,
 * connect a client and a scan controller to its port, and watch the page follow them. Where a scan
 * runs there, the engine's time is moved on first and the controller is then polled by hand, since
 * the page learns of the change only through that poll.
 */
#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "features/scan/recent_scans.h"
#include "features/scan/scan_page.h"
#include "features/scan/scan_parts.h"
#include "kit/app_theme.h"
#include "kit/elided_label.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/pill_progress.h"
#include "kit/state_shield.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace talvix;
using namespace talvix::scan;
using namespace talvix::test;

namespace {

// A running record with a fixed start, where only the three estimates vary. An empty optional
// stands for a figure that is not known yet.
ScanRecord running(std::optional<qint64> left, std::optional<qint64> usual, std::optional<qint64> percent) {
    ScanRecord r;
    r.id = QStringLiteral("s");
    r.kind = QStringLiteral("quick");
    r.status = QStringLiteral("running");
    // Five digits, so the thousands separator shows: the panel must give 12,345.
    r.filesScanned = 12345;
    r.startedAt = QStringLiteral("2024-05-01T10:00:00Z");
    r.secondsLeft = left;
    r.usualSeconds = usual;
    r.percent = percent;
    r.currentFile = QStringLiteral("C:\\Users\\Sam\\Downloads\\setup.exe");
    return r;
}

// The Z at the end of the texts passed in makes them UTC, so the results don't depend on the time
// zone of the machine.
QDateTime at(const QString& iso) {
    return QDateTime::fromString(iso, Qt::ISODate);
}

// Called only after the engine is known to have started, because the port comes from it.
std::unique_ptr<EngineClient> scanPageClientFor(quint16 port) {
    EngineClient::TestOptions options;
    options.port = port;
    return EngineClient::forTests(options);
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row with fresh locals.
class ScanPageTest : public QObject {
    Q_OBJECT

private slots:
    // The rows sit in pairs on the rounding edges. Below 60 s the text is fixed, then minutes are
    // rounded to the nearest one, and from ten minutes on to the nearest five.
    void roughDurations_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addRow("0") << qint64(0) << "Under a minute";
        QTest::addRow("59") << qint64(59) << "Under a minute";
        QTest::addRow("60") << qint64(60) << "About 1 min";
        QTest::addRow("89") << qint64(89) << "About 1 min";
        // 90 s is 1.5 minutes and rounds up to 2, while 89 s still rounds down to 1.
        QTest::addRow("90") << qint64(90) << "About 2 min";
        QTest::addRow("569") << qint64(569) << "About 9 min";
        QTest::addRow("570") << qint64(570) << "About 10 min";
        QTest::addRow("749") << qint64(749) << "About 10 min";
        // 750 s is 12.5 minutes, halfway between 10 and 15, and goes up; 749 s goes down to 10.
        QTest::addRow("750") << qint64(750) << "About 15 min";
        // 3569 s is about 59.5 minutes and rounds to 60, which must turn into an hour and not read
        // as 60 min. The minutes are left out when they are zero.
        QTest::addRow("3569") << qint64(3569) << "About 1 h";
        QTest::addRow("3899") << qint64(3899) << "About 1 h 5 min";
        QTest::addRow("5400") << qint64(5400) << "About 1 h 30 min";
        // Hours are the largest unit: a full day stays 24 h.
        QTest::addRow("86400") << qint64(86400) << "About 24 h";
    }
    void roughDurations() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(roughDuration(seconds), text);
    }

    void kindsAndHeadlines_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("threats");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<int>("state");
        // Two threats are already found, yet headline and state stay those of a running scan: the
        // status is looked at before the number of threats.
        QTest::addRow("running") << "quick"
                                 << "running" << 2 << "Smart Scan"
                                 << "Scanning your computer" << int(ProtectionState::protected_);
        QTest::addRow("one threat") << "full"
                                    << "completed" << 1 << "Full scan"
                                    << "1 threats found" << int(ProtectionState::threat);
        QTest::addRow("clean") << "usb"
                               << "completed" << 0 << "External drive scan"
                               << "No threats found" << int(ProtectionState::protected_);
        // No threats were found, but a scan that was stopped proves nothing about the rest, so it
        // asks for attention and does not count as protected.
        QTest::addRow("stopped") << "custom"
                                 << "cancelled" << 0 << "Custom scan"
                                 << "Scan stopped" << int(ProtectionState::attention);
        // The kind behind the label Smart Scan is quick. The word smart is not a kind kindLabel
        // knows by that name, and it gets the same label as custom.
        QTest::addRow("failed") << "smart"
                                << "failed" << 0 << "Custom scan"
                                << "The scan could not finish" << int(ProtectionState::attention);
    }
    void kindsAndHeadlines() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(int, threats);
        QFETCH(QString, label);
        QFETCH(QString, headline);
        QFETCH(int, state);
        ScanRecord r;
        r.kind = kind;
        r.status = status;
        r.threatsFound = threats;
        QCOMPARE(kindLabel(kind), label);
        QCOMPARE(headlineFor(r), headline);
        // Compared by index, so the state column of the table can be a plain int.
        QCOMPARE(stateFor(r).index(), state);
    }

    // The current time is fixed at five seconds after the start. Only a record without an end is
    // measured against it.
    void elapsed_data() {
        QTest::addColumn<QString>("started");
        QTest::addColumn<QString>("finished"); // "-" for none
        QTest::addColumn<QString>("text");     // "-" for no figure
        const QString start = QStringLiteral("2024-05-01T10:00:00Z");
        QTest::addRow("running 5 s") << start << "-"
                                     << "00:05";
        // From 10:00:00 to 11:15:30 is 75 minutes 30 seconds; the minutes run past 59 and no hours
        // are split off.
        QTest::addRow("finished after 75:30") << start << "2024-05-01T11:15:30Z"
                                              << "75:30";
        QTest::addRow("start not readable") << "yesterday"
                                            << "-"
                                            << "-";
        // An end that can't be read gives no figure at all. Falling back to the current time would
        // show 00:05 for a scan that has ended.
        QTest::addRow("end not readable") << start << "soon"
                                          << "-";
    }
    void elapsed() {
        QFETCH(QString, started);
        QFETCH(QString, finished);
        QFETCH(QString, text);
        ScanRecord r;
        r.startedAt = started;
        // A dash leaves finishedAt unset, which is a different case from an end that is set but
        // unreadable.
        if (finished != "-") {
            r.finishedAt = finished;
        }
        QCOMPARE(elapsedText(r, at("2024-05-01T10:00:05Z")).value_or("-"), text);
    }

    // The time figure and the progress line of a running scan.
    void runningFigures_data() {
        QTest::addColumn<std::optional<qint64>>("left");
        QTest::addColumn<std::optional<qint64>>("usual");
        QTest::addColumn<std::optional<qint64>>("percent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        // A typed empty optional, because the value streamed into a row must have exactly the type
        // of its column; std::nullopt would not match.
        const std::optional<qint64> none;
        QTest::addRow("estimating") << none << none << none << "TIME LEFT"
                                    << "Estimating…";
        // With no time left known, the usual length takes over the fourth figure and its label:
        // 240 s reads as 4 minutes.
        QTest::addRow("usual only") << none << std::optional<qint64>(240) << none << "USUALLY TAKES"
                                    << "About 4 min";
        // Time left wins over the usual length: 750 s gives 15 minutes, and the 240 s are not
        // shown.
        QTest::addRow("time left") << std::optional<qint64>(750) << std::optional<qint64>(240)
                                   << std::optional<qint64>(42) << "TIME LEFT"
                                   << "About 15 min";
    }
    void runningFigures() {
        QFETCH(std::optional<qint64>, left);
        QFETCH(std::optional<qint64>, usual);
        QFETCH(std::optional<qint64>, percent);
        QFETCH(QString, label);
        QFETCH(QString, value);
        Progress panel;
        // The third argument is what New scan calls, the fourth marks a stop under way, and the
        // last is the current time. Passing the time in keeps the figure fixed: 10:00:00 to
        // 11:15:30 is 75:30.
        panel.setRecord(
            running(left, usual, percent), [] {}, {}, false, at("2024-05-01T11:15:30Z"));
        const auto figures = panel.figures();
        // The parentheses around the QPair keep the comma between its template arguments from
        // splitting the arguments of the macro.
        QCOMPARE(figures.at(0), (QPair<QString, QString>("FILES CHECKED", "12,345")));
        QCOMPARE(figures.at(1), (QPair<QString, QString>("THREATS", "0")));
        QCOMPARE(figures.at(2), (QPair<QString, QString>("TIME", "75:30")));
        QCOMPARE(figures.at(3), (QPair<QString, QString>(label, value)));
        // The Progress figure exists only when a percentage is known; otherwise figure() gives
        // null, so it must be tested before it is used.
        QCOMPARE(panel.figure("Progress") != nullptr, percent.has_value());
        if (percent) {
            QCOMPARE(panel.figure("Progress")->value(), QString::number(*percent) + "%");
            // The bar counts from 0 to 1, so 42 percent is the text 42% and a bar value of 0.42.
            QCOMPARE(panel.bar()->value().value_or(-1), double(*percent) / 100);
        } else {
            QVERIFY(!panel.bar()->value()); // runs back and forth
        }
        // The panel is never shown in this case, so isVisible would be false for each child;
        // isVisibleTo asks whether the child would show along with the panel.
        QVERIFY(panel.bar()->isVisibleTo(&panel));
        QVERIFY(panel.currentFile()->isVisibleTo(&panel));
        QVERIFY(panel.shield()->scanning());
        QVERIFY(panel.stopButton()->isVisibleTo(&panel));
        QVERIFY(!panel.newScanButton()->isVisibleTo(&panel));
    }

    void finishedPanel() {
        // The time left, usual length and percentage stay filled in, so their figures can only be
        // missing below because the status is no longer running.
        ScanRecord r = running(1, 1, 50);
        r.status = QStringLiteral("completed");
        r.threatsFound = 3;
        r.finishedAt = QStringLiteral("2024-05-01T10:04:00Z");
        Progress panel;
        bool cleared = false;
        panel.setRecord(
            r, {}, [&] { cleared = true; }, false, at("2024-05-01T12:00:00Z"));
        QCOMPARE(panel.headline(), QStringLiteral("3 threats found"));
        QCOMPARE(panel.kindText(), QStringLiteral("SMART SCAN"));
        // Measured to the recorded end at 10:04:00. Measured to the time passed in, 12:00:00, it
        // would read 120:00.
        QCOMPARE(panel.figure("Time")->value(), QStringLiteral("04:00"));
        QVERIFY(!panel.figure("Time left"));
        QVERIFY(!panel.figure("Progress"));
        QVERIFY(!panel.bar()->isVisibleTo(&panel));
        QVERIFY(!panel.currentFile()->isVisibleTo(&panel));
        QVERIFY(!panel.shield()->scanning());
        QVERIFY(!panel.stopButton()->isVisibleTo(&panel));
        // "New scan" sits 14 px below the figures: the hidden bar and file line leave no gaps.
        panel.resize(800, 320);
        panel.show();
        // The positions compared below are only settled once the window is up and its layout has
        // run.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QWidget* figures = panel.figure("Files checked")->parentWidget();
        // The bottom edge of the figures is turned into panel coordinates, because figures and
        // button need not share a parent.
        const int figuresBottom = figures->mapTo(&panel, QPoint(0, figures->height())).y();
        QCOMPARE(panel.newScanButton()->mapTo(&panel, QPoint()).y() - figuresBottom, 14);
        panel.newScanButton()->click();
        QVERIFY(cleared);

        // The stopping mark on a running panel.
        panel.setRecord(
            running(10, 1, 5), [] {}, {}, true, at("2024-05-01T10:00:00Z"));
        // The same panel has gone from a finished record back to a running one. While the stop is
        // under way the button must be inactive, so it can't be pressed a second time.
        QCOMPARE(panel.stopButton()->label(), QStringLiteral("Stopping…"));
        QVERIFY(!panel.stopButton()->active());
    }

    void threatTiles_data() {
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<bool>("quarantined");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<bool>("danger");
        QTest::addRow("malicious") << "malicious" << false << "malicious" << true;
        QTest::addRow("suspicious") << "suspicious" << false << "suspicious" << false;
        // Quarantine replaces the text of the pill but not its colour, which still follows the
        // verdict.
        QTest::addRow("quarantined") << "malicious" << true << "Quarantined" << true;
    }
    void threatTiles() {
        QFETCH(QString, verdict);
        QFETCH(bool, quarantined);
        QFETCH(QString, pill);
        QFETCH(bool, danger);
        Threat t;
        t.verdict = verdict;
        if (quarantined) {
            t.quarantineId = QStringLiteral("q1");
        }
        QCOMPARE(ThreatDelegate::pillText(t), pill);
        QCOMPARE(ThreatDelegate::malicious(verdict), danger);
    }

    // A list that only grows keeps its rows; anything else is shown afresh.
    void threatListUpdates() {
        ThreatListModel model;
        QList<Threat> threats;
        for (int i = 0; i < 3; ++i) {
            Threat t;
            t.path = QStringLiteral("C:\\f%1").arg(i);
            t.verdict = QStringLiteral("malicious");
            threats << t;
        }
        int inserted = 0, resets = 0, changed = 0;
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&] { ++inserted; });
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        connect(&model, &QAbstractItemModel::dataChanged, this, [&] { ++changed; });
        model.setThreats(threats.mid(0, 2));
        model.setThreats(threats);
        model.setThreats(threats);
        // The first call grows the list from 0 to 2 rows and the second from 2 to 3, one insertion
        // signal each. The third passes the same list and must insert nothing.
        QCOMPARE(inserted, 2);
        threats[1].quarantineId = QStringLiteral("q");
        model.setThreats(threats);
        // Same rows in the same places with one field changed: a single dataChanged and no reset,
        // so the view can keep its other rows.
        QCOMPARE(changed, 1);
        // Without its first threat the list no longer begins with the rows already shown, so it
        // can't be updated in place. The count of one also shows that none of the calls before
        // caused a reset.
        model.setThreats(threats.mid(1));
        QCOMPARE(resets, 1);
        QCOMPARE(model.rowCount(), 2);
    }

    void drives_data() {
        QTest::addColumn<QJsonObject>("drive");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("canScan");
        // The sizes are multiplied as doubles because 2048 * 1024 * 1024 is 2147483648, one more
        // than a 32-bit int can hold. Used space is size minus free, here 1 GB, and the title
        // drops the backslash after the drive letter.
        QTest::addRow("usb stick") << QJsonObject{{"drive", "E:\\"},
                                                  {"label", "SanDisk"},
                                                  {"size", 2048.0 * 1024 * 1024},
                                                  {"free", 1024.0 * 1024 * 1024},
                                                  {"kind", "usb"},
                                                  {"fs", "exFAT"}}
                                   << "SanDisk (E:)"
                                   << "1.0 GB used of 2.0 GB" << true;
        // With a RAW file system the explanation takes the place of the sizes, even though a size
        // is given, and scanning is off.
        QTest::addRow("raw") << QJsonObject{{"drive", "G:\\"},
                                            {"label", "USB DRIVE"},
                                            {"size", 1000},
                                            {"fs", "RAW"}}
                             << "USB DRIVE (G:)"
                             << "Windows can't read this drive. Recovery can still find its files." << false;
        // Without a size there is nothing to put in the detail line, but the drive can still be
        // scanned.
        QTest::addRow("no size") << QJsonObject{{"drive", "F:"},
                                                {"label", "Disk"},
                                                {"kind", "disk"},
                                                {"fs", "NTFS"}}
                                 << "Disk (F:)"
                                 << "" << true;
        // 1e300 is far beyond a 64-bit integer, so the size must be treated as unknown before it
        // is converted.
        QTest::addRow("size too big to count")
            << QJsonObject{{"drive", "H:"}, {"label", "Odd"}, {"size", 1e300}, {"free", 1e300}} << "Odd (H:)"
            << "" << true;
        // Size minus free would be -2 KB here; used space stops at 0.
        QTest::addRow("more free than size")
            << QJsonObject{{"drive", "H:"}, {"label", "Odd"}, {"size", 2048}, {"free", 4096}} << "Odd (H:)"
            << "0 KB used of 2 KB" << true;
        // A mount path has no drive letter to put in brackets, so the label stands alone. A size
        // of 0 is handled like a missing one.
        QTest::addRow("mount path") << QJsonObject{{"drive", "/media/sam/KEY"}, {"label", "KEY"}, {"size", 0}}
                                    << "KEY"
                                    << "" << true;
    }
    void drives() {
        QFETCH(QJsonObject, drive);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, canScan);
        DriveTile tile;
        // Left empty for a drive that can't be read, and the scan button is then expected to be
        // inactive.
        std::function<void()> onScan;
        if (!driveUnreadable(drive)) {
            onScan = [] {};
        }
        tile.setDrive(drive, onScan, []() -> QCoro::Task<> { co_return; });
        QCOMPARE(tile.title(), title);
        QCOMPARE(tile.detail(), detail);
        QCOMPARE(tile.scanButton()->active(), canScan);
        QVERIFY(tile.ejectButton()->active()); // even a drive Windows can't read
        // The detail line takes the colours of a theme chosen later, as a tile made in it has.
        QLabel* shown = nullptr;
        // The label is found by its text. With an empty detail line there is none to look for, and
        // the colour checks below are skipped.
        for (QLabel* l : tile.findChildren<QLabel*>())
            if (!detail.isEmpty() && l->text() == detail)
                shown = l;
        QVERIFY(detail.isEmpty() || shown);
        // The tile was built before either switch, so both must reach a label that already exists.
        // The theme belongs to the whole app and stays dark after this case.
        for (bool dark : {false, true}) {
            AppTheme::instance().setDark(dark, false);
            if (shown)
                QCOMPARE(shown->palette().color(QPalette::WindowText),
                         driveUnreadable(drive) ? shield().warning : shield().muted);
        }
    }

    void columns() {
        QCOMPARE(ScanPage::columnsFor(760), 3);
        // One pixel below the limit goes straight from three columns to one; there is no layout
        // with two.
        QCOMPARE(ScanPage::columnsFor(759), 1);
        QCOMPARE(ScanPage::columnsFor(1400), 3);
    }

    // The page against the demo engine: cards and drives with no scan, the custom path checks,
    // the progress panel while a scan runs, the result, and "New scan".
    void pageFollowsTheController() {
        DemoEngineProcess engine(0, 9);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = scanPageClientFor(engine.port());
        ScanController scans(*client);
        // A minute is longer than the case should take, so the controller doesn't poll by itself
        // and the steps below decide when it sees a change.
        scans.setPollIntervalForTests(60000);
        ScanPage page(scans);
        page.resize(1100, 900);
        page.show();

        QVERIFY(page.cards()->isVisible());
        QCOMPARE(page.cardViews().size(), 3);
        QCOMPARE(page.cardViews().at(2)->title(), QStringLiteral("Custom scan"));
        QTRY_VERIFY(page.drivesSection()->isVisible());
        // Read only after the wait for the section, because first() needs a list that is not
        // empty.
        QCOMPARE(page.driveTiles().first()->title(), QStringLiteral("SanDisk Ultra (E:)"));
        QTRY_VERIFY(page.recentScans()->scans().has_value());
        QVERIFY(!page.threatsPanel()->isVisible());
        // Three cards side by side fill the width.
        QTRY_COMPARE(page.cardViews().at(0)->parentWidget()->y(),
                     page.cardViews().at(2)->parentWidget()->y());

        // The custom path: empty, not found, then a quoted path that exists.
        awaitTask(page.scanCustom());
        QCOMPARE(page.pathError().value_or(""),
                 QStringLiteral("Choose a folder or file with Browse, or type its path."));
        page.pathInput()->setText(QStringLiteral("/nowhere/at/all"));
        QVERIFY(!page.pathError()); // typing removes the sentence
        awaitTask(page.scanCustom());
        QCOMPARE(page.pathError().value_or(""),
                 QStringLiteral("Talvix can't find that folder or file. Check the path, or use Browse."));
        // Neither refused path may have reached the engine as a scan.
        QVERIFY(!scans.record());
        QTemporaryDir folder;
        // The folder object must outlive the check, since it deletes the folder when destroyed.
        // The path is wrapped in quotes with two blanks after it, and both must be stripped for
        // the folder to be found.
        page.pathInput()->setText(u'"' + folder.path() + QStringLiteral("\"  "));
        awaitTask(page.scanCustom());
        QTRY_VERIFY(scans.running());
        QVERIFY(!page.pathError());
        QCOMPARE(scans.record()->kind, QStringLiteral("custom"));

        // Running: the panel instead of cards and drives; no recent scans.
        QVERIFY(page.progress());
        QTRY_VERIFY(
            page.progress()->parentWidget()->isVisible()); // its entrance fade, shown on the next pass
        QVERIFY(!page.cards()->isVisible());
        QVERIFY(!page.drivesSection()->isVisible());
        QVERIFY(!page.recentScans()->isVisible());
        QCOMPARE(page.progress()->headline(), QStringLiteral("Scanning your computer"));
        // Before the engine has an estimate, the usual length of a custom scan.
        QVERIFY(!page.progress()->figure("Time left"));
        QVERIFY(page.progress()->figure("Usually takes"));
        QCOMPARE(page.progress()->figure("Usually takes")->value(), QStringLiteral("About 2 min"));

        // To the end.
        QVERIFY(engine.advance(3600));
        // The engine is an hour further on, but the controller still holds the running record
        // until this poll brings the new one.
        awaitTask(scans.pollForTests());
        QVERIFY(!scans.running());
        QVERIFY(page.progress()->newScanButton()->isVisibleTo(page.progress()));
        QVERIFY(page.recentScans()->isVisible());
        // The key joins the scan's id and its status, so it changes when the same scan goes from
        // running to completed.
        QCOMPARE(page.refreshKey(), scans.record()->id + QStringLiteral(":completed"));
        // The engine's own scheduled scan may have run in the hour too, so look for ours by id.
        QTRY_VERIFY(std::any_of(page.recentScans()->scans()->cbegin(), page.recentScans()->scans()->cend(),
                                [&](const ScanRecord& r) { return r.id == scans.record()->id; }));

        page.progress()->newScanButton()->click();
        QVERIFY(!scans.record());
        QVERIFY(page.cards()->isVisible());
        QVERIFY(page.drivesSection()->isVisible());
        // The record and the cards change at once with the click, but the panel may go a little
        // later, hence the wait only here.
        QTRY_VERIFY(!page.progress());
    }

    // A scan with finds shows its threats below the panel.
    void threatsOfTheScan() {
        DemoEngineProcess engine(0, 9);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = scanPageClientFor(engine.port());
        ScanController scans(*client);
        scans.setPollIntervalForTests(60000);
        ScanPage page(scans);
        page.resize(1100, 900);
        page.show();
        awaitTask(
            scans.start(QStringLiteral("custom"), {QStringLiteral("C:\\Users\\Sam\\Desktop\\eicar.com")}));
        // Moves the engine past the end of this scan without waiting; the poll after it fetches
        // the result.
        QVERIFY(engine.advance(60));
        awaitTask(scans.pollForTests());
        QCOMPARE(scans.record()->status, QStringLiteral("completed"));
        QVERIFY(page.threatsPanel()->isVisible());
        QCOMPARE(page.threatList()->threats()->rowCount(), 1);
        QCOMPARE(page.threatList()->threats()->threats().first().threatName,
                 QStringLiteral("EICAR-Test-File"));
        QCOMPARE(page.progress()->headline(), QStringLiteral("1 threats found"));
        // The list gets its height in a later layout pass. It must be at least what its rows need
        // at this width, or the last ones would be cut off.
        QTRY_VERIFY(page.threatList()->height() >=
                    page.threatList()->heightForWidth(page.threatList()->width()));
        // Rules out a list that passes the check above with both heights at zero.
        QVERIFY(page.threatList()->height() > 0);
    }

    // Only the newest drive list is shown: an older answer that comes late is dropped.
    void drivesApplyTheNewestAnswer() {
        DemoEngineProcess engine(0, 9);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = scanPageClientFor(engine.port());
        ScanController scans(*client);
        ScanPage page(scans);
        // The page's own first load must be over before the fault is set, or it could use up the
        // one slow answer.
        QTRY_VERIFY(!page.drives().isEmpty());
        const qsizetype before = page.drives().size();
        // Delays just one matching request, by 700 ms, so the load started next is slow and the
        // one after it is not.
        QVERIFY(engine.fault(
            QJsonObject{{"path", "/devices/external"}, {"mode", "slow"}, {"delay_ms", 700}, {"count", 1}}));
        QCoro::Task<> slow = page.loadDrives();
        // Gives the slow request time to go out and use up the fault, yet ends well before its 700
        // ms are over.
        QTest::qWait(100);
        // Ejecting a drive makes the newer list one shorter, so the count tells which answer is
        // shown.
        QVERIFY(engine.post("/devices/eject", QJsonObject{{"drive", "E:\\"}}).status == 200);
        awaitTask(page.loadDrives());
        QCOMPARE(page.drives().size(), before - 1);
        // Waits until the late answer has come in; only then does an unchanged count show that it
        // was dropped.
        awaitTask(std::move(slow));
        QCOMPARE(page.drives().size(), before - 1);
    }
};

TALVIX_TEST_MAIN(ScanPageTest)
#include "scan_page_test.moc"
