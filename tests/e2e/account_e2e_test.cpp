// The real app with the stand-in account service, twice: the first run signs in through the
// service; the second restores the session from the store, syncs once with it and shows the
// e-mail address in the sidebar.

#include "app/sidebar.h"
#include "features/account/account_fields.h"
#include "features/account/account_page.h"
#include "features/account/account_service.h"
#include "features/account/sign_in_dialog.h"
#include "kit/modal_overlay.h"
#include "support/account_demo_process.h"
#include "support/app_under_test.h"
#include "support/e2e_views.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

// Checks sign-in, restore and sign-out from both ends: what the sidebar and account page show, and
// what the account demo process prints. Each test sets up a TestHome, the engine guard tied to it
// and the demo, then calls startWithAccount to build the app on a window. The demo's output shows
// which requests reached the service, which the app's own state doesn't tell. Each app is deleted
// while its window is still in scope, and endEngine comes last.
TalvixAntivirusApp* startWithAccount(QWidget* window, const QString& baseUrl) {
    StartUpOptions options;
    options.makeClient = [] {
        EngineClient::TestOptions t;
        t.port = EngineClient::kPort;
        t.programDir = programDir();
        return EngineClient::forTests(t);
    };
    // baseUrl is copied into the callback, so the caller may pass a temporary. The window is held
    // as a plain pointer and has to outlive the app started on it.
    options.loadAccount = [baseUrl, window] {
        AccountService::TestOptions account;
        account.baseUrl = baseUrl;
        return AccountService::loadForTests(account, window);
    };
    // Waiting here keeps the local options alive until the start-up task has its result. Callers
    // check the returned pointer for null.
    return awaitTask(startTalvix(window, options));
}

// Counts over the whole output since the demo started, so the number adds up across app restarts:
// 1 after the first run, 2 after the second.
int syncs(AccountDemoProcess& demo) {
    return int(demo.output().count(QStringLiteral("sync 200")));
}

} // namespace

class AccountE2eTest : public QObject {
    Q_OBJECT

private slots:
    void aSessionSurvivesARestart() {
        TestHome home;
        // Declared after home and so destroyed before it, also when a failed check returns from
        // the test early.
        EngineEndsWithTest endsEngine(home);
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        {
            QWidget window;
            TalvixAntivirusApp* app = startWithAccount(&window, demo.baseUrl());
            QVERIFY(app && app->shell());
            AccountService& account = app->account();
            // A new home must start signed out; otherwise the signed-in check in the second run
            // would prove nothing about the store.
            QVERIFY(!account.signedIn());
            // The spaces around the address are deliberate input: the e-mail compared below has
            // lost them.
            const AccountAnswer answer = awaitTask(account.signIn(" demo@talvix.test ", "demo-password"));
            QVERIFY2(answer.ok(), qPrintable(answer.error.value_or(QString())));
            QCOMPARE(account.email(), std::optional<QString>("demo@talvix.test"));
            QCOMPARE(account.name(), std::optional<QString>("Demo User"));
            // The line comes from another process and may arrive after signIn has answered, so the
            // count is polled.
            QTRY_COMPARE(syncs(demo), 1);
            QCOMPARE(app->shell()->sidebar()->profileCard()->name(), QString("demo@talvix.test"));
            // Also ends the life of the account reference above, which belongs to this app.
            delete app;
        }
        QVERIFY(QFile::exists(home.xdgDataHome() + "/Talvix Labs/Talvix Antivirus/secure-store.bin"));
        {
            // A new window and app, with the same home and demo: the session can't come from
            // objects of the first run.
            QWidget window;
            TalvixAntivirusApp* app = startWithAccount(&window, demo.baseUrl());
            QVERIFY(app && app->shell());
            // Checked without polling: the session has to be restored by the time start-up
            // returns.
            QVERIFY(app->account().signedIn());
            QCOMPARE(app->shell()->sidebar()->profileCard()->name(), QString("demo@talvix.test"));
            QTRY_COMPARE(syncs(demo), 2);
            // Reaching 2 doesn't rule out a third sync just behind it. The pause gives an extra
            // one time to show, and the count must still be 2.
            QTest::qWait(300);
            QCOMPARE(syncs(demo), 2);
            // A restored session that was refused first and then renewed would still reach two
            // good syncs; this rules that path out.
            QCOMPARE(demo.output().count(QStringLiteral("sync 401")), 0);
            delete app;
        }
        endEngine(home);
    }

