// Every built page, card and dialog as a user sees it: the layout check at each window size in both
// themes, against the demo engine in each of its scenarios, and the walk of the user's paths.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "core/theme/theme_controller.h"
#include "features/account/account_service.h"
#include "features/help/help_dialogs.h"
#include "features/internet/extension_setup.h"
#include "features/internet/internet_security_page.h"
#include "features/internet/link_checker_panel.h"
#include "features/internet/password_panel.h"
#include "features/privacy/data_leak_card.h"
#include "features/privacy/guard_cards.h"
#include "features/privacy/privacy_page.h"
#include "features/privacy/scam_shield_card.h"
#include "features/privacy/shredder_card.h"
#include "features/privacy/trust_card.h"
#include "features/settings/exclusion_rules.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/file_dialogs.h"
#include "kit/modal_overlay.h"
#include "kit/motion.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/layout_check.h"
#include "support/path_walk.h"
#include "support/test_main.h"

#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

using namespace talvix;
using namespace talvix::test;

namespace {

// Faults the check finds that are not fixed yet; each entry goes when its fix lands.
const QList<KnownFinding>& pageLayoutsKnownFindings() {
    static const QList<KnownFinding> known{};
    return known;
}

// Per page: the action faults known and not fixed yet.
QList<KnownFinding> knownActionFindings(int /*page*/) {
    return {};
}

struct PageLayoutsRig {
    std::unique_ptr<DemoEngineProcess> engine;
    std::unique_ptr<QWidget> window;
    TalvixAntivirusApp* app = nullptr;

    bool start(const QString& scenario) {
        engine = std::make_unique<DemoEngineProcess>(0, 5);
        if (!engine->started())
            return false;
        if (scenario == QLatin1String("paused")) {
            if (engine->post("/protection/pause", QJsonObject{{"minutes", 60}}).status != 200)
                return false;
        } else if (!scenario.isEmpty() && engine->post("/demo/scenario/" + scenario.toUtf8()).status != 200) {
            return false;
        }
        ThemeController* theme = ThemeController::loadNow(qApp);
        AccountService* account = awaitTask(AccountService::load(qApp));
        EngineClient::TestOptions options;
        options.port = engine->port();
        window = std::make_unique<QWidget>();
        window->resize(layoutSizes().first());
        app = new TalvixAntivirusApp(*theme, *account, window.get(), EngineClient::forTests(options));
        window->show();
        return QTest::qWaitFor([&] { return app->shell()->status().status().has_value(); }, 10000);
    }
};

// CTest runs this suite as several processes side by side, each given its part in
// TALVIX_LAYOUT_PART; run by hand without it, every part runs.
bool inPart(const char* part) {
    const QByteArray wanted = qgetenv("TALVIX_LAYOUT_PART");
    return wanted.isEmpty() || wanted == part;
}

#define SKIP_UNLESS_PART(part)                                                                               \
    do {                                                                                                     \
        if (!inPart(part))                                                                                   \
            QSKIP("run by another part of this suite");                                                      \
    } while (false)

void pageLayoutsReport(const QStringList& found) {
    for (const QString& line : found)
        qWarning().noquote() << line;
}

const QStringList& scenarios() {
    static const QStringList all{QString(), "everything", "ransomware", "remote-session", "paused"};
    return all;
}

void addScenarioRows(const QList<int>& pages) {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("page");
    for (const QString& scenario : scenarios())
        for (int page : pages)
            QTest::addRow("%s page %d", scenario.isEmpty() ? "calm" : qPrintable(scenario), page)
                << scenario << page;
}

} // namespace

class PageLayoutsTest : public QObject {
    Q_OBJECT

    QSet<QString> m_seen; // the known findings that still turned up

private slots:
    void cleanup() { AppTheme::instance().setDark(true, false); }

