// What the performance page's cards say, and in which colour: health, start-up, light and quiet,
// drives, power plans and app updates.

#include "features/performance/performance_texts.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace talvix;
using namespace talvix::performance;

namespace {

// Colour roles are pointers to members of ShieldColors, which a failed comparison could not show
// readably. Turning them into names lets the data rows hold plain strings. A role missing from the
// table becomes "other", so an unexpected colour fails against any name a row expects.
QString roleName(ColorRole role) {
    struct Named {
        ColorRole role;
        const char* name;
    };
    static const Named kNames[] = {{&ShieldColors::safe, "safe"},       {&ShieldColors::danger, "danger"},
                                   {&ShieldColors::warning, "warning"}, {&ShieldColors::brand, "brand"},
                                   {&ShieldColors::accent, "accent"},   {&ShieldColors::muted, "muted"}};
    for (const Named& n : kNames)
        if (n.role == role)
            return n.name;
    return QStringLiteral("other");
}

// Builds the app through the same fromJson() that reads JSON objects elsewhere, so the rows also
// cover how missing or wrongly typed keys are read. Text that doesn't parse gives an empty object
// and thus an app with default values, not an error, so a typo in a row shows up only as a wrong
// result.
StartupApp startupApp(const char* json) {
    return StartupApp::fromJson(QJsonDocument::fromJson(json).object());
}

// Sets just what the status and the tile depend on. Name, free and total keep their defaults, and
// driveDetails() fills them in where a text needs them.
DriveInfo drive(const QString& letter, double used, const QString& health = "Healthy") {
    DriveInfo d;
    d.drive = letter;
    d.usedPercent = used;
    d.health = health;
    return d;
}

// The id doubles as the name, so a row needs one string per app. Version, available and source
// stay at their defaults until versionLines() sets them.
UpdateApp app(const QString& id, bool security) {
    UpdateApp a;
    a.id = id;
    a.name = id;
    a.security = security;
    return a;
}

} // namespace

// Checks functions that turn values into texts, colours and small numbers, with no page, engine or
// event loop involved. Most slots are table-driven: the _data slot declares columns and rows, and
// the slot of the same name runs once per row and fetches the columns by name and type, so both
// must agree. Colours travel through roleName(), and an optional result is folded into an empty
// string where a row means "nothing shown". Rows sit on both sides of each limit, so moving a
// limit by one step fails a named row.
class PerformanceTextsTest : public QObject {
    Q_OBJECT

private slots:
    void healthColourAndHeadline_data() {
        QTest::addColumn<int>("issues");
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("headline");
        // With no issues the score has no say: 45 would be "danger" with one issue, yet it stays
        // "safe" here.
        QTest::newRow("none, low score") << 0 << 45.0 << "safe"
                                         << "Your PC is in great shape";
        QTest::newRow("none, high score") << 0 << 95.0 << "safe"
                                          << "Your PC is in great shape";
        QTest::newRow("one at 59") << 1 << 59.0 << "danger"
                                   << "1 thing to look at";
        // The score is cut to a whole number before it picks the colour, so 59.9 counts as 59 and
        // stays "danger". Rounding would make it 60 and turn it to "warning".
        QTest::newRow("one at 59.9") << 1 << 59.9 << "danger"
                                     << "1 thing to look at";
        QTest::newRow("one at 60") << 1 << 60.0 << "warning"
                                   << "1 thing to look at";
        QTest::newRow("two at 59") << 2 << 59.0 << "danger"
                                   << "2 things to look at";
        QTest::newRow("two at 60") << 2 << 60.0 << "warning"
                                   << "2 things to look at";
    }
    void healthColourAndHeadline() {
        QFETCH(int, issues);
        QFETCH(double, score);
        QFETCH(QString, color);
        QFETCH(QString, headline);
        QCOMPARE(roleName(healthColor(issues, wholeScore(score))), color);
        QCOMPARE(healthHeadline(issues), headline);
    }