    // As a user: the profile card, Sign in, create an account, the mailed code, signed in with the
    // initial in the sidebar, then signed out again from the page's menu.
    void createAnAccountAndSignOut() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        QWidget window;
        window.resize(1240, 800);
        TalvixAntivirusApp* app = startWithAccount(&window, demo.baseUrl());
        QVERIFY(app && app->shell());
        window.show();
        // The visibility and focus checks below need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ProfileCard* card = app->shell()->sidebar()->profileCard();
        QTest::mouseClick(card, Qt::LeftButton);
        AccountPage* page = pageOf<AccountPage>(app->shell());
        QVERIFY(page);
        QTRY_VERIFY(page->profile()->signInButton()->isVisible());
        QTest::mouseClick(page->profile()->signInButton(), Qt::LeftButton);
        SignInForm* form = nullptr;
        // The macro evaluates the expression again on each try, so form is assigned as soon as the
        // dialog exists, and the && keeps a null form from being used.
        QTRY_VERIFY((form = window.findChild<SignInForm*>()) && form->isVisible());
        QTRY_VERIFY(form->emailField()->edit()->hasFocus());
        QPushButton* create = nullptr;
        for (QPushButton* link : form->links())
            if (link->text() == "New here? Create an account")
                create = link;
        // The link is found by its exact text. After a change of wording create stays null, and
        // the test ends here instead of clicking on null.
        QVERIFY(create);
        QTest::mouseClick(create, Qt::LeftButton);
        QTest::keyClicks(form->nameField()->edit(), "Rae Quinn");
        // Return in the name field moves on to the e-mail field, which the next check confirms
        // before more keys are typed.
        QTest::keyClick(form->nameField()->edit(), Qt::Key_Return);
        QVERIFY(form->emailField()->edit()->hasFocus());
        QTest::keyClicks(form->emailField()->edit(), "rae@example.com");
        QTest::keyClick(form->emailField()->edit(), Qt::Key_Return);
        QTest::keyClicks(form->passwordField()->edit(), "rae-password-1");
        QTest::keyClick(form->passwordField()->edit(), Qt::Key_Return);
        // The step changes only after the service has answered, hence the longer limit. The
        // mailbox is read after this, when the code has been sent.
        QTRY_COMPARE_WITH_TIMEOUT(form->step(), SignInForm::Step::confirm, 9000);
        const QString code = demo.mailbox("rae@example.com");
        QCOMPARE(code.size(), 6);
        QTest::keyClicks(form->codeField()->edit(), code);
        QTest::keyClick(form->codeField()->edit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(toastOn(&window), QString("You're signed in."), 9000);
        // Both "Rae Quinn" and the address begin with R, so this check doesn't tell which of them
        // the initial is taken from.
        QCOMPARE(card->initial(), QString("R"));
        QCOMPARE(card->name(), QString("rae@example.com"));
        QCOMPARE(page->profile()->title(), QString("rae@example.com"));

        QTest::mouseClick(page->profile()->optionsButton(), Qt::LeftButton);
        QMenu* menu = page->profile()->optionsMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QAction* signOut = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Sign out on this computer")
                signOut = a;
        QVERIFY(signOut);
        // trigger() runs the action without closing its menu, and an open popup would stay in
        // front of the confirmation that follows.
        menu->hide();
        signOut->trigger();
        QPushButton* yes = nullptr;
        // The lambda is called anew on each try and sets yes through its reference capture. The
        // visibility test skips a hidden button with the same text.
        QTRY_VERIFY([&] {
            for (QPushButton* b : window.findChildren<QPushButton*>())
                if (b->text() == "Sign out" && b->isVisible())
                    yes = b;
            return yes != nullptr;
        }());
        QTest::mouseClick(yes, Qt::LeftButton);
        QTRY_VERIFY(!app->account().signedIn());
        QTRY_COMPARE(card->name(), QString("My account"));
        QCOMPARE(page->profile()->title(), QString("Talvix account"));
        // Signing out in the app is not the end: the app is kept until the demo has printed its
        // answer to the request.
        QTRY_VERIFY(demo.output().contains("signout 204"));
        delete app;
        endEngine(home);
    }
};

TALVIX_TEST_MAIN(AccountE2eTest)
#include "account_e2e_test.moc"
