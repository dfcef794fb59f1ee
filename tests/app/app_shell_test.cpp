// The shell against the demo engine: which page each index shows, what the frame shows of the
// status and the scan, page changes, the mascot's rule, and a page that fails to build.

#include "app/app_shell.h"
#include "app/page_switcher.h"
#include "app/sidebar.h"
#include "app/stand_in_page.h"
#include "core/activity.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "core/engine/status_controller.h"
#include "core/theme/theme_controller.h"
#include "features/account/account_page.h"
#include "features/account/account_service.h"
#include "features/settings/settings_page.h"
#include "kit/app_theme.h"
#include "kit/command_header.h"
#include "kit/could_not_show.h"
#include "kit/pattern_background.h"
#include "kit/scenes/mongoose_patrol.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

using namespace talvix;
using namespace talvix::test;

namespace {

// A page that remembers it was made, to tell a kept page from a new one.
class MarkedPage : public QWidget {
public:
    // There is no Q_OBJECT, so qobject_cast cannot pick this class out; the tests use static_cast,
    // and only where their own factory made the page.
    explicit MarkedPage(int index) : index(index) {}
    int index;
};

// A popup menu is a top-level window, not found among the shell's children. Null while none is
// visible, which lets a caller poll for it.
QMenu* openMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Opened anew on each call, so it shows what was logged up to now. A missing log reads as empty
// text, and a test looking for an entry then fails plainly.
QString errorLog() {
    QFile file(qEnvironmentVariable("TALVIX_HOME") + "/app-errors.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// One object serves all test functions, so init and cleanup run around each of them, and around
// each data row, to give every run its own engine, controllers and shell.
class AppShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoEngineProcess> m_engine;
    ThemeController* m_theme = nullptr;
    AccountService* m_account = nullptr;
    std::unique_ptr<AppShell> m_shell;

    // The shell belongs to m_shell; the returned pointer is good until cleanup or the next call.
    // The start page variable and the page factory have to be set before this call, as the first
    // page is already there when it returns.
    AppShell* makeShell() {
        EngineClient::TestOptions options;
        options.port = m_engine->port();
        m_shell = std::make_unique<AppShell>(*m_theme, *m_account, EngineClient::forTests(options));
        m_shell->status().setIntervalsForTests(100, 5000);
        m_shell->resize(1240, 800);
        m_shell->show();
        return m_shell.get();
    }

private slots:
    void init() {
        m_engine = std::make_unique<DemoEngineProcess>(0, 5);
        QVERIFY2(m_engine->started(), qPrintable(m_engine->error()));
        m_theme = ThemeController::loadNow(this);
        m_account = awaitTask(AccountService::load(this));
        // The variable and the page factory are process-wide, so a value left by an earlier test
        // or data row would choose this one's first page.
        qunsetenv("TALVIX_START_PAGE");
        AppShell::setPageFactoryForTests({});
    }
    void cleanup() {
        // The shell goes first because it was given references to the theme and the account, and
        // the engine its client connects to goes last. The two controllers are deleted by hand
        // because the test object outlives each run.
        m_shell.reset();
        AppShell::setPageFactoryForTests({});
        qunsetenv("TALVIX_START_PAGE");
        delete m_theme;
        delete m_account;
        m_engine.reset();
    }

    void startPage_data() {
        QTest::addColumn<QByteArray>("value"); // null: the variable is not set
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("selectedItem"); // -1: none
        QTest::addColumn<bool>("profileSelected");
        QTest::addColumn<double>("highlight");
        QTest::newRow("missing") << QByteArray() << 0 << "Protection" << 0 << false << 1.0;
        QTest::newRow("quarantine") << QByteArray("8") << 8 << "Quarantine" << 8 << false << 1.0;
        QTest::newRow("settings") << QByteArray("10") << 10 << "Settings" << 10 << false << 1.0;
        QTest::newRow("account") << QByteArray("99") << 99 << "Account" << -1 << true << 0.0;
        QTest::newRow("unlisted") << QByteArray("50") << 50 << "" << -1 << false << 0.0;
        QTest::newRow("42") << QByteArray("42") << 42 << "" << -1 << false << 0.0;
        // -1 is a number, so it is kept as the page index and treated as unlisted; text that is no
        // number falls back to page 0 instead.
        QTest::newRow("negative") << QByteArray("-1") << -1 << "" << -1 << false << 0.0;
        QTest::newRow("not a number") << QByteArray("abc") << 0 << "Protection" << 0 << false << 1.0;
        QTest::newRow("empty") << QByteArray("") << 0 << "Protection" << 0 << false << 1.0;
    }
    void startPage() {
        QFETCH(QByteArray, value);
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(int, selectedItem);
        QFETCH(bool, profileSelected);
        QFETCH(double, highlight);
        // A null array leaves the variable unset, while an empty one is not null and sets it to
        // nothing. Both rows expect page 0.
        if (!value.isNull())
            qputenv("TALVIX_START_PAGE", value);
        AppShell* shell = makeShell();
        QCOMPARE(shell->page(), page);
        QCOMPARE(shell->header()->title(), title);
        // The subtitle has to be empty exactly when the title is, so an unlisted page has neither.
        QCOMPARE(shell->header()->subtitle().isEmpty(), title.isEmpty());
        // The sidebar items are 0 to 10. With selectedItem at -1 no index matches, so every item
        // must be unselected.
        for (int i = 0; i < 11; ++i)
            QCOMPARE(shell->sidebar()->item(i)->selected(), i == selectedItem);
        QCOMPARE(shell->sidebar()->profileCard()->selected(), profileSelected);
        QCOMPARE(shell->sidebar()->highlightOpacity(), highlight);
        // An unlisted index shows the settings page; built pages (dashboard, quarantine) are
        // their own tests' concern.
        if (page != 99 && !title.isEmpty() && page != 10)
            return;
        // What gets here is 99, 10 and the untitled indexes 50, 42 and -1; all but 99 must show
        // the settings page.
        if (page == 99) {
            QVERIFY(qobject_cast<AccountPage*>(shell->pageView()));
        } else {
            QVERIFY(qobject_cast<SettingsPage*>(shell->pageView()));
        }
    }

    // Built inside the window, which is sized already, the shell's first paint shows the
    // backdrop composed while the rest was built: the picture that paint would have composed.
    void theFirstPaintShowsTheBackdropComposedAhead() {
        if (QThread::idealThreadCount() < 2)
            QSKIP("nothing is composed ahead on one core");
        QWidget window;
        window.resize(1240, 800);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        EngineClient::TestOptions options;
        options.port = m_engine->port();
        auto* shell = new AppShell(*m_theme, *m_account, EngineClient::forTests(options), &window);
        layout->addWidget(shell);
        window.show();
        // Delivers just the pending layout request, so the backdrop gets the window's 1240 x 800
        // before the grab, without a full turn of the event loop.
        QCoreApplication::sendPostedEvents(&window, QEvent::LayoutRequest);
        QCOMPARE(shell->backdrop()->size(), QSize(1240, 800));
        // Grabbing renders the widget, so the count read next covers this paint; it must be 1, or
        // the picture composed ahead was not the one used.
        const QImage shown = shell->backdrop()->grab().toImage();
        QCOMPARE(shell->backdrop()->aheadShown(), 1);
        // A separate background of the same brand and size composes its own picture when grabbed.
        // Comparing the images shows that composing ahead changes no pixel.
        PatternBackground plain(shield().brand);
        plain.resize(1240, 800);
        QCOMPARE(shown, plain.grab().toImage());
    }

    void pagesAreKeptUntilTheIndexChanges() {
        // Set before the shell is made, since page 0 has to come from this factory too for the
        // cast below to hold.
        AppShell::setPageFactoryForTests([](int index, AppShell&) { return new MarkedPage(index); });
        AppShell* shell = makeShell();
        // Waits for the first status, so that what follows tests a later read and not the first
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->status().status().has_value(), 10000);
        QWidget* first = shell->pageView();
        QCOMPARE(static_cast<MarkedPage*>(first)->index, 0);
        // Status reads rebuild the frame only.
        QVERIFY(m_engine->advance(60)); // the status moves on
        // A fixed wait, because the check is that something does not happen: there is no signal to
        // wait for when a page is rightly left alone.
        QTest::qWait(400);
        QCOMPARE(shell->pageView(), first);
        // Choosing the index already shown must not build the page again.
        shell->select(0);
        QCOMPARE(shell->pageView(), first);

        // A QPointer turns null when its widget is destroyed. No event loop runs between select
        // and the check, so a deletion merely put off with deleteLater would fail here.
        QPointer<QWidget> gone(first);
        shell->select(3);
        QVERIFY(!gone); // the outgoing page goes at once
        QCOMPARE(static_cast<MarkedPage*>(shell->pageView())->index, 3);
        QCOMPARE(shell->header()->title(), QString("Privacy"));
        QVERIFY(shell->sidebar()->item(3)->selected());
        QVERIFY(!shell->sidebar()->item(0)->selected());
        // The target is compared, not the present position, so the check does not depend on how
        // far an animation has got. Item 3 starts three pitches down.
        QCOMPARE(shell->sidebar()->highlightTargetTop(), 3.0 * Sidebar::kPitch);

        shell->select(99);
        QCOMPARE(shell->header()->title(), QString("Account"));
        QCOMPARE(shell->header()->subtitle(), AppShell::accountHint());
        QVERIFY(shell->sidebar()->profileCard()->selected());
        // The profile card is not one of the items, so the highlight has nowhere to go and heads
        // for opacity 0.
        QCOMPARE(shell->sidebar()->highlightTargetOpacity(), 0.0);
    }

    void hooksMoveBetweenPages() {
        AppShell* shell = makeShell();
        // Opens page 5 and stores which part of it to focus; the steps below show which ways of
        // changing page keep that value and which drop it.
        shell->hooks().openCleanup("uninstall");
        QCOMPARE(shell->page(), 5);
        QCOMPARE(shell->cleanupFocus(), std::optional<QString>("uninstall"));
        shell->hooks().onNavigate(6); // the dashboard's navigation keeps the focus
        QCOMPARE(shell->page(), 6);
        QCOMPARE(shell->cleanupFocus(), std::optional<QString>("uninstall"));
        shell->select(5); // the sidebar clears it
        QCOMPARE(shell->page(), 5);
        QCOMPARE(shell->cleanupFocus(), std::nullopt);
        shell->hooks().onOpenInternet();
        QCOMPARE(shell->page(), 2);
    }

    // The scan page opens at once; the spinner and the busy line follow the scan.
    void scanFromTheDashboard() {
        AppShell* shell = makeShell();
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->status().status().has_value(), 10000);
        QSignalSpy started(&shell->scan(), &ScanController::changed);
        shell->hooks().onScan("quick");
        QCOMPARE(shell->page(), 1);
        // No events are handled between onScan and this check, so the page change cannot have
        // waited for the engine's answer.
        QVERIFY(!shell->scan().running()); // the engine has not answered yet
        QTRY_VERIFY(shell->scan().running());
        QVERIFY(shell->sidebar()->item(1)->spinning());
        QVERIFY(shell->header()->busy());
        for (int i = 0; i < 11; ++i)
            QCOMPARE(shell->sidebar()->item(i)->spinning(), i == 1);
        // Moves the demo engine's time on, so the scan ends without the test sitting through it.
        QVERIFY(m_engine->advance(3600));
        QTRY_VERIFY_WITH_TIMEOUT(!shell->scan().running(), 5000);
        QVERIFY(!shell->sidebar()->item(1)->spinning());
        QVERIFY(!shell->header()->busy());
    }