    // The whole window (frame, sidebar and page) with each built page, and one stand-in page.
    void everyPageLaysOutCleanly_data() {
        addScenarioRows({0, 1, 3, 7, 8, 9, 10, 2});
        // Smart home, cleanup and performance: the scenarios above change nothing on them.
        for (const char* scenario : {"calm", "everything"})
            for (int page : {4, 5, 6})
                QTest::addRow("%s page %d", scenario, page)
                    << (QByteArray(scenario) == "calm" ? QString() : QString(scenario)) << page;
        // 200 exclusions: long paths, shares, patterns.
        QTest::addRow("many-exclusions page 10") << QString("many-exclusions") << 10;
    }
    void everyPageLaysOutCleanly() {
        SKIP_UNLESS_PART("pages");
        QFETCH(QString, scenario);
        QFETCH(int, page);
        PageLayoutsRig rig;
        QVERIFY2(rig.start(scenario), "the demo engine or the app did not start");
        rig.app->shell()->select(page);
        settleLayout(1500); // the cards' first answers
        const QStringList found =
            withoutKnown(layoutFindingsEverywhere(rig.window.get(), [&] { return rig.window.get(); }),
                         pageLayoutsKnownFindings(), &m_seen);
        pageLayoutsReport(found);
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");
    }

    // The pages as a user reaches them, in one app: from the dashboard through the sidebar with
    // the switcher's entrance playing at every size in both themes, a theme switch on each page,
    // the health card's routes, and card buttons pressed with the mouse in a scrolled page.
    void everyPathAUserTakes() {
        SKIP_UNLESS_PART("paths");
        PageLayoutsRig rig;
        QVERIFY2(rig.start(QString()), "the demo engine or the app did not start");
        // Active, as a window the user works in: the animation gate is open and the switcher
        // plays its entrance.
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QTRY_VERIFY(Motion::instance().animate());
        AppShell* shell = rig.app->shell();
        const QList<int> pages{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QStringList found;
        for (bool dark : {true, false}) {
            AppTheme::instance().setDark(dark, false);
            for (const QSize& size : layoutSizes()) {
                rig.window->resize(size);
                settleLayout();
                const QString where = QStringLiteral("%1x%2 %3: ")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(dark ? "dark" : "light");
                for (const QString& line : sidebarWalkFindings(shell, pages))
                    found << where + line;
            }
        }
        AppTheme::instance().setDark(true, false);
        rig.window->resize(layoutSizes().first());
        settleLayout();
        found << themeSwitchFindings(shell, QList<int>{0} + pages);
        found << healthRouteFindings(shell);
        found << scrolledPressFindings(shell, {6, 9, 5, 3});
        found = withoutKnown(found, pageLayoutsKnownFindings(), &m_seen);
        pageLayoutsReport(found);
        QVERIFY2(found.isEmpty(), "the path walk found faults (listed above)");
    }

    // Pages and the boxes that scroll inside them paint no background of their own: the backdrop
    // and the cards' surfaces and shadows, painted behind the scrolled content, must show.
    void scrolledContentLetsTheBackdropShow() {
        SKIP_UNLESS_PART("rest");
        PageLayoutsRig rig;
        QVERIFY2(rig.start(QString()), "the demo engine or the app did not start");
        for (int page : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99}) {
            rig.app->shell()->select(page);
            settleLayout(300);
            QWidget* view = rig.app->shell()->pageView();
            QVERIFY(view);
            for (QScrollArea* area : view->findChildren<QScrollArea*>()) {
                if (!area->widget())
                    continue;
                const QString where =
                    QStringLiteral("page %1: %2").arg(page).arg(area->widget()->metaObject()->className());
                QVERIFY2(!area->widget()->autoFillBackground(), qPrintable(where + " fills its background"));
                QVERIFY2(!area->viewport()->autoFillBackground(),
                         qPrintable(where + "'s viewport fills its background"));
            }
        }
    }

