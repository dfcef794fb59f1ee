// The status hero's presentation over status fixtures (button precedence, explanation rules,
// pause, remote tools), its layout by width, and the small views and texts of the dashboard.

#include "core/engine/models.h"
#include "core/engine/protection_state.h"
#include "core/now.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/dashboard_tiles.h"
#include "features/dashboard/paragraph.h"
#include "features/dashboard/status_hero.h"
#include "kit/app_theme.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/scenes/shield_guard.h"
#include "kit/shadow.h"
#include "kit/state_shield.h"
#include "kit/talvix_switch.h"
#include "support/test_main.h"

#include <QMenu>
#include <QTest>

using namespace talvix;

namespace {

// Builds status fixtures, turns them into the hero's inputs with idle(), and checks both the
// static functions that choose its texts and buttons and the widget that shows them. Further slots
// cover the pause menu, the layout widths, the time and size texts, the tiles, the facts strip and
// the threats banner. The expected texts hang on this fixed local time, which initTestCase()
// installs as the clock before the first test runs. Table rows start from protectedStatus() and
// change only what they are about, so a change to that baseline shifts many expectations at once.
const QDateTime kNow(QDate(2025, 9, 14), QTime(15, 7), Qt::LocalTime);

EngineStatus protectedStatus() {
    EngineStatus s;
    s.realtimeRunning = true;
    s.shieldRunning = true;
    s.databaseStale = false;
    // Written in UTC, so the reader has to convert it back to local time. The tests expect 3:07 PM
    // in whatever zone the machine uses.
    s.lastUpdate = kNow.toUTC().toString(Qt::ISODate);
    s.realtimePaths = {"a", "b"};
    return s;
}

RemoteTool tool(const QString& name, qint64 pid, QStringList peers) {
    RemoteTool t;
    t.name = name;
    t.pid = pid;
    t.peers = std::move(peers);
    return t;
}

// Inputs as the dashboard gives them when idle: every callback set.
HeroInputs idle(std::optional<EngineStatus> status) {
    HeroInputs in;
    in.status = status;
    // With no status the state is worked out from a null pointer, which the rows below expect to
    // read as protection off, not as checking.
    in.state = ProtectionState::of(status ? &*status : nullptr);
    const auto nothing = [] {};
    in.onScan = nothing;
    in.onStart = nothing;
    in.onFullScan = nothing;
    // The argument is the number of minutes; an empty one means until the user resumes.
    in.onPause = [](std::optional<int>) {};
    in.onResume = nothing;
    in.onEndRemote = nothing;
    // The fix callback is given only for a status that is neither protected nor paused. The threat
    // rows below clear it again by hand, and the hero then offers a full scan in its place.
    if (status && ProtectionState::of(&*status) != ProtectionState::protected_ && !status->paused)
        in.onFix = nothing;
    return in;
}

} // namespace

// Lets a test table hold HeroInputs as a column type. The macro has to stand at global scope,
// outside the unnamed namespace above.
Q_DECLARE_METATYPE(HeroInputs)

class DashboardHeroTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. Without the fixed clock, a text such as "today 3:07 PM" would be
    // right on one date only.
    void initTestCase() {
        setNowForTests([] { return kNow; });
    }
    // Takes the fixed clock out again by handing in an empty function.
    void cleanupTestCase() { setNowForTests({}); }

    void presentation_data() {
        QTest::addColumn<HeroInputs>("in");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("primaryActive");
        // The enum is stored as an int, so it needs no metatype or text conversion of its own to
        // be a column and to be compared.
        QTest::addColumn<int>("secondary");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("detail");

        const int none = int(StatusHero::Secondary::none);
        const int fix = int(StatusHero::Secondary::fix);
        const int full = int(StatusHero::Secondary::fullScan);

        {
            HeroInputs in = idle(std::nullopt);
            // Set by hand, because idle() without a status gives the off state. The start callback
            // is removed as well, which leaves "Start protection" visible but inactive.
            in.state = ProtectionState::checking;
            in.message = QStringLiteral("Starting protection...");
            in.onStart = {};
            QTest::newRow("booting") << in << "Start protection" << false << none << false << "Checking"
                                     << "Starting protection"
                                     << "Starting protection...";
        }
        {
            HeroInputs in = idle(std::nullopt);
            // The message takes the place of the default detail text; the next row has no message
            // and gets that default.
            in.message = QStringLiteral("Talvix's engine isn't running.");
            QTest::newRow("status failed")
                << in << "Start protection" << true << none << false << "Protection off"
                << "Protection is off"
                << "Talvix's engine isn't running.";
        }
        {
            HeroInputs in = idle(std::nullopt);
            QTest::newRow("no status, no message")
                << in << "Start protection" << true << none << false << "Protection off"
                << "Protection is off"
                << "Start the Talvix engine to turn protection on.";
        }
        {
            HeroInputs in = idle(protectedStatus());
            QTest::newRow("protected")
                << in << "Run Smart Scan" << true << full << true << "Protected"
                << "You are protected"
                << "Real-time protection and the ransomware shield are on, and the virus "
                   "database is current.";
        }
        {
            HeroInputs in = idle(protectedStatus());
            // Being busy turns off the primary button but keeps its label. The pause button goes
            // because its callback is cleared, not because of busy: the row "fixing the database"
            // is busy too and still shows it.
            in.busy = true;
            in.onPause = {};
            QTest::newRow("protected, busy")
                << in << "Run Smart Scan" << false << full << false << "Protected"
                << "You are protected"
                << "Real-time protection and the ransomware shield are on, and the "
                   "virus database is current.";
        }
        {
            EngineStatus s = protectedStatus();
            // Paused outranks the two open threats in the badge, headline and detail. The pause
            // button is hidden although its callback is set, since the primary button now resumes.
            s.paused = true;
            s.threatsOpen = 2;
            // Fifteen minutes after the fixed time, so the detail ends in 3:22 PM. The next row
            // leaves the end unset and gets the "until you resume them" wording.
            s.pausedUntil = QDateTime(kNow.date(), QTime(15, 22), Qt::LocalTime);
            HeroInputs in = idle(s);
            in.onFix = {};
            QTest::newRow("paused with threats, until a time")
                << in << "Resume protection" << true << full << false << "Paused"
                << "Protection is paused"
                << "Real-time protection, the ransomware shield, USB scanning and web blocking are off. They "
                   "come "
                   "back on automatically at 3:22 PM.";
        }
        {
            EngineStatus s = protectedStatus();
            s.paused = true;
            HeroInputs in = idle(s);
            QTest::newRow("paused until resumed")
                << in << "Resume protection" << true << full << false << "Paused"
                << "Protection is paused"
                << "Real-time protection, the ransomware shield, USB scanning and web blocking are off. They "
                   "stay "
                   "off until you resume them.";
        }
        {
            EngineStatus s = protectedStatus();
            s.paused = true;
            s.threatsOpen = 1;
            s.lastAttack = kNow;
            HeroInputs in = idle(s);
            // A restorable attack takes the primary button even from "Resume protection", while
            // the texts go on describing the pause.
            in.onRestore = [] {};
            QTest::newRow("paused, restorable attack")
                << in << "Restore my files" << true << full << false << "Paused"
                << "Protection is paused"
                << "Real-time protection, the ransomware shield, USB scanning and web blocking are off. They "
                   "stay "
                   "off until you resume them.";
        }
        {
            EngineStatus s = protectedStatus();
            s.threatsOpen = 3;
            // The first tool has no peers and so isn't in a session; the second has one, and it is
            // the one the detail names. Ending that session comes before restoring files, although
            // the restore callback is set, and the detail speaks of the session before the three
            // threats.
            s.remoteTools = {tool("AnyDesk", 10, {}), tool("TeamViewer", 11, {"1.2.3.4"})};
            HeroInputs in = idle(s);
            in.onFix = {};
            in.onRestore = [] {};
            QTest::newRow("remote session before restore")
                << in << "End remote session" << true << full << true << "Threat found"
                << "Threats need your action"
                << "TeamViewer is letting someone control this PC right now. If a caller asked you to "
                   "install it, it "
                   "is a scam: end the session.";
        }
        {
            EngineStatus s = protectedStatus();
            // One alert is enough for the threat state, with no open threat counted. The detail
            // then points to the alert instead of giving a number of threats.
            s.shieldAlerts = {QJsonObject{{"id", "a"}}};
            HeroInputs in = idle(s);
            in.onFix = {};
            QTest::newRow("shield alert")
                << in << "Run Smart Scan" << true << full << true << "Threat found"
                << "Threats need your action"
                << "Talvix's ransomware shield noticed something. See what happened and "
                   "what to do below.";
        }
        {
            EngineStatus s = protectedStatus();
            // One threat "needs" a decision and four "need" it; this row and the next pin down
            // both forms.
            s.threatsOpen = 1;
            HeroInputs in = idle(s);
            in.onFix = {};
            QTest::newRow("one threat")
                << in << "Run Smart Scan" << true << full << true << "Threat found"
                << "Threats need your action"
                << "Talvix found 1 threat that needs your decision. Open Threats to see "
                   "each one and fix them.";
        }
        {
            EngineStatus s = protectedStatus();
            s.threatsOpen = 4;
            HeroInputs in = idle(s);
            in.onFix = {};
            QTest::newRow("four threats")
                << in << "Run Smart Scan" << true << full << true << "Threat found"
                << "Threats need your action"
                << "Talvix found 4 threats that need your decision. Open Threats to see "
                   "each one and fix them.";
        }
        {
            EngineStatus s = protectedStatus();
            ScanRecord scan;
            Threat t;
            t.path = "x";
            // The threat comes only from the last scan's list, and threatsOpen isn't set. That
            // alone still puts the hero in the threat state, with its own detail text.
            scan.threats = {t};
            s.lastScan = scan;
            HeroInputs in = idle(s);
            in.onFix = {};
            QTest::newRow("scan threats not in quarantine")
                << in << "Run Smart Scan" << true << full << true << "Threat found"
                << "Threats need your action"
                << "The last scan found threats that are not in quarantine yet.";
        }
        {
            EngineStatus s = protectedStatus();
            // The reasons are joined into one detail, real-time protection before the database.
            // Since idle() leaves the fix callback in place here, the second button is "Fix
            // issues" and not the full scan.
            s.realtimeRunning = false;
            s.databaseStale = true;
            HeroInputs in = idle(s);
            QTest::newRow("attention, two reasons")
                << in << "Run Smart Scan" << true << fix << true << "Needs attention"
                << "Your device needs attention"
                << "Real-time protection is off. The virus database is out of date.";
        }
        {
            EngineStatus s = protectedStatus();
            s.shieldRunning = false;
            HeroInputs in = idle(s);
            in.busy = true;
            // While fixing, the detail tells what is being done instead of what is wrong. Here the
            // shield is off, so it speaks of turning protection back on; the next row has only a
            // stale database and gets the download text.
            in.fixing = true;
            in.onPause = {};
            QTest::newRow("fixing") << in << "Run Smart Scan" << false << fix << false << "Needs attention"
                                    << "Your device needs attention"
                                    << "Fixing: turning protection back on…";
        }
        {
            EngineStatus s = protectedStatus();
            s.databaseStale = true;
            HeroInputs in = idle(s);
            in.busy = true;
            in.fixing = true;
            QTest::newRow("fixing the database")
                << in << "Run Smart Scan" << false << fix << true << "Needs attention"
                << "Your device needs attention"
                << "Fixing: getting the newest virus database. This can take a minute.";
        }
        {
            EngineStatus s = protectedStatus();
            // Both protections have to be off for "Protection off". With just one of them off, as
            // in the two-reasons and fixing rows, the state is "Needs attention".
            s.realtimeRunning = false;
            s.shieldRunning = false;
            HeroInputs in = idle(s);
            QTest::newRow("off") << in << "Run Smart Scan" << true << fix << true << "Protection off"
                                 << "Protection is off"
                                 << "Real-time protection and the ransomware shield are both switched off.";
        }
    }
    void presentation() {
        QFETCH(HeroInputs, in);
        QFETCH(QString, primary);
        QFETCH(bool, primaryActive);
        QFETCH(int, secondary);
        QFETCH(bool, pause);
        QFETCH(QString, badge);
        QFETCH(QString, headline);
        QFETCH(QString, detail);

        // The static functions are checked first, without a widget, so a failure here means the
        // choice is wrong and not the way it is shown.
        QCOMPARE(StatusHero::primary(in).label, primary);
        QCOMPARE(int(StatusHero::secondary(in)), secondary);
        QCOMPARE(StatusHero::showsPause(in), pause);
        QCOMPARE(StatusHero::badge(in), badge);
        QCOMPARE(StatusHero::headline(in), headline);
        QCOMPARE(StatusHero::detail(in), detail);

        // The view shows the same.
        StatusHero hero(in);
        hero.resize(1000, 400);
        hero.show();
        QCOMPARE(hero.primaryButton()->label(), primary);
        QCOMPARE(hero.primaryButton()->active(), primaryActive);
        // isVisibleTo() asks whether the button would show inside the hero, so the result doesn't
        // depend on the window system having mapped the window yet.
        QCOMPARE(hero.pauseButton()->isVisibleTo(&hero), pause);
        QCOMPARE(hero.fixButton()->isVisibleTo(&hero), secondary == int(StatusHero::Secondary::fix));
        QCOMPARE(hero.fullScanButton()->isVisibleTo(&hero),
                 secondary == int(StatusHero::Secondary::fullScan));
        // A busy hero keeps the full scan button in place and only disables it. A hidden button's
        // state isn't checked.
        if (secondary == int(StatusHero::Secondary::fullScan))
            QCOMPARE(hero.fullScanButton()->isEnabled(), !in.busy);
        // During a fix the button stays, but changes its label and shows itself as busy.
        if (secondary == int(StatusHero::Secondary::fix)) {
            QCOMPARE(hero.fixButton()->label(), in.fixing ? QString("Fixing…") : QString("Fix issues"));
            QCOMPARE(hero.fixButton()->busy(), in.fixing);
        }
        // The view puts the badge in capitals, while StatusHero::badge() returns it in normal
        // case.
        QCOMPARE(hero.badgeShown(), badge.toUpper());
        QCOMPARE(hero.headlineView()->text(), headline);
        QCOMPARE(hero.detailView()->text(), detail);
        // Without a status there is nothing to check off, so the row of chips is hidden, as in the
        // first three rows of the table.
        QCOMPARE(hero.checksRow()->isVisibleTo(&hero), in.status.has_value());
    }

    void checksFollowTheStatus() {
        EngineStatus s = protectedStatus();
        StatusHero hero(idle(s));
        QList<bool> oks;
        // The chips come in the order real-time protection, shield, database. The later
        // expectation of true, false, false rests on that order.
        for (CheckChip* chip : hero.checks())
            oks << chip->ok();
        // The extra parentheses are needed because the macro would otherwise split the list at its
        // commas.
        QCOMPARE(oks, (QList<bool>{true, true, true}));
        QCOMPARE(hero.databaseLine(), QString("Database updated today 3:07 PM"));
        s.shieldRunning = false;
        s.databaseStale = true;
        // The same hero gets new inputs, and the chips are asked for again afterwards instead of
        // being kept from before the update.
        hero.setInputs(idle(s));
        oks.clear();
        for (CheckChip* chip : hero.checks())
            oks << chip->ok();
        QCOMPARE(oks, (QList<bool>{true, false, false}));
    }

    void pauseMenuPassesMinutes() {
        QList<std::optional<int>> chosen;
        // The lambda writes to `chosen` by reference, so that list must be declared before the
        // button and outlive it.
        PauseButton button([&](std::optional<int> minutes) { chosen << minutes; });
        QStringList texts;
        for (QAction* action : button.menu()->actions()) {
            texts << action->text();
            // Triggering the action runs its callback without opening the menu, which would
            // otherwise wait for the user.
            action->trigger();
        }
        QCOMPARE(texts, (QStringList{"For 15 minutes", "For 1 hour", "Until I resume it"}));
        QCOMPARE(chosen, (QList<std::optional<int>>{15, 60, std::nullopt}));
        QCOMPARE(button.toolTip(), QString("Pause protection"));
    }

    void layoutByWidth_data() {
        QTest::addColumn<int>("inner");
        QTest::addColumn<bool>("wide");
        // The two rows sit on either side of the limit: the wide layout starts at exactly 640.
        QTest::newRow("639") << 639 << false;
        QTest::newRow("640") << 640 << true;
    }
    void layoutByWidth() {
        QFETCH(int, inner);
        QFETCH(bool, wide);
        EngineStatus s = protectedStatus();
        StatusHero hero(idle(s));
        // The hero measures the width inside its margins. These add 48, so the widgets are 687 and
        // 688 wide for inner widths of 639 and 640.
        const QMargins pad(8, 8, 40, 8);
        hero.resize(inner + pad.left() + pad.right(), 500);
        hero.show();
        // Lets pending layout and resize events run, so that the sizes read below are the final
        // ones.
        QCoreApplication::processEvents();
        QCOMPARE(hero.wide(), wide);
        QCOMPARE(hero.scene()->sceneSize(), wide ? 210.0 : 160.0);
        // The inner radius follows the scene size: 0.44 of 210 is 92.4, and of 160 it is 70.4.
        QCOMPARE(hero.scene()->innerRadius(), 0.44 * (wide ? 210 : 160));
        QVERIFY(hero.scene()->sides() == (wide ? GuardSides::around : GuardSides::both));
        QCOMPARE(hero.stateShield()->shieldSize(), wide ? 210.0 : 160.0);
        // The picture the scene repaints over lies under the shield, beside the text or above
        // it, never under it: the text changes and the picture would not.
        auto* stage = qobject_cast<BackLayer*>(hero.scene()->stage());
        // Fails the test here if the stage isn't a BackLayer or has no picture, before the lines
        // below use the pointers.
        QVERIFY(stage && stage->underPicture());
        QWidget* under = stage->underPicture();
        // The picture may appear only after more events, so this keeps polling for a while instead
        // of checking once.
        QTRY_VERIFY(under->isVisible());
        // The picture, shield and text have different parents; mapping all three into the hero's
        // coordinates makes their rectangles comparable.
        const QRect picture(under->mapTo(&hero, QPoint()), under->size());
        const QRect shield(hero.stateShield()->mapTo(&hero, QPoint()), hero.stateShield()->size());
        // Takes the parent of the first Paragraph found as the text column. Putting another
        // Paragraph ahead of it in the hero would make this measure the wrong widget.
        QWidget* column = hero.findChild<Paragraph*>()->parentWidget();
        const QRect text(column->mapTo(&hero, QPoint()), column->size());
        QVERIFY(!picture.intersects(text));
        // A picture of zero size would pass the check above without proving anything, so it must
        // also have an area and lie wholly within the shield.
        QVERIFY(!picture.isEmpty() && shield.contains(picture));
        // The scene moves only while protected and not paused.
        QVERIFY(hero.scene()->active());
        s.paused = true;
        // The status is still fully protected apart from the pause, so the pause alone has to stop
        // the scene.
        hero.setInputs(idle(s));
        QVERIFY(!hero.scene()->active());
    }

    void shortTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The text is in UTC, yet both the day and the hour shown are local.
        QTest::newRow("today") << kNow.toUTC().toString(Qt::ISODate) << "today 3:07 PM";
        QTest::newRow("another day")
            << QDateTime(QDate(2025, 9, 9), QTime(9, 5), Qt::LocalTime).toString(Qt::ISODate)
            << "9/9 9:05 AM";
        // 1 December reads "1/12", so the day comes before the month; the 9/9 of the row above
        // couldn't tell. Hours run on a 12-hour clock.
        QTest::newRow("another month")
            << QDateTime(QDate(2025, 12, 1), QTime(23, 0), Qt::LocalTime).toString(Qt::ISODate)
            << "1/12 11:00 PM";
        // Text that can't be read as a time is shown unchanged, not dropped.
        QTest::newRow("not a time") << "soon"
                                    << "soon";
    }
    void shortTimes() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(shortTime(text), shown);
    }

    void numbers() {
        QCOMPARE(DashboardPage::fmt(1234567), QString("1,234,567"));
        QCOMPARE(DashboardPage::fmt(999), QString("999"));
        QCOMPARE(DashboardPage::fmt(1000), QString("1,000"));
        QCOMPARE(DashboardPage::fmt(0), QString("0"));
        // The unit is chosen from the bytes before rounding. 1048575 is one byte short of a
        // megabyte, so it stays in KB and rounds up to 1024. The next line does the same one byte
        // below a gigabyte, and the exact gigabyte switches the unit and gains a decimal.
        QCOMPARE(DashboardPage::sizeText(1048575), QString("1024 KB"));
        QCOMPARE(DashboardPage::sizeText(1073741823), QString("1024 MB"));
        QCOMPARE(DashboardPage::sizeText(1073741824), QString("1.0 GB"));
        // Sixty minutes are worded as "1 hour", and an empty value gives the sentence without a
        // duration.
        QCOMPARE(DashboardPage::pauseMessage(15), QString("Protection is paused for 15 minutes."));
        QCOMPARE(DashboardPage::pauseMessage(60), QString("Protection is paused for 1 hour."));
        QCOMPARE(DashboardPage::pauseMessage(std::nullopt),
                 QString("Protection is paused until you resume it."));
    }

    void tileColourAndLines() {
        TileData data;
        data.title = "T";
        data.subtitle = QString("A status line that goes on and on ").repeated(8);
        // A switch that is off colours the tile as a warning even with `warn` false. Without a
        // value, `warn` alone decides, as the next two checks show.
        data.value = false;
        data.warn = false;
        QCOMPARE(data.color(), shield().warning);
        data.value = std::nullopt;
        QCOMPARE(data.color(), shield().safe);
        data.warn = true;
        QCOMPARE(data.color(), shield().warning);

        FeatureTile tile(data);
        tile.resize(300, 200);
        tile.show();
        QCoreApplication::processEvents();
        // The repeated subtitle is far too long for a tile 300 wide, so it must be cut to two
        // lines with an ellipsis (0x2026) at the end.
        const QStringList lines = tile.subtitleView()->shownLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // The content keeps its fixed height however long the subtitle is.
        QCOMPARE(tile.panel()->child()->height(), FeatureTile::kContentHeight);
        QVERIFY(!tile.toggle()->isVisibleTo(&tile)); // no switch without a value
    }

    void gridColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The limits are 1400, 860 and 560, each tested at the limit and one below it.
        QTest::newRow("1400") << 1400 << 4;
        QTest::newRow("1399") << 1399 << 3;
        QTest::newRow("860") << 860 << 3;
        QTest::newRow("859") << 859 << 2;
        QTest::newRow("560") << 560 << 2;
        QTest::newRow("559") << 559 << 1;
    }
    void gridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        // Twelve tiles divide evenly by four, three and two, so no tile is left alone and the
        // width by itself decides the columns.
        QCOMPARE(TileGrid::columnsFor(width, 12), columns);
    }
    void gridAvoidsALoneTile() {
        // The width allows four columns, but 13 % 4 is 1, so there is one column fewer. It goes
        // down a single step: 13 % 3 is 1 as well, and the answer stays at three.
        QCOMPARE(TileGrid::columnsFor(1400, 13), 3);
        QCOMPARE(TileGrid::columnsFor(900, 13), 2); // 13 % 3 == 1: two columns
        // 10 % 3 is 1, so the three columns that fit at 900 become two, which ten tiles fill
        // evenly.
        QCOMPARE(TileGrid::columnsFor(900, 10), 2);
    }

    void facts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The strip counts the width inside it, 16 less than its own. So it has two columns at 735
        // and four at 736.
        QTest::newRow("719 inside") << 719 + 16 << 2;
        QTest::newRow("720 inside") << 720 + 16 << 4;
    }
    void facts() {
        QFETCH(int, width);
        QFETCH(int, columns);
        EngineStatus s = protectedStatus();
        ScanRecord scan;
        scan.filesScanned = 1200;
        scan.threatsFound = 0;
        scan.startedAt = kNow.toString(Qt::ISODate);
        s.lastScan = scan;
        s.quarantineCount = 3;
        FactsStrip strip(s);
        strip.resize(width, 200);
        strip.show();
        QCoreApplication::processEvents();
        QCOMPARE(strip.columns(), columns);
        const QList<Fact>& f = strip.facts();
        QCOMPARE(f[0].value, QString("today 3:07 PM"));
        // The file count is shown without a thousands separator, unlike DashboardPage::fmt(), and
        // zero threats read as "clean".
        QCOMPARE(f[0].detail, std::optional<QString>("1200 files, clean"));
        QCOMPARE(f[1].detail, std::optional<QString>("Up to date"));
        QCOMPARE(f[2].value, QString("3 items"));
        // One of a kind reads in the singular.
        s.quarantineCount = 1;
        scan.filesScanned = 1;
        scan.threatsFound = 1;
        // The status holds its own copy of the scan, so the changed record has to be assigned
        // again.
        s.lastScan = scan;
        // The list is copied out because the strip is a temporary that is gone after this line; a
        // reference into it could dangle.
        const QList<Fact> one = FactsStrip(s).facts();
        QCOMPARE(one[0].detail, std::optional<QString>("1 file, 1 threat"));
        QCOMPARE(one[2].value, QString("1 item"));
        QCOMPARE(f[3].value, QString("Not scheduled"));
        const QRect first = strip.cells()[0]->geometry();
        const QRect third = strip.cells()[2]->geometry();
        // The third cell drops to a second row only with two columns; with four, all the cells
        // share one row.
        QCOMPARE(third.top() > first.top(), columns == 2);
    }

    void bannerTexts() {
        int reviews = 0;
        ThreatsBanner banner(1, [&] { ++reviews; });
        QCOMPARE(banner.headlineShown(), QString("1 threat needs your decision"));
        // The same banner is updated in place, and both noun and verb change: "1 threat needs", "3
        // threats need".
        banner.setCount(3);
        QCOMPARE(banner.headlineShown(), QString("3 threats need your decision"));
        // The callback has to run exactly once per click, and not when the count changes.
        banner.reviewButton()->click();
        QCOMPARE(reviews, 1);
    }
};

// These tests create and show widgets, which need a full application object, so this isn't the
// guiless main that the answers test uses.
TALVIX_TEST_MAIN(DashboardHeroTest)
#include "dashboard_hero_test.moc"
