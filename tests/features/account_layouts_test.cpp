// The account page, the sign-in dialog in each step, the delete and sign-out dialogs and About's
// licences as a user sees them: the layout check at each window size in both themes, and the page's
// actions keeping the user's place.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "core/licence_notices.h"
#include "core/platform/protector.h"
#include "core/platform/shell_links.h"
#include "core/secure_store.h"
#include "core/theme/theme_controller.h"
#include "features/account/account_fields.h"
#include "features/account/account_page.h"
#include "features/account/account_service.h"
#include "features/account/sign_in_dialog.h"
#include "features/help/help_dialogs.h"
#include "kit/app_theme.h"
#include "kit/modal_overlay.h"
#include "support/account_demo_process.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/layout_check.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

// Faults the check finds that are not fixed yet; each entry goes when its fix lands.
const QList<KnownFinding>& knownFindings() {
    // Built once, on the first call, and handed out by reference. An entry pairs a sentence about
    // the fault with the pattern of the findings it covers. The space that ends the pattern closes
    // the class name, so a finding whose parent is called, say, GlassPanelRow is not covered and
    // still fails the test.
    static const QList<KnownFinding> known{
        {"a button's glow is cut at the edge of the card it sits in",
         QRegularExpression(
             "overflow: .*/GlassPanel/BackLayer at .* reaches outside its parent GlassPanel ")},
    };
    return known;
}

// A whole app against its own engine and account service, made anew for each test row. Members are
// destroyed from the last to the first, so the window goes before the engine and the service, and
// the home directory goes last. `app` and `account` are plain pointers that the rig does not
// delete itself.
struct Rig {
    TestHome home;
    AccountDemoProcess demo;
    std::unique_ptr<DemoEngineProcess> engine;
    std::unique_ptr<QWidget> window;
    TalvixAntivirusApp* app = nullptr;
    AccountService* account = nullptr;

    // Returns false when a process did not start, the sign-in was refused or no engine status came
    // in time. The account is loaded and signed in before the app is built, so the app's first
    // view of it already has the state the row asks for.
    bool start(bool signedIn) {
        engine = std::make_unique<DemoEngineProcess>(0, 5);
        if (!engine->started() || !demo.started())
            return false;
        ThemeController* theme = ThemeController::loadNow(qApp);
        AccountService::TestOptions options;
        options.baseUrl = demo.baseUrl();
        options.store = std::make_shared<SecureStore>(home.file("store"), userProtector(home.file("store")));
        account = awaitTask(AccountService::loadForTests(options, qApp));
        if (signedIn && !awaitTask(account->signIn("demo@talvix.test", "demo-password")).ok())
            return false;
        EngineClient::TestOptions client;
        client.port = engine->port();
        window = std::make_unique<QWidget>();
        // Sized before the app is built and shown, so the first layout is already made at one of
        // the checked sizes.
        window->resize(layoutSizes().first());
        app = new TalvixAntivirusApp(*theme, *account, window.get(), EngineClient::forTests(client));
        window->show();
        // Ready means that the first engine status has arrived, within ten seconds; until then the
        // pages would be measured without it.
        return QTest::qWaitFor([&] { return app->shell()->status().status().has_value(); }, 10000);
    }
};

// Prints the findings before the check that fails on them, since its message only points to the
// list above. noquote() keeps quotes and backslashes in the lines as they are.
void report(const QStringList& found) {
    for (const QString& line : found)
        qWarning().noquote() << line;
}

} // namespace

// Each row builds a rig, brings one page or dialog to the wanted state, lets it settle and then
// measures it. `m_seen` goes into each withoutKnown() call and lives as long as the test object,
// so it carries over from row to row.
class AccountLayoutsTest : public QObject {
    Q_OBJECT

    QSet<QString> m_seen;

private slots:
    // Runs once, before the rows. The licences row waits for at least one notice to appear, and
    // clearing first keeps the list to what is registered here.
    void initTestCase() {
        // The notices the app registers at start, with the licence texts of the assets.
        clearLicenceNoticesForTests();
        addLicenceNotices([] {
            QList<LicenceNotice> notices = bundledAssetNotices();
            notices.prepend({QStringLiteral("Stalkerware Indicators (Echap)"), {stalkerwareAttribution()}});
            return notices;
        });
    }
    void init() {
        recordLinksForTests([](const QString&) {}); // no browser opens from here
    }
    // Runs after each row, failed ones included. The layout check goes through both themes, so the
    // dark one is set again for the next row.
    void cleanup() {
        recordLinksForTests({});
        AppTheme::instance().setDark(true, false);
    }

