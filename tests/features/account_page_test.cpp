// The account page against the stand-in account service: both forms of the profile card, a session
// ended elsewhere, the options menu, sign-out, the delete dialog and the web links.

#include "core/platform/protector.h"
#include "core/platform/shell_links.h"
#include "core/secure_store.h"
#include "features/account/account_fields.h"
#include "features/account/account_page.h"
#include "features/account/account_service.h"
#include "features/account/sign_in_dialog.h"
#include "kit/modal_overlay.h"
#include "kit/toast.h"
#include "support/account_demo_process.h"
#include "support/e2e_views.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace talvix;
using namespace talvix::test;

namespace {

// The account page alone in a plain window, without the shell or an engine. The window is the last
// object member, so it is destroyed first, with the page in it, while the service and the home
// directory still exist.
struct AccountPageRig {
    TestHome home;
    AccountDemoProcess demo;
    QWidget window;
    AccountService* account = nullptr;
    AccountPage* page = nullptr;

    // Signs in before the page is made, so the page starts in the right form. Returns false if the
    // service did not start, the sign-in was refused or the card did not appear within three
    // seconds.
    bool start(bool signedIn) {
        if (!demo.started())
            return false;
        AccountService::TestOptions options;
        options.baseUrl = demo.baseUrl();
        options.store = std::make_shared<SecureStore>(home.file("store"), userProtector(home.file("store")));
        account = awaitTask(AccountService::loadForTests(options, &window));
        if (signedIn && !awaitTask(account->signIn("demo@talvix.test", "demo-password")).ok())
            return false;
        window.resize(1240, 800);
        page = new AccountPage(*account, &window);
        // No layout manages the page, so it is given the window's size by hand.
        page->setGeometry(window.rect());
        window.show();
        // The card has come in.
        return QTest::qWaitForWindowExposed(&window) &&
               QTest::qWaitFor([this] { return page->profile()->isVisible(); }, 3000);
    }
    Profile* profile() const { return page->profile(); }
    // Null when no overlay exists. One that was closed can still be found until it is deleted, so
    // callers may also have to ask closed().
    ModalOverlay* overlay() const { return window.findChild<ModalOverlay*>(); }

    // Opens the options menu and picks `value` ("" dismisses it).
    void pick(const QString& value) {
        // The button exists for the user only on the signed-in card, so the rig must be signed in.
        // A failed check in here returns from pick() alone, and the calling test goes on.
        QTest::mouseClick(profile()->optionsButton(), Qt::LeftButton);
        QMenu* menu = profile()->optionsMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible()); // shown without a nested event loop
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toString() == value)
                chosen = a;
        if (chosen) {
            // Hidden before the action fires, the order in which a QMenu does it when an entry is
            // clicked.
            menu->hide();
            chosen->trigger();
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        // Waits until the page has let go of this menu, so that the next pick() cannot find the
        // old one.
        QTRY_VERIFY(!profile()->optionsMenu());
    }

    // Returns null if no dialog was found in time, and callers check for that. It waits with
    // qWaitFor because the QTRY macros return without a value on failure and so cannot be used in
    // a function that returns one.
    DeleteDialog* openDelete() {
        pick("delete");
        DeleteDialog* dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            dialog = window.findChild<DeleteDialog*>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
};

// Counts the requests of one kind the service has logged since it started. The space after the
// name makes it match as a whole word: "delete" counts a line "delete x" but not "deleted x".
int count(AccountDemoProcess& demo, const QString& operation) {
    int n = 0;
    for (const QString& line : demo.output())
        if (line.startsWith(operation + ' '))
            ++n;
    return n;
}

} // namespace

class AccountPageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after failed tests too. It matters for the links test, whose recorder refers to a local
    // list that is gone once the slot returns.
    void cleanup() { recordLinksForTests({}); }

    void theCardShowsBothForms() {
        AccountPageRig rig;
        QVERIFY(rig.start(false));
        Profile* card = rig.profile();
        QCOMPARE(card->title(), QString("Talvix account"));
        QCOMPARE(card->initial(), QString());
        QVERIFY(card->description().contains("needs no account"));
        QCOMPARE(card->computerLine(), "This computer: " + QHostInfo::localHostName());
        // isVisibleTo() asks whether the button would show if the card did, so the answer depends
        // on the card's form and not on the state of the window.
        QVERIFY(card->signInButton()->isVisibleTo(card));
        QVERIFY(card->manageButton()->isVisibleTo(card));
        QVERIFY(!card->optionsButton()->isVisibleTo(card));
        QVERIFY(!card->devicesLink()->isVisibleTo(card));

        // Signing in turns the same card to the signed-in form.
        QPointer<Profile> same(card);
        // The pointer turns null if the card is deleted, so the check after the sign-in proves
        // that the card was changed in place and that `card` may still be used.
        QVERIFY(awaitTask(rig.account->signIn("demo@talvix.test", "demo-password")).ok());
        QVERIFY(same);
        QCOMPARE(card->title(), QString("demo@talvix.test"));
        QCOMPARE(card->initial(), QString("D"));
        QCOMPARE(card->description(),
                 QString("Signed in. Use this Talvix account on all devices you want to protect."));
        QVERIFY(!card->signInButton()->isVisibleTo(card));
        QVERIFY(card->optionsButton()->isVisibleTo(card));
        QCOMPARE(card->optionsButton()->toolTip(), QString("Account options"));
        QVERIFY(card->devicesLink()->isVisibleTo(card));
        // The link starts where the texts above it start (it sat at the card's right edge).
        QTest::qWait(50);
        // Maps both left edges to the card's coordinates, as the two widgets may have different
        // parents. Up to 4 pixels apart is accepted: edges at 24 and 27 pass, 24 and 29 do not.
        const auto left = [card](QWidget* w) { return w->mapTo(card, QPoint(0, 0)).x(); };
        QVERIFY2(std::abs(left(card->devicesLink()) - left(card->manageButton())) <= 4,
                 qPrintable(QString("link at %1, button at %2")
                                .arg(left(card->devicesLink()))
                                .arg(left(card->manageButton()))));
    }

    // A session ended at the service shows as the signed-out card with the notice.
    void aSessionEndedElsewhereShowsTheNotice() {
        AccountPageRig rig;
        QVERIFY(rig.start(true));
        // Ends the session at the service only. The app still takes itself for signed in until
        // sync() asks the service.
        QCOMPARE(rig.demo.send("POST", "/demo/sessions/end", "{\"email\":\"demo@talvix.test\"}").status, 200);
        awaitTask(rig.account->sync());
        QCOMPARE(rig.profile()->description(), AccountService::signedOutElsewhere());
        QCOMPARE(rig.profile()->title(), QString("Talvix account"));
        QVERIFY(rig.profile()->signInButton()->isVisibleTo(rig.profile()));
        QVERIFY(!rig.profile()->optionsButton()->isVisibleTo(rig.profile()));
    }

    // "Sign in" on the card: the dialog, then the toast and the signed-in card.
    void signingInFromTheCardShowsTheToast() {
        AccountPageRig rig;
        QVERIFY(rig.start(false));
        QTest::mouseClick(rig.profile()->signInButton(), Qt::LeftButton);
        SignInForm* form = nullptr;
        // The form is created by the click and comes into view later, so both are waited for; &&
        // keeps isVisible() from being called on null.
        QTRY_VERIFY((form = rig.window.findChild<SignInForm*>()) && form->isVisible());
        QTest::keyClicks(form->emailField()->edit(), "demo@talvix.test");
        QTest::keyClicks(form->passwordField()->edit(), "demo-password");
        // Sends the form with the Return key from the password field, without the button.
        QTest::keyClick(form->passwordField()->edit(), Qt::Key_Return);
        // The title needs no wait of its own: by the time the toast is up, the card must already
        // show the account.
        QTRY_COMPARE_WITH_TIMEOUT(toastOn(&rig.window), QString("You're signed in."), 9000);
        QCOMPARE(rig.profile()->title(), QString("demo@talvix.test"));
    }

    // Only "signout" asks to sign out; a dismissed menu opens nothing.
    void theOptionsMenu() {
        AccountPageRig rig;
        QVERIFY(rig.start(true));
        rig.pick("");
        // Gives a dialog that opens by mistake the time to appear; checked at once, its absence
        // would prove nothing.
        QTest::qWait(100);
        QVERIFY(!rig.overlay());
        rig.pick("signout");
        QTRY_VERIFY(rig.overlay());
        QTRY_VERIFY(rig.overlay()->content()->isVisible());
        QPushButton* yes = nullptr;
        for (QPushButton* b : rig.overlay()->findChildren<QPushButton*>())
            if (b->text() == "Sign out")
                yes = b;
        QVERIFY(yes);
        yes->click();
        QTRY_VERIFY(!rig.account->signedIn());
        QCOMPARE(rig.profile()->title(), QString("Talvix account"));
        // The service's log is read apart from the account's state, so its line may come after the
        // app already shows as signed out.
        QTRY_COMPARE(count(rig.demo, "signout"), 1);
        // Signing out is not announced: an empty string means that no toast is up.
        QCOMPARE(toastOn(&rig.window), QString());
    }

    // While the deletion runs: the button, Enter, Cancel, Escape and the barrier do nothing.
    void aRunningDeletionTakesNoOtherInput() {
        AccountPageRig rig;
        QVERIFY(rig.start(true));
        DeleteDialog* dialog = rig.openDelete();
        QVERIFY(dialog);
        // Holds back the next delete request by 800 ms and only that one, so that the input below
        // falls into the time the dialog is busy.
        QCOMPARE(rig.demo
                     .send("POST", "/demo/fault",
                           "{\"path\": \"/api/account/delete\", \"mode\": \"slow\", \"count\": 1, "
                           "\"delay_ms\": 800}")
                     .status,
                 200);
        // A wrong password makes the service refuse, so the dialog survives and can be examined
        // after the reply.
        QTest::keyClicks(dialog->passwordField()->edit(), "wrong-password");
        dialog->deleteButton()->click();
        // Checked without a wait: the click itself must set the busy state, or a second click
        // could start another request.
        QVERIFY(dialog->busy());
        QVERIFY(!dialog->cancelButton()->isEnabled());
        dialog->deleteButton()->click();
        QTest::keyClick(dialog->passwordField()->edit(), Qt::Key_Return);
        dialog->cancelButton()->click();
        QTest::keyClick(dialog->passwordField()->edit(), Qt::Key_Escape);
        // A point in the overlay's corner, outside the dialog, where a click lands on the barrier.
        QTest::mouseClick(rig.overlay(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!rig.overlay()->closed());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 9000);
        // The second click and the Return key have added no request to the first.
        QCOMPARE(count(rig.demo, "delete"), 1);
        // Refused: it stays open with the server's sentence, and takes input again.
        QVERIFY(!rig.overlay()->closed());
        QCOMPARE(dialog->passwordField()->error(), std::optional<QString>("The password is not right."));
        QVERIFY(rig.account->signedIn());
        // One typed character is enough to clear the error.
        QTest::keyClicks(dialog->passwordField()->edit(), "x");
        QVERIFY(!dialog->passwordField()->error());
        QTest::keyClick(dialog->passwordField()->edit(), Qt::Key_Escape);
        // Closing may leave the dialog in place for a while, so either its absence or a closed
        // overlay will do. The order matters: the overlay is asked only while the dialog, and so
        // its overlay, is still found.
        QTRY_VERIFY(!rig.window.findChild<DeleteDialog*>() || rig.overlay()->closed());
    }

    // Only a truly empty password is stopped in the dialog. A single space goes to the service
    // untrimmed and is refused there. A session that has already ended also closes the dialog and
    // leaves the app signed out, but without the toast, as the account was not deleted by this
    // request.
    void deletingTheAccount_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("endedFirst"); // the server has ended the session already
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("error"); // empty: the dialog closes
        QTest::addColumn<QString>("toast");
        QTest::newRow("empty") << "" << false << false << "Type your password."
                               << "";
        QTest::newRow("one space is sent") << " " << false << true << "The password is not right."
                                           << "";
        QTest::newRow("deleted") << "demo-password" << false << true << ""
                                 << "Your account is deleted.";
        QTest::newRow("session ended") << "demo-password" << true << true << ""
                                       << "";
    }
    void deletingTheAccount() {
        QFETCH(QString, password);
        QFETCH(bool, endedFirst);
        QFETCH(bool, sent);
        QFETCH(QString, error);
        QFETCH(QString, toast);
        AccountPageRig rig;
        QVERIFY(rig.start(true));
        // Done while the page still shows the signed-in card, so the options menu can still open
        // the dialog and the deletion itself meets the ended session.
        if (endedFirst)
            QCOMPARE(rig.demo.send("POST", "/demo/sessions/end", "{\"email\":\"demo@talvix.test\"}").status,
                     200);
        DeleteDialog* dialog = rig.openDelete();
        QVERIFY(dialog);
        // The overlay may be deleted once it has closed; the pointer then turns null, which the
        // wait below counts as closed.
        QPointer<ModalOverlay> overlay(rig.overlay());
        QTest::keyClicks(dialog->passwordField()->edit(), password);
        QTest::keyClick(dialog->passwordField()->edit(), Qt::Key_Return);
        if (error.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!overlay || overlay->closed(), 9000);
            QVERIFY(!rig.account->signedIn());
            QCOMPARE(rig.profile()->title(), QString("Talvix account"));
            // Lets a toast come up before it is compared. The row that expects none would
            // otherwise pass too early.
            QTest::qWait(100);
            QCOMPARE(toastOn(&rig.window), toast);
        } else {
            // Passes at once for the empty password, which sends nothing; the other refused row
            // waits here for the reply.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 9000);
            QTest::qWait(100);
            QCOMPARE(dialog->passwordField()->error(), std::optional<QString>(error));
            // The dialog grows to show the sentence: it does not hide under a scroll.
            const QLabel* sentence = dialog->passwordField()->findChild<QLabel*>("fieldError");
            const QWidget* view = dialog->findChild<QScrollArea*>()->viewport();
            // Compares the sentence's rectangle with the visible part of the scroll area, in the
            // viewport's coordinates. It is retried because the dialog may still be growing.
            QTRY_VERIFY(view->rect().contains(QRect(sentence->mapTo(view, QPoint()), sentence->size())));
            QVERIFY(!overlay->closed());
            QVERIFY(rig.account->signedIn());
        }
        // Checks the log as well as the dialog: the empty password must leave 0 requests, the
        // other rows exactly 1.
        QCOMPARE(count(rig.demo, "delete"), sent ? 1 : 0);
    }

    // The web links open the account's pages on the account service's host.
    void theLinksOpenTheAccountPages() {
        AccountPageRig rig;
        QVERIFY(rig.start(true));
        QStringList opened;
        // The recorder takes the addresses instead of a browser, so the test can compare them.
        recordLinksForTests([&opened](const QString& url) { opened << url; });
        rig.profile()->manageButton()->click();
        rig.profile()->devicesLink()->click();
        // Waits for both clicks to be recorded; the list comparison then checks the order as well,
        // manage button first.
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened,
                 (QStringList{rig.demo.baseUrl() + "/account/", rig.demo.baseUrl() + "/account/devices/"}));
        // And the stand-in has both pages.
        QCOMPARE(rig.demo.send("GET", "/account/").status, 200);
        QCOMPARE(rig.demo.send("GET", "/account/devices/").status, 200);
    }
};

TALVIX_TEST_MAIN(AccountPageTest)
#include "account_page_test.moc"