    // A scan the engine starts by itself is followed, and what it finds shows as a badge.
    void adoptsTheEnginesScanAndShowsTheBadge() {
        AppShell* shell = makeShell();
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->status().status().has_value(), 10000);
        QCOMPARE(shell->sidebar()->item(7)->badge(), 0);
        // 305 in all: five minutes and a margin of five seconds, to be past the scheduled start
        // and not right on it.
        QVERIFY(m_engine->advance(5 * 60 + 5)); // the scheduled smart scan begins
        QTRY_VERIFY_WITH_TIMEOUT(shell->scan().running(), 5000);
        QVERIFY(shell->sidebar()->item(1)->spinning());
        QVERIFY(m_engine->advance(3600));
        QTRY_VERIFY_WITH_TIMEOUT(!shell->scan().running(), 5000);
        // The end of the scan and the new threat count reach the shell separately, so the count
        // gets its own wait. The status was seen to hold a value above, which the dereference
        // needs.
        QTRY_VERIFY_WITH_TIMEOUT(shell->status().status()->threatsOpen > 0, 5000);
        // Compared with the status and not with a fixed number, so the test does not depend on how
        // many threats the demo engine finds.
        QTRY_COMPARE(shell->sidebar()->item(7)->badge(), int(shell->status().status()->threatsOpen));
        for (int i = 0; i < 11; ++i)
            if (i != 7)
                QCOMPARE(shell->sidebar()->item(i)->badge(), 0);
    }

    void mascotOnlyWhileWorkRunsAndTheSwitchIsOn() {
        AppShell* shell = makeShell();
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->status().status().has_value(), 10000);
        QVERIFY(m_theme->mascot());
        QVERIFY(!shell->patrol()->active());
        // A background job.
        QTimer release;
        // Serves as a gate: the job below waits for this timer, which is not started until the
        // checks on the running job are done.
        release.setSingleShot(true);
        bool done = false;
        // The pointers are passed as parameters, not captured. A coroutine keeps its parameters in
        // its own frame, while captures would die with the temporary lambda at the end of this
        // statement, before the timer fires.
        spawn([](QTimer* timer, bool* done) -> QCoro::Task<> {
            co_await activity().run(
                [](QTimer* t) -> QCoro::Task<> { co_await qCoro(t, &QTimer::timeout); }(timer));
            *done = true;
        }(&release, &done));
        QVERIFY(shell->patrol()->active());
        QCOMPARE(shell->patrol()->tooltip(), QString("Talvix is working…"));
        // Fires on the next turn of the event loop, which QTRY_VERIFY runs. `done` is set after
        // the activity has returned, so the patrol can be checked at once.
        release.start(0);
        QTRY_VERIFY(done);
        QVERIFY(!shell->patrol()->active());

        // A scan, with the switch on and then off.
        shell->hooks().onScan("quick");
        QTRY_VERIFY(shell->scan().running());
        QVERIFY(shell->patrol()->active());
        QCOMPARE(shell->patrol()->tooltip(), QString("Scanning your computer…"));
        // The mongoose's menu: "Hide the mongoose".
        QTRY_VERIFY(shell->patrol()->hitArea() && shell->patrol()->hitArea()->isVisible());
        QWidget* hit = shell->patrol()->hitArea();
        QTest::mousePress(hit, Qt::RightButton, {}, hit->rect().center());
        QMenu* menu = nullptr;
        // The assignment is inside the condition so that each poll looks for the menu again.
        QTRY_VERIFY((menu = openMenu()) != nullptr);
        // Actions are not widgets, so the click goes to the menu at the middle of its first
        // action.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().front()).center());
        QTRY_VERIFY(!m_theme->mascot());
        // The engine has not been advanced since the scan began, so it is the switch that stops
        // the patrol here.
        QVERIFY(!shell->patrol()->active());
        // Stored with the theme choice.
        const auto stored = [] {
            return std::unique_ptr<ThemeController>(ThemeController::loadNow())->mascot();
        };
        QTRY_VERIFY(!stored());
    }

    void signedInProfileAndState() {
        AppShell* shell = makeShell();
        ProfileCard* card = shell->sidebar()->profileCard();
        QCOMPARE(card->name(), QString("My account"));
        QCOMPARE(card->initial(), QString());
        // The card must follow the account at once, with no event loop turn in between; its
        // initial is the address's first letter in upper case.
        m_account->setEmailForTests(QString("ana@example.com"));
        QCOMPARE(card->name(), QString("ana@example.com"));
        QCOMPARE(card->initial(), QString("A"));
        // An address of spaces alone counts as none, so the card returns to its signed-out name
        // and has no initial.
        m_account->setEmailForTests(QString("   "));
        QCOMPARE(card->name(), QString("My account"));
        QCOMPARE(card->initial(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->status().status().has_value(), 10000);
        QTRY_COMPARE(card->stateText(), shell->status().state().label());
    }

    void aPageThatFailsToBuildShowsTheNotice() {
        // Throws for index 3 alone: the start page builds normally, and the failure comes from a
        // later page change.
        AppShell::setPageFactoryForTests([](int index, AppShell&) -> QWidget* {
            if (index == 3)
                throw std::runtime_error("privacy page broke");
            return new MarkedPage(index);
        });
        AppShell* shell = makeShell();
        shell->select(3);
        // The exception must not leave select; the notice stands in for the page, and the log gets
        // the exception's text.
        QVERIFY(qobject_cast<CouldNotShow*>(shell->pageView()));
        QVERIFY(errorLog().contains("drawing"));
        QVERIFY(errorLog().contains("privacy page broke"));
        QCOMPARE(shell->header()->title(), QString("Privacy"));
        // The sidebar keeps working.
        QTest::mousePress(shell->sidebar()->item(4), Qt::LeftButton);
        QCOMPARE(shell->page(), 4);
        QCOMPARE(static_cast<MarkedPage*>(shell->pageView())->index, 4);
    }

    void navItemFiresOnPress() {
        AppShell* shell = makeShell();
        // A press without a release, to show that the page changes on the press itself.
        QTest::mousePress(shell->sidebar()->item(6), Qt::LeftButton);
        QCOMPARE(shell->page(), 6); // before any release
        QTest::mouseRelease(shell->sidebar()->item(6), Qt::LeftButton);
        QTest::mouseClick(shell->sidebar()->profileCard(), Qt::LeftButton);
        QCOMPARE(shell->page(), 99);
    }

    void pageSwitcherFadesANewPageIn() {
        PageSwitcher switcher;
        switcher.resize(400, 300);
        switcher.show();
        auto* first = new QWidget;
        switcher.setPage(0, first);
        QVERIFY(first->isVisible()); // nothing to come from: no entrance
        auto* second = new QWidget;
        // Watches the first page, which the switcher must destroy by the time setPage returns with
        // the second.
        QPointer<QWidget> gone(first);
        switcher.setPage(1, second);
        QVERIFY(!gone);
        // Entering (or, with animations gated off, already in place); in place within 180 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!switcher.entering(), 1000);
        QVERIFY(second->isVisible());
        // Wherever the entrance began, the page must end up filling the switcher.
        QCOMPARE(second->geometry(), switcher.rect());
    }
};

TALVIX_TEST_MAIN(AppShellTest)
#include "app_shell_test.moc"