    // Each action of a page leaves the scroll position and the focus where the user put them.
    void actionsKeepTheUsersPlace_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("dashboard") << 0;
        QTest::newRow("scan") << 1;
        QTest::newRow("internet security") << 2;
        QTest::newRow("privacy") << 3;
        QTest::newRow("threats") << 7;
        QTest::newRow("quarantine") << 8;
        QTest::newRow("smart home") << 4;
        QTest::newRow("cleanup") << 5;
        QTest::newRow("recovery") << 9;
        QTest::newRow("settings") << 10;
    }
    void actionsKeepTheUsersPlace() {
        QFETCH(int, page);
        // The cleanup page's actions wait for junk scans and cleans: they are a part of their own.
        SKIP_UNLESS_PART(page == 5 ? "cleanup actions" : "rest");
        PageLayoutsRig rig;
        QVERIFY2(rig.start("everything"), "the demo engine or the app did not start");
        rig.app->shell()->select(page);
        settleLayout(400);
        QWidget* view = rig.app->shell()->pageView();
        QVERIFY(view);
        // A file dialog is answered as cancelled: the page's own state is what is checked.
        ScopedFileDialogHook cancel([](const FileDialogRequest&, FileDialogAnswer answer) { answer({}); });
        // A junk scan or clean runs on the engine's clock: it is moved on, and the action is over
        // when no button is busy any more.
        const auto settleJunk = [view, &rig] {
            settleLayout(1000);
            (void)rig.engine->advance(45);
            (void)settleBusyButtons(view, 20000);
            // A clean closed with Done is followed by a scan of what is left.
            settleLayout(300);
            (void)rig.engine->advance(45);
            (void)settleBusyButtons(view, 20000);
            settleLayout(300);
        };
        // A privacy action ends with a reload of the page, however long the engine takes: the
        // next press waits for it, so it is not checked while the last one still changes the page.
        auto* privacy = qobject_cast<PrivacyPage*>(view);
        if (privacy)
            QTRY_VERIFY_WITH_TIMEOUT(privacy->complete() && privacy->remoteCard()->isVisible(), 10000);
        const auto settlePrivacy = [privacy] {
            if (privacy->busy()) {
                QSignalSpy acted(privacy, &PrivacyPage::acted);
                (void)acted.wait(20000);
            }
            settleLayout(1000);
        };
        std::function<void()> settle;
        if (page == 5)
            settle = settleJunk;
        else if (privacy)
            settle = settlePrivacy;
        const QStringList found =
            withoutKnown(actionFindings(view, settle), knownActionFindings(page), &m_seen);
        pageLayoutsReport(found);
        QVERIFY2(found.isEmpty(), "an action moved the user's place (listed above)");
    }

    // The privacy page with every card in its fullest state, and its shred question.
    void privacyCardsInUseLayOutCleanly() {
        SKIP_UNLESS_PART("rest");
        PageLayoutsRig rig;
        QVERIFY2(rig.start("remote-session"), "the demo engine or the app did not start");
        ScopedFileDialogHook files([](const FileDialogRequest&, FileDialogAnswer answer) {
            answer({"C:\\Users\\Sam\\Documents\\Tax returns 2019 - scanned copies for the accountant.pdf",
                    "C:\\Users\\Sam\\Pictures\\Passport scan.jpg", "C:\\Users\\Sam\\Old laptop backup"});
        });
        rig.app->shell()->select(3);
        auto* page = qobject_cast<PrivacyPage*>(rig.app->shell()->pageView());
        QVERIFY(page);
        QSignalSpy loaded(page, &PrivacyPage::loaded);
        QVERIFY(loaded.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!page->dataLeak()->reports().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(page->trust()->data().has_value(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(page->remoteCard()->isVisible(), 3000); // the grid's entrance is over

        page->scamShield()->entry()->setText(
            "URGENT: your KYC is blocked. Update at http://sbi-kyc-update.top/login or pay to refund@okaxis");
        QSignalSpy checked(page->scamShield(), &ScamShieldCard::checked);
        page->scamShield()->checkButton()->click();
        QVERIFY(checked.wait(5000));
        page->dataLeak()->entry()->setText("not an address");
        page->dataLeak()->searchButton()->click();
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->isVisibleTo(page) &&
                (b->text().startsWith("Show all") || b->text() == "See every connection"))
                b->click();
        QSignalSpy added(page->shredder(), &ShredderCard::changed);
        page->shredder()->addFilesButton()->click();
        QVERIFY(added.wait(2000));
        const QStringList found =
            withoutKnown(layoutFindingsEverywhere(rig.window.get(), [&] { return rig.window.get(); }),
                         pageLayoutsKnownFindings(), &m_seen);
        pageLayoutsReport(found);
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");

        page->shredder()->shredButton()->click();
        ModalOverlay* overlay = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (overlay = rig.window->findChild<ModalOverlay*>()) != nullptr; },
                                3000));
        QTRY_VERIFY(overlay->content()->isVisible());
        const QStringList inDialog =
            withoutKnown(layoutFindingsEverywhere(
                             rig.window.get(), [&] { return overlay->content(); }, [] { settleLayout(350); }),
                         pageLayoutsKnownFindings(), &m_seen);
        pageLayoutsReport(inDialog);
        QVERIFY2(inDialog.isEmpty(), "the layout check found faults in the shred question (listed above)");
    }

    // The internet security page with a verdict and its reason, a leak line, a password problem,
    // then the trust question and the steps of a set-up by hand.
    void internetCardsInUseLayOutCleanly() {
        SKIP_UNLESS_PART("rest");
        PageLayoutsRig rig;
        QVERIFY2(rig.start("extension-away"), "the demo engine or the app did not start");
        rig.app->shell()->select(2);
        auto* page = qobject_cast<InternetSecurityPage*>(rig.app->shell()->pageView());
        QVERIFY(page);
        QSignalSpy loaded(page, &InternetSecurityPage::loaded);
        QVERIFY(loaded.wait(5000));
        auto* setup = page->findChild<internet::ExtensionSetup*>();
        QTRY_VERIFY_WITH_TIMEOUT(setup->browsers().has_value(), 5000);
        page->linkChecker()->field()->setText(
            "https://secure-paypal-account-verify.com/login?session=expired");
        QSignalSpy checked(page->linkChecker(), &internet::LinkCheckerPanel::checked);
        page->linkChecker()->checkButton()->click();
        QVERIFY(checked.wait(5000));
        page->passwordPanel()->field()->setText("qwerty");
        QSignalSpy leaked(page->passwordPanel(), &internet::PasswordPanel::checked);
        page->passwordPanel()->checkButton()->click();
        QVERIFY(leaked.wait(5000));
        const QStringList found =
            withoutKnown(layoutFindingsEverywhere(rig.window.get(), [&] { return rig.window.get(); }),
                         pageLayoutsKnownFindings(), &m_seen);
        pageLayoutsReport(found);
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");

        for (const char* which : {"trust", "steps"}) {
            if (QByteArray(which) == "trust")
                page->linkChecker()->trustButton()->click();
            else
                spawn(setup->add(setup->browsers()->first()));
            ModalOverlay* overlay = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    for (ModalOverlay* o : rig.window->findChildren<ModalOverlay*>())
                        if (!o->closed())
                            overlay = o;
                    return overlay != nullptr;
                },
                3000));
            QTRY_VERIFY(overlay->content()->isVisible());
            const QStringList inDialog = withoutKnown(
                layoutFindingsEverywhere(
                    rig.window.get(), [&] { return overlay->content(); }, [] { settleLayout(350); }),
                pageLayoutsKnownFindings(), &m_seen);
            pageLayoutsReport(inDialog);
            QVERIFY2(inDialog.isEmpty(), which);
            overlay->close(0);
            settleLayout(350);
        }
    }

    // Guard cards still waiting for a read that keeps failing: the spinner and the sentence.
    void privacyCardsWaitingLayOutCleanly() {
        SKIP_UNLESS_PART("rest");
        PageLayoutsRig rig;
        QVERIFY2(rig.start(QString()), "the demo engine or the app did not start");
        QVERIFY(rig.engine->fault({{"path", "/guard/*"}, {"method", "GET"}, {"mode", "error"}}));
        rig.app->shell()->select(3);
        auto* page = qobject_cast<PrivacyPage*>(rig.app->shell()->pageView());
        QVERIFY(page);
        QSignalSpy loaded(page, &PrivacyPage::loaded);
        QVERIFY(loaded.wait(5000));
        QVERIFY(page->remoteCard()->waiting() && page->cameraCard()->waiting() &&
                page->extensionsCard()->waiting());
        const QStringList found =
            withoutKnown(layoutFindingsEverywhere(rig.window.get(), [&] { return rig.window.get(); }),
                         pageLayoutsKnownFindings(), &m_seen);
        pageLayoutsReport(found);
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");
    }

    void dialogsLayOutCleanly_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("help") << "help";
        QTest::newRow("about") << "about";
        QTest::newRow("restore question") << "restore";
        QTest::newRow("scan time") << "time";
        QTest::newRow("exclusion text") << "exclude text";
        QTest::newRow("exclusion scope") << "exclude scope";
    }
    void dialogsLayOutCleanly() {
        SKIP_UNLESS_PART("rest");
        QFETCH(QString, dialog);
        PageLayoutsRig rig;
        QVERIFY2(rig.start(QString()), "the demo engine or the app did not start");
        QWidget* window = rig.window.get();
        std::optional<QCoro::Task<>> shown;
        std::optional<QCoro::Task<bool>> asked;
        std::optional<QCoro::Task<std::optional<QTime>>> timed;
        std::optional<QCoro::Task<std::optional<QString>>> texted;
        if (dialog == "exclude text") {
            const ExclusionQuestion q = ExclusionTexts::question(ExclusionKind::threat);
            texted.emplace(askText(window, q.title, q.help, q.hint));
        } else if (dialog == "exclude scope")
            texted.emplace(askChoice(window, QStringLiteral("Where should this apply?"),
                                     ExclusionTexts::scopes(ExclusionKind::process)));
        else if (dialog == "time")
            timed.emplace(askTime(window, QStringLiteral("Select time"), QTime(13, 0)));
        else if (dialog == "help")
            shown.emplace(showHelp(window));
        else if (dialog == "about")
            shown.emplace(showAbout(window, QStringLiteral("2.4.1")));
        else
            asked.emplace(
                confirm(window, QStringLiteral("Restore this file?"),
                        QStringLiteral("Trojan.Agent will go back to\nC:\\Users\\Sam\\Downloads\\"
                                       "setup.exe\n\nOnly restore files you trust. Talvix will stop "
                                       "detecting this file."),
                        QStringLiteral("Restore")));
        ModalOverlay* overlay = window->findChild<ModalOverlay*>();
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->content()->isVisible());
        const QStringList found =
            withoutKnown(layoutFindingsEverywhere(
                             window, [&] { return overlay->content(); }, [] { settleLayout(350); }),
                         pageLayoutsKnownFindings(), &m_seen);
        pageLayoutsReport(found);
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");
    }

    // Runs last: names the known findings that did not turn up (an entry left over from a fix).
    void everyKnownFindingIsStillSeen() {
        if (!qEnvironmentVariableIsEmpty("TALVIX_LAYOUT_PART"))
            QSKIP("only a run of the whole suite sees every finding");
        QStringList leftOver;
        for (const KnownFinding& k : pageLayoutsKnownFindings())
            if (!m_seen.contains(k.item))
                leftOver << k.item;
        for (int page : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10})
            for (const KnownFinding& k : knownActionFindings(page))
                if (!m_seen.contains(k.item))
                    leftOver << k.item;
        // Some faults show only with certain timings, so a missing one is told, not failed.
        if (!leftOver.isEmpty())
            qWarning().noquote() << "known findings not seen in this run (fixed? remove the entry):"
                                 << leftOver.join("; ");
    }
};

TALVIX_TEST_MAIN(PageLayoutsTest)
#include "page_layouts_test.moc"