    void thePageLaysOutCleanly_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }
    void thePageLaysOutCleanly() {
        QFETCH(bool, signedIn);
        Rig rig;
        QVERIFY2(rig.start(signedIn), "the demo engine, the stand-in or the app did not start");
        rig.app->shell()->select(AppShell::kAccountPage);
        settleLayout(600);
        // Proves that the account page is the one on show; otherwise the layout check could pass
        // on some other page. The view may be the page itself or contain its card.
        QVERIFY(rig.app->shell()->pageView()->findChild<Profile*>() ||
                qobject_cast<AccountPage*>(rig.app->shell()->pageView()));
        const QStringList found =
            withoutKnown(layoutFindingsEverywhere(rig.window.get(), [&] { return rig.window.get(); }),
                         knownFindings(), &m_seen);
        report(found);
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");
    }

    // Runs signed out, so the actions tried are those of the signed-out card. Only the page view
    // is handed over, not the shell around it.
    void actionsKeepTheUsersPlace() {
        Rig rig;
        QVERIFY2(rig.start(false), "the demo engine, the stand-in or the app did not start");
        rig.app->shell()->select(AppShell::kAccountPage);
        settleLayout(400);
        const QStringList found = actionFindings(rig.app->shell()->pageView());
        report(found);
        QVERIFY2(found.isEmpty(), "an action moved the user's place (listed above)");
    }

    // `dialog` chooses what to open and whether to provoke an error; the error rows share a prefix
    // with the plain ones and so open the same dialog. `step` matters only where there is a
    // sign-in form, so the other rows pass 0.
    void dialogsLayOutCleanly_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("step");
        QTest::newRow("sign in") << "signin" << int(SignInForm::Step::signIn);
        QTest::newRow("sign in, errors") << "signin-errors" << int(SignInForm::Step::signIn);
        QTest::newRow("create account") << "signin" << int(SignInForm::Step::registerAccount);
        QTest::newRow("confirm") << "signin" << int(SignInForm::Step::confirm);
        QTest::newRow("forgot") << "signin" << int(SignInForm::Step::forgot);
        QTest::newRow("reset") << "signin" << int(SignInForm::Step::reset);
        QTest::newRow("delete account") << "delete" << 0;
        QTest::newRow("delete account, error") << "delete-error" << 0;
        QTest::newRow("sign out") << "signout" << 0;
        QTest::newRow("about licences") << "licences" << 0;
    }
    void dialogsLayOutCleanly() {
        QFETCH(QString, dialog);
        QFETCH(int, step);
        Rig rig;
        // Deleting and signing out need a signed-in account; the remaining rows start signed out.
        QVERIFY2(rig.start(dialog.startsWith("delete") || dialog == "signout"), "the rig did not start");
        QWidget* window = rig.window.get();
        // The dialogs' tasks have three result types, hence three optionals. Being declared after
        // the rig, they are destroyed before the window and the account they were given.
        std::optional<QCoro::Task<std::optional<QString>>> signIn;
        std::optional<QCoro::Task<bool>> deleting;
        std::optional<QCoro::Task<>> other;
        if (dialog.startsWith("signin"))
            signIn.emplace(showSignIn(window, *rig.account));
        else if (dialog.startsWith("delete"))
            deleting.emplace(confirmDeleteAccount(window, *rig.account));
        else if (dialog == "signout")
            other.emplace(confirmSignOut(window, *rig.account));
        else
            other.emplace(showAbout(window, QStringLiteral("2.4.1")));
        // Needs no wait: a QCoro task runs at once up to its first suspension, and the overlay
        // must exist by then. Its content may become visible later, which the next check waits
        // for.
        ModalOverlay* overlay = window->findChild<ModalOverlay*>();
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->content()->isVisible());
        // Null in the delete, sign-out and licences rows, which skip this block.
        if (auto* form = window->findChild<SignInForm*>()) {
            form->emailField()->edit()->setText("a.rather.long.address@example.com");
            // A text that matches no link clicks nothing; the comparison of the step further down
            // then fails.
            const auto linkTo = [form](const QString& text) {
                for (QPushButton* b : form->links())
                    if (b->text() == text)
                        b->click();
            };
            if (step == int(SignInForm::Step::registerAccount) || step == int(SignInForm::Step::confirm))
                linkTo("New here? Create an account");
            if (step == int(SignInForm::Step::forgot) || step == int(SignInForm::Step::reset))
                linkTo("Forgot your password?");
            // These two steps are reached only by submitting the one before. For reset, the link
            // leads to forgot, and sending that form leads to reset; for confirm, the way goes
            // through registerAccount.
            if (step == int(SignInForm::Step::confirm) || step == int(SignInForm::Step::reset)) {
                // A new account needs a password as well as the address. The reset uses the demo
                // account's address in place of the long one typed above.
                if (step == int(SignInForm::Step::confirm))
                    form->passwordField()->edit()->setText("long-enough-password");
                else
                    form->emailField()->edit()->setText("demo@talvix.test");
                form->submit();
                QTRY_VERIFY_WITH_TIMEOUT(!form->busy(), 9000);
            }
            QCOMPARE(int(form->step()), step);
            if (dialog == "signin-errors") {
                form->emailField()->edit()->setText("");
                // The password was never filled in on this row, so with the address emptied both
                // fields are missing.
                form->submit(); // both field errors at once
                QVERIFY(form->emailField()->error());
            }
        }
        // The password is still empty, which the dialog refuses by itself, so there is no reply to
        // wait for.
        if (dialog == "delete-error")
            window->findChild<DeleteDialog*>()->deleteButton()->click();
        if (dialog == "licences") {
            for (QWidget* w : overlay->findChildren<QWidget*>())
                if (w->accessibleName() == "Licences")
                    QTest::mouseClick(w, Qt::LeftButton);
            QTRY_VERIFY(!overlay->findChildren<QWidget*>("licenceNotice").isEmpty());
        }
        settleLayout(200);
        // Here the dialog's content is measured and not the whole window, and the check gets a
        // settling step of its own.
        const QStringList found =
            withoutKnown(layoutFindingsEverywhere(
                             window, [&] { return overlay->content(); }, [] { settleLayout(350); }),
                         knownFindings(), &m_seen);
        report(found);
        // Closed before the result is checked, because a failing QVERIFY2 returns from the slot
        // and would leave the dialog's task unfinished.
        overlay->close(0);
        QTest::qWait(50); // the dialog's task resumes from the event loop while it still exists
        QVERIFY2(found.isEmpty(), "the layout check found faults (listed above)");
    }
};

TALVIX_TEST_MAIN(AccountLayoutsTest)
#include "account_layouts_test.moc"