    void wholeScores_data() {
        QTest::addColumn<double>("score");
        QTest::addColumn<int>("whole");
        QTest::newRow("87.9") << 87.9 << 87;
        QTest::newRow("100") << 100.0 << 100;
        // Scores outside 0 to 100 are pulled to the nearer end, so 140 gives 100 and -3.5 gives 0.
        QTest::newRow("above 100") << 140.0 << 100;
        QTest::newRow("below 0") << -3.5 << 0;
        // NaN needs an answer of its own: comparisons with it are false, so a plain range check
        // can let it through, and converting it to int is undefined behaviour.
        QTest::newRow("not a number") << std::nan("") << 0;
    }
    void wholeScores() {
        QFETCH(double, score);
        QFETCH(int, whole);
        QCOMPARE(wholeScore(score), whole);
    }

    void optimiseAndBoot() {
        QCOMPARE(optimiseLabel(0, false), "Optimise now");
        // Sizes use binary units: 1,932,735,283 / 1,073,741,824 is 1.8. With 0 bytes the size is
        // left out, and while the run is on its label replaces the size.
        QCOMPARE(optimiseLabel(1'932'735'283, false), "Optimise now · 1.8 GB");
        QCOMPARE(optimiseLabel(1'932'735'283, true), "Optimising…");
        QCOMPARE(bootLastText(31.6), "32 seconds");
        QCOMPARE(bootLastText(std::nullopt), "Not measured yet");
        // The bars come out in reverse order of the input, and the expected heights fit 8 + 38 *
        // value / m, where m is the largest value. For {3, 12, 6} m is 12, so 6 gives 8 + 19 = 27,
        // 12 gives 46 and 3 gives 8 + 9.5 = 17.5. The floor of 1 for m in the next case keeps very
        // short times from filling the chart and avoids a division by zero.
        QCOMPARE(bootBarHeights({3, 12, 6}), (QList<double>{27, 46, 17.5}));
        QCOMPARE(bootBarHeights({0.5, 0.25}), (QList<double>{8 + 9.5, 8 + 19})); // m is at least 1
        QCOMPARE(bootCaption(5), "Your last 5 starts");
        QCOMPARE(
            optimiseSummary(QJsonDocument::fromJson(R"({"freed_bytes":3221225472,"removed":2416})").object()),
            "Freed 3.0 GB by removing 2416 junk files.");
        // Each number is rounded for display: 734,003,200 bytes are exactly 700 MB, 1,572,864
        // bytes are 1.5 MB and show as 2 MB, and 61.6 shows as 62%.
        QCOMPARE(boostSummary(QJsonDocument::fromJson(
                                  R"({"memory_freed":734003200,"junk_freed":1572864,"memory_used":61.6})")
                                  .object()),
                 "Freed 700 MB of memory and 2 MB of junk. Memory in use is now 62%.");
        QCOMPARE(tryingAgain("Talvix isn't running."), "Talvix isn't running. Trying again…");
    }

    void fixButtons_data() {
        QTest::addColumn<QString>("fix");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("label"); // empty: no button
        QTest::newRow("clean") << "clean"
                               << "cleaning_services"
                               << "Clean";
        // The fix is known and has its own icon, but its label is an empty optional, which the
        // test reads as an empty string.
        QTest::newRow("restart") << "restart"
                                 << "restart_alt"
                                 << "";
        QTest::newRow("startup") << "startup"
                                 << "rocket_launch"
                                 << "Choose apps";
        QTest::newRow("disk") << "disk"
                              << "storage"
                              << "Free up space";
        QTest::newRow("power") << "power"
                               << "battery_saver"
                               << "Change plan";
        QTest::newRow("heavy") << "heavy"
                               << "memory"
                               << "See apps";
        QTest::newRow("updates") << "updates"
                                 << "system_update"
                                 << "Update apps";
        QTest::newRow("uninstall") << "uninstall"
                                   << "gpp_bad"
                                   << "Remove";
        QTest::newRow("unknown") << "driver"
                                 << "tune"
                                 << "Fix";
        // Names are matched exactly, so a capital letter sends this to the same fallback icon and
        // label as an unknown fix.
        QTest::newRow("case matters") << "Clean"
                                      << "tune"
                                      << "Fix";
    }
    void fixButtons() {
        QFETCH(QString, fix);
        QFETCH(QString, icon);
        QFETCH(QString, label);
        const FixButton button = fixButton(fix);
        QCOMPARE(button.icon, icon);
        QCOMPARE(button.label.value_or(QString()), label);
        QCOMPARE(roleName(severityColor("danger")), "danger");
        QCOMPARE(roleName(severityColor("info")), "accent");
        // A severity without a colour of its own falls back to "warning". These three checks don't
        // depend on the row and simply repeat with each one.
        QCOMPARE(roleName(severityColor("critical")), "warning");
    }

    void startupSubtitles_data() {
        QTest::addColumn<QByteArray>("app");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("color");
        // The first rule that fits wins. This app is a login item as well, but high impact
        // together with being enabled comes before the kind.
        QTest::newRow("high and on") << QByteArray(R"({"impact":"high","enabled":true,"kind":"login"})")
                                     << "Slows startup · you can turn it off"
                                     << "warning";
        // Switched off, the same impact no longer counts, and the text falls through to the scope.
        QTest::newRow("high but off")
            << QByteArray(R"({"impact":"high","enabled":false,"scope":"all"})") << "For every user"
            << "muted";
        // Protection also comes before the kind: an agent would otherwise read "Runs in the
        // background".
        QTest::newRow("protection") << QByteArray(R"({"impact":"protection","enabled":true,"kind":"agent"})")
                                    << "Keeps you protected from the moment Windows starts"
                                    << "muted";
        // The kind comes before the scope, so "all" has no effect on a login item or an agent.
        QTest::newRow("login item") << QByteArray(R"({"kind":"login","scope":"all"})") << "Login item"
                                    << "muted";
        QTest::newRow("agent") << QByteArray(R"({"kind":"agent","scope":"all"})") << "Runs in the background"
                               << "muted";
        QTest::newRow("every user") << QByteArray(R"({"kind":"run","scope":"all"})") << "For every user"
                                    << "muted";
        QTest::newRow("otherwise") << QByteArray(R"({"kind":"run","scope":"user"})") << "For you"
                                   << "muted";
        // A JSON string is not a boolean, so "true" in quotes reads as not enabled and the high
        // impact is ignored. With neither kind nor scope given, the last fallback "For you"
        // remains.
        QTest::newRow("enabled as text") << QByteArray(R"({"impact":"high","enabled":"true"})") << "For you"
                                         << "muted";
    }
    void startupSubtitles() {
        QFETCH(QByteArray, app);
        QFETCH(QString, subtitle);
        QFETCH(QString, color);
        const ColoredText shown = startupSubtitle(startupApp(app));
        QCOMPARE(shown.text, subtitle);
        QCOMPARE(roleName(shown.color), color);
    }

    void startupStatusAndShowAll_data() {
        QTest::addColumn<int>("apps");
        QTest::addColumn<int>("enabled");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("button"); // empty: none
        // The dot depends on how many apps are enabled, not on their share: 8 is still "safe" and
        // 9 is "warning", while 7 of 7 further down stays "safe".
        QTest::newRow("8 of 20") << 20 << 8 << "8 of 20 apps start with Windows"
                                 << "safe"
                                 << "Show all 20";
        QTest::newRow("9 of 20") << 20 << 9 << "9 of 20 apps start with Windows"
                                 << "warning"
                                 << "Show all 20";
        // Seven apps fit in the collapsed list, so there is no button; the eighth brings it up and
        // the label then gives the full count.
        QTest::newRow("7 apps") << 7 << 7 << "7 of 7 apps start with Windows"
                                << "safe"
                                << "";
        QTest::newRow("8 apps") << 8 << 0 << "0 of 8 apps start with Windows"
                                << "safe"
                                << "Show all 8";
    }
    void startupStatusAndShowAll() {
        QFETCH(int, apps);
        QFETCH(int, enabled);
        QFETCH(QString, status);
        QFETCH(QString, dot);
        QFETCH(QString, button);
        QList<StartupApp> list;
        // The first `enabled` apps carry the flag. The others leave the key out, which must count
        // as off for the status to add up.
        for (int i = 0; i < apps; ++i)
            list << startupApp(i < enabled ? R"({"name":"a","enabled":true})" : R"({"name":"a"})");
        QCOMPARE(startupStatus(list).text, status);
        QCOMPARE(roleName(startupStatus(list).color), dot);
        QCOMPARE(showAllButton(apps, kStartupRows, false).value_or(QString()), button);
        // Rows without a button return an empty optional, and dereferencing that is undefined
        // behaviour, so the expanded label is checked only where a button exists.
        if (!button.isEmpty())
            QCOMPARE(*showAllButton(apps, kStartupRows, true), "Show fewer");
        // The label is preferred to the name when both are given; the next check has no label and
        // falls back to the name.
        QCOMPARE(startupToast(startupApp(R"({"name":"Spotify","label":"Spotify Music"})"), false),
                 "Spotify Music won't start with Windows. Your PC will start faster.");
        QCOMPARE(startupToast(startupApp(R"({"name":"Spotify"})"), true),
                 "Spotify will start with Windows again.");
        // The heavy list has a lower limit: seven apps already need the button and six don't. The
        // last argument adds the word "apps" to the label.
        QCOMPARE(showAllButton(7, kHeavyRows, false, true).value_or(QString()), "Show all 7 apps");
        QVERIFY(!showAllButton(6, kHeavyRows, false, true));
    }

    void gauges_data() {
        QTest::addColumn<double>("memory");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("almostFull");
        QTest::newRow("70 %") << 70.0 << "70%"
                              << "safe" << false;
        // The text is rounded but the colour uses the exact value, so 70.4 reads "70%" like the
        // row above and is already "warning". The limits belong to the lower band: exactly 70 is
        // "safe" and exactly 85 is "warning".
        QTest::newRow("70.4 %") << 70.4 << "70%"
                                << "warning" << false;
        QTest::newRow("85 %") << 85.0 << "85%"
                              << "warning" << false;
        // The "almost full" flag flips together with the "danger" colour, just above 85, so the
        // two can't disagree.
        QTest::newRow("85.5 %") << 85.5 << "86%"
                                << "danger" << true;
    }
    void gauges() {
        QFETCH(double, memory);
        QFETCH(QString, text);
        QFETCH(QString, color);
        QFETCH(bool, almostFull);
        QCOMPARE(percentText(memory), text);
        QCOMPARE(roleName(memoryColor(memory)), color);
        QCOMPARE(memoryAlmostFull(memory), almostFull);
        QCOMPARE(fillOf(memory, 100), memory / 100);
        // A full bar of the product's own memory use is 1 GiB.
        QCOMPARE(fillOf(1.5 * 1073741824, 1073741824), 1.0);
        QCOMPARE(fillOf(512.0 * 1048576, 1073741824), 0.5);
        // Fills are clamped to the range 0 to 1 at both ends: 1.5 GiB of 1 GiB gave 1.0 above, and
        // a negative value gives an empty bar.
        QCOMPARE(fillOf(-5, 100), 0.0);
        // A single process shows no count. From more than one, the text brings its own leading
        // spaces because it is appended to a name.
        QCOMPARE(processCount(1), "");
        QCOMPARE(processCount(3), "  ×3");
        // Without a reason the switch only changes the text, and both states are "safe". A reason
        // to be quiet right now replaces the text and turns the dot to "accent".
        QCOMPARE(quietStatus(true, std::nullopt), (ColoredText{"Quiet mode is ready", &ShieldColors::safe}));
        QCOMPARE(quietStatus(false, std::nullopt), (ColoredText{"Quiet mode is off", &ShieldColors::safe}));
        QCOMPARE(quietStatus(true, QString("a game runs")),
                 (ColoredText{"Quiet now: a game runs", &ShieldColors::accent}));
    }

    void driveStatus_data() {
        QTest::addColumn<QList<double>>("used");
        QTest::addColumn<QStringList>("health");
        QTest::addColumn<int>("unmounted");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("tile"); // "" for the brand gradient
        // The status speaks of a full drive only above this value, although usageColor() already
        // gives "warning" for a bar at 80.
        QTest::newRow("80 % is not almost full")
            << QList<double>{80} << QStringList{"Healthy"} << 0 << "Plenty of space on every drive"
            << "safe"
            << "";
        QTest::newRow("90 % is") << QList<double>{90} << QStringList{"Healthy"} << 0 << "C: is almost full"
                                 << "warning"
                                 << "warning";
        // All three problems at once: C: is 95% full, D: and E: are unhealthy and a volume is
        // unmounted. Repair comes first in the text, dot and tile, and each drive concerned is
        // named.
        QTest::newRow("repair before full")
            << QList<double>{95, 40, 50} << QStringList{"Healthy", "Warning", "Unhealthy"} << 1
            << "D:, E: needs repairing"
            << "danger"
            << "danger";
        // The tile is worked out from the mounted drives alone, so an unmounted volume changes the
        // dot and leaves the tile on its gradient.
        QTest::newRow("unmounted volume")
            << QList<double>{40} << QStringList{QString()} << 1 << "A connected drive isn't mounted yet"
            << "warning"
            << "";
        // A full drive comes before an unmounted volume, so the order is repair, full, unmounted,
        // plenty of space.
        QTest::newRow("full before unmounted")
            << QList<double>{40, 92} << QStringList{"Healthy", "Healthy"} << 1 << "D: is almost full"
            << "warning"
            << "warning";
    }
    void driveStatus() {
        QFETCH(QList<double>, used);
        QFETCH(QStringList, health);
        QFETCH(int, unmounted);
        QFETCH(QString, status);
        QFETCH(QString, dot);
        QFETCH(QString, tile);
        QList<DriveInfo> drives;
        // Letters follow the index from C:, which is where the D: and E: in the expected texts
        // come from. The used and health lists must be equally long, since one index reads both.
        for (int i = 0; i < used.size(); ++i)
            drives << drive(QString(QChar('C' + i)) + ":", used[i], health[i]);
        // Default-built volumes are enough, as these rows vary only how many there are.
        QList<UnmountedVolume> volumes(unmounted);
        const ColoredText shown = drivesStatus(drives, volumes);
        QCOMPARE(shown.text, status);
        QCOMPARE(roleName(shown.color), dot);
        const auto tileRole = drivesTile(drives);
        QCOMPARE(tileRole ? roleName(*tileRole) : QString(), tile);
    }

    void driveDetails() {
        // No list at all means the answer is still pending, which is different from an answer that
        // holds drives.
        QCOMPARE(drivesStatus(std::nullopt, {}), (ColoredText{"Reading your drives…", &ShieldColors::muted}));
        // At 92% this drive is also almost full, so it checks the order again, and that a given
        // name replaces the letter.
        DriveInfo named = drive("D:", 92, "Warning");
        named.name = "Backup";
        QCOMPARE(drivesStatus(QList<DriveInfo>{named}, {}).text, "Backup needs repairing");
        // Both limits belong to the upper band: 79 is "brand", 80 to 89 "warning", and from 90 on
        // "danger".
        QCOMPARE(roleName(usageColor(79)), "brand");
        QCOMPARE(roleName(usageColor(80)), "warning");
        QCOMPARE(roleName(usageColor(89)), "warning");
        QCOMPARE(roleName(usageColor(90)), "danger");
        QCOMPARE(healthBadge("Unhealthy").value_or(""), "Needs repair");
        QCOMPARE(healthBadge("Warning").value_or(""), "Worth checking");
        // A healthy drive and one whose health is unknown both go without a badge, so missing data
        // raises no alarm.
        QVERIFY(!healthBadge("Healthy"));
        QVERIFY(!healthBadge(""));
        QCOMPARE(rescanResult(0),
                 "Nothing new turned up. If it's still not showing, it may need to be unplugged "
                 "and plugged back in.");
        QCOMPARE(rescanResult(1), "Found 1 drive to mount below.");
        QCOMPARE(rescanResult(2), "Found 2 drives to mount below.");
        named.free = 83.0 * 1073741824;
        named.total = 931.0 * 1073741824;
        QCOMPARE(driveSpace(named), "83.0 GB free of 931.0 GB");

        // The numbers are chosen to overlap: a and b share partition 1, b and c share disk 3. Only
        // disk and partition together tell the three apart, so comparing just one of them would
        // give a wrong count.
        UnmountedVolume a, b, c;
        a.diskNumber = 2;
        a.partitionNumber = 1;
        b.diskNumber = 3;
        b.partitionNumber = 1;
        c.diskNumber = 3;
        c.partitionNumber = 2;
        QCOMPARE(newVolumes({a}, {a, b, c}), 2);
        // Both lists are compared volume by volume. Subtracting their sizes would give -1 here.
        QCOMPARE(newVolumes({a, b}, {b}), 0); // one that went away is not a new one
        QCOMPARE(newVolumes({}, {a}), 1);
        a.name = "Stick";
        a.bytes = 64.0 * 1073741824;
        QCOMPARE(volumeTitle(a), "Stick · 64.0 GB");
    }

    void powerRowsAndDot_data() {
        QTest::addColumn<QStringList>("guids"); // the first is active unless "none" is given
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("mac");
        QTest::addColumn<bool>("extra");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("warning");
        // The third value stands for an ordinary plan; it only has to differ from the two
        // constants.
        const QString saver = kPowerSaverPlan, high = kHighPerformancePlan, balanced = "381b4222";
        QTest::newRow("no High performance")
            << QStringList{balanced, saver} << true << false << true << "Using Plan 0" << false;
        QTest::newRow("High performance listed")
            << QStringList{balanced, high} << true << false << false << "Using Plan 0" << false;
        // The High performance row is not offered just because it is missing from the list:
        // without support for plans nothing is added.
        QTest::newRow("not supported")
            << QStringList{} << false << false << false << "Power plans aren't available on this PC" << false;
        QTest::newRow("power saver active")
            << QStringList{saver, balanced} << true << false << true << "Using Plan 0" << true;
        // A Mac gets no High performance row either, and its low power mode counts as a saving
        // plan, so the dot warns.
        QTest::newRow("mac low power")
            << QStringList{kLowPowerMode, "automatic"} << true << true << false << "Using Plan 0" << true;
        // The word "none" is a marker for the test and not a plan. It is removed before the plans
        // are built, which leaves one plan listed and none active.
        QTest::newRow("no plan active")
            << QStringList{"none", balanced} << true << false << true << "Using an unknown plan" << false;
    }
    void powerRowsAndDot() {
        QFETCH(QStringList, guids);
        QFETCH(bool, supported);
        QFETCH(bool, mac);
        QFETCH(bool, extra);
        QFETCH(QString, status);
        QFETCH(bool, warning);
        PowerAnswer power;
        power.supported = supported;
        power.mac = mac;
        // The empty check has to come first, because first() must not be called on an empty list.
        const bool noneActive = !guids.isEmpty() && guids.first() == "none";
        if (noneActive)
            guids.removeFirst();
        // Names come from the index and only index 0 can be active, hence "Using Plan 0" in the
        // rows.
        for (int i = 0; i < guids.size(); ++i)
            power.plans.append(
                {guids[i], "Plan " + QString::number(i), i == 0 && !noneActive, std::nullopt, false});
        const QList<PowerPlan> rows = powerRows(power);
        QCOMPARE(rows.size(), guids.size() + (extra ? 1 : 0));
        // The added row comes last, is marked as extra and is not active, so the plans the PC
        // really has keep their places.
        if (extra) {
            QCOMPARE(rows.last().guid, kHighPerformancePlan);
            QCOMPARE(rows.last().name, "High performance");
            QVERIFY(rows.last().extra);
            QVERIFY(!rows.last().active);
        }
        QCOMPARE(powerStatus(power), status);
        QCOMPARE(powerDotWarning(power), warning);
        QCOMPARE(powerStatus(std::nullopt), "Reading your power plan…");
        QCOMPARE(powerTitle(mac), mac ? "Power mode" : "Power plan");
    }

    void powerDescriptions() {
        // Only the opening words are compared, so the rest of a text may change freely. With the
        // first argument false, the second one chooses between the Balanced and the High
        // performance advice.
        QVERIFY(powerDescription(true, true).startsWith("Automatic runs at full speed"));
        QVERIFY(powerDescription(false, true).startsWith("Balanced is best for most laptops."));
        QVERIFY(
            powerDescription(false, false).startsWith("High performance keeps the processor at full speed"));
    }

    void updaterStatusAndBatch_data() {
        QTest::addColumn<int>("plain");
        QTest::addColumn<QStringList>("security");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QStringList>("batch");
        QTest::newRow("none") << 0 << QStringList{} << "All your apps are up to date"
                              << "safe" << QStringList{};
        QTest::newRow("one without a fix") << 1 << QStringList{} << "1 updates available"
                                           << "accent" << QStringList{};
        // Security fixes take over the status: there are three updates in all, but the text counts
        // just the one that fixes a hole.
        QTest::newRow("one fix") << 2 << QStringList{"A.a"} << "1 update fixes security holes"
                                 << "warning" << QStringList{"A.a"};
        // An id starting with "app--" belongs to an app that updates itself. It still counts as a
        // fix, so the status says 3, but the batch leaves it out and keeps the other two in their
        // order.
        QTest::newRow("three fixes, one own updater")
            << 9 << QStringList{"Mozilla.Firefox", "app--Contoso Notes", "7zip.7zip"}
            << "3 updates fix security holes"
            << "warning" << QStringList{"Mozilla.Firefox", "7zip.7zip"};
    }
    void updaterStatusAndBatch() {
        QFETCH(int, plain);
        QFETCH(QStringList, security);
        QFETCH(QString, status);
        QFETCH(QString, dot);
        QFETCH(QStringList, batch);
        UpdateAnswer updates;
        // The security apps go in first and in the row's order, which is the order the expected
        // batch lists.
        for (const QString& id : security)
            updates.apps << app(id, true);
        for (int i = 0; i < plain; ++i)
            updates.apps << app("Plain." + QString::number(i), false);
        const ColoredText shown = updaterStatus(updates);
        QCOMPARE(shown.text, status);
        QCOMPARE(roleName(shown.color), dot);
        QCOMPARE(batchIds(updates), batch);
        // Counts fixes and not batch entries, so the own updater is included: 3 here against 2 in
        // the batch for the last row.
        QCOMPARE(securityFixes(updates), security.size());
        // Both texts contain the number 2, so they are checked only in the row whose batch has two
        // ids.
        if (batch.size() == 2) {
            QCOMPARE(batchLabel(batch.size()), "Update all security fixes (2)");
            QCOMPARE(updatingToast(batch), "Updating 2 apps, one after another.");
        }
    }

    void appRows_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("job"); // "" for none
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("label");
        QTest::newRow("no job") << "VideoLAN.VLC"
                                << "" << int(RowEnd::update) << "Update";
        // Without a job the id decides: the "app--" prefix replaces "Update" with opening the app
        // itself.
        QTest::newRow("own updater") << "app--Contoso Notes"
                                     << "" << int(RowEnd::openToUpdate) << "Open to update";
        QTest::newRow("running") << "VideoLAN.VLC"
                                 << "running" << int(RowEnd::updating) << "";
        // Once there is a job its state comes before the prefix, so an app with its own updater
        // can also show "done" or "Retry".
        QTest::newRow("done") << "app--Contoso Notes"
                              << "done" << int(RowEnd::done) << "";
        QTest::newRow("failed") << "app--Contoso Notes"
                                << "failed" << int(RowEnd::retry) << "Retry";
        // An idle job counts as no job, and the row goes back to its normal button.
        QTest::newRow("idle job") << "VideoLAN.VLC"
                                  << "idle" << int(RowEnd::update) << "Update";
    }
    void appRows() {
        QFETCH(QString, id);
        QFETCH(QString, job);
        QFETCH(int, end);
        QFETCH(QString, label);
        const UpdateApp a = app(id, false);
        const std::optional<UpdateJob> status =
            job.isEmpty() ? std::nullopt : std::optional(UpdateJob{job, {}});
        QCOMPARE(int(rowEnd(a, status)), end);
        QCOMPARE(rowEndLabel(rowEnd(a, status)), label);
        // One app is named and comes with a note about the permission prompt, whereas two or more
        // are only counted, as in updaterStatusAndBatch().
        QCOMPARE(updatingToast({id}), "Updating " + id + ". Windows may ask for permission.");
    }

    void versionLines() {
        UpdateApp a = app("VideoLAN.VLC", false);
        a.version = "3.0.20";
        a.available = "3.0.21";
        QCOMPARE(versionLine(a), "3.0.20 → 3.0.21");
        // An empty source must give the same line as one never set, with no dangling "from" at the
        // end.
        a.source = "";
        QCOMPARE(versionLine(a), "3.0.20 → 3.0.21");
        a.source = "winget";
        QCOMPARE(versionLine(a), "3.0.20 → 3.0.21 · from winget");
    }
};

// No slot creates a widget, so the test needs no GUI application, unlike the page tests.
TALVIX_TEST_GUILESS_MAIN(PerformanceTextsTest)
#include "performance_texts_test.moc"
