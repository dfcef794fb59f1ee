// The sign-in dialog against the stand-in account service: input checks, the five steps and their
// links, where each refusal shows, answers that come after the user moved on, and closing.

#include "core/platform/protector.h"
#include "core/secure_store.h"
#include "features/account/account_fields.h"
#include "features/account/account_service.h"
#include "features/account/sign_in_dialog.h"
#include "kit/app_theme.h"
#include "kit/modal_overlay.h"
#include "kit/pill_button.h"
#include "support/account_demo_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

using Step = SignInForm::Step;

namespace {

// The dialog over a window, with a service of its own on `baseUrl`.
struct SignInDialogRig {
    // Declared first and so destroyed last: the store that open() creates lies in this directory,
    // and the task and the window are gone before it is.
    TestHome home;
    QWidget window;
    // Not deleted by the rig; the window is handed to loadForTests() along with the options. Null
    // until open() has run.
    AccountService* account = nullptr;
    // Empty until open() starts the dialog, which lets the destructor tell "no dialog was started"
    // from "still waiting".
    std::optional<QCoro::Task<std::optional<QString>>> dialog;
    // Two levels: the outer optional says whether the dialog has ended, the inner one is its
    // answer. Closing without signing in gives an empty inner value, signing in gives an empty
    // string, and the tests tell these two apart.
    std::optional<std::optional<QString>> result; // set once the dialog completed
    SignInForm* form = nullptr;
    // Becomes null by itself when the overlay is deleted, so the destructor can test it. The plain
    // form pointer above does not, so a test that looks at the form after the dialog ended needs a
    // QPointer of its own.
    QPointer<ModalOverlay> overlay;

    // The dialog's wait ends from the event loop: it runs before the task goes.
    ~SignInDialogRig() {
        // A test that fails early leaves its dialog open, so it is closed here. The wait below
        // ends at once if no dialog was started or the result is already there, and gives up after
        // two seconds.
        if (overlay)
            overlay->close(0);
        (void)QTest::qWaitFor([this] { return !dialog || result.has_value(); }, 2000);
    }

    // Starts the service and the dialog, and returns true once the card can be seen. Everything
    // else in the rig uses the pointers set here, so tests check the return value before going on.
    bool open(const QString& baseUrl) {
        AccountService::TestOptions options;
        options.baseUrl = baseUrl;
        options.store = std::make_shared<SecureStore>(home.file("store"), userProtector(home.file("store")));
        // Below the 9000 ms that idle() waits, so a request that runs into this timeout still ends
        // within that wait.
        options.timeoutMs = 8000;
        account = awaitTask(AccountService::loadForTests(options, &window));
        window.resize(1240, 800);
        window.show();
        // The rig goes in as a parameter, not a capture. A parameter is copied into the
        // coroutine's frame, while captures live in the lambda object, which is gone at the end of
        // this statement although the coroutine is still suspended.
        dialog.emplace([](SignInDialogRig* rig) -> QCoro::Task<std::optional<QString>> {
            auto shown = showSignIn(&rig->window, *rig->account);
            std::optional<QString> text = co_await std::move(shown);
            // Stored before the coroutine returns, so tests and the destructor can watch for the
            // end by spinning the event loop, without awaiting the task.
            rig->result = text;
            co_return text;
        }(this));
        // Can be looked up straight away because a QCoro task starts running when it is called,
        // not when it is awaited: the dialog has been built up to its first suspension.
        overlay = window.findChild<ModalOverlay*>();
        form = window.findChild<SignInForm*>();
        // The pointers are tested first because the waiting lambda dereferences the overlay.
        return overlay && form && QTest::qWaitFor([this] { return overlay->content()->isVisible(); }, 3000);
    }

    // Replaces the field's text by key events, so the text passes through the same input handling
    // as a user's typing; setText() would bypass a validator.
    void type(AccountField* field, const QString& text) {
        field->edit()->clear();
        QTest::keyClicks(field->edit(), text);
    }
    // Looks among the form's current links for an exact match of the text. Callers click the
    // result directly, so the form must already be on a step that offers that link.
    QPushButton* link(const QString& text) const {
        for (QPushButton* b : form->links())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    void press() { QTest::mouseClick(form->mainButton(), Qt::LeftButton); }
    // Returns true at once if the form is not busy, so it does not prove that a request was sent;
    // tests check the step, an error or the service's output afterwards.
    bool idle() {
        return QTest::qWaitFor([this] { return !form->busy(); }, 9000);
    }
};

// Counts over the whole output so far, setup requests included. The blank after the name makes it
// match as a whole word, so an operation whose name merely begins the same way is not counted.
int countOf(AccountDemoProcess& demo, const QString& operation) {
    int n = 0;
    for (const QString& line : demo.output())
        if (line.startsWith(operation + ' '))
            ++n;
    return n;
}

QString mailboxCode(AccountDemoProcess& demo, const QString& email) {
    return demo.mailbox(email);
}

// Delays an answer to the given operation. For "login" and 600 the body is {"path":
// "/api/account/login", "mode": "slow", "count": 1, "delay_ms": 600}. Call it before the request
// it should hold up.
void slow(AccountDemoProcess& demo, const char* operation, int ms) {
    const QByteArray body = QByteArray("{\"path\": \"/api/account/") + operation +
                            "\", \"mode\": \"slow\", \"count\": 1, \"delay_ms\": " + QByteArray::number(ms) +
                            "}";
    // A failed QCOMPARE in a helper marks the test as failed but returns from the helper alone;
    // the calling test runs on.
    QCOMPARE(demo.send("POST", "/demo/fault", body).status, 200);
}

} // namespace

// A slot ending in _data supplies the rows for the test of the same name. Tests create their
// server before the rig, so the rig is destroyed first and its dialog closes while the server
// object still exists.
class SignInDialogTest : public QObject {
    Q_OBJECT

private slots:
    // A step that fits the window shows all of itself: no scroll bar for a few pixels the card's
    // height came out short of its content. One that does not fit scrolls.
    void aStepThatFitsHasNoScrollBar_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("link");
        for (const QSize size : {QSize(1240, 800), QSize(1600, 1000)}) {
            // The size becomes part of the row name, as in "forgot at 1600x1000", so that the
            // names stay distinct across both sizes.
            const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
            // An empty link means staying on the sign-in step the dialog opens with.
            QTest::newRow(qPrintable("sign in" + at)) << size << QString();
            QTest::newRow(qPrintable("create account" + at))
                << size << QStringLiteral("New here? Create an account");
            QTest::newRow(qPrintable("forgot" + at)) << size << QStringLiteral("Forgot your password?");
        }
        // The one row below the 500 px limit used in the test, so it takes the branch that expects
        // a scroll bar.
        QTest::newRow("create account in a short window")
            << QSize(1000, 420) << QStringLiteral("New here? Create an account");
    }
    void aStepThatFitsHasNoScrollBar() {
        QFETCH(QSize, size);
        QFETCH(QString, link);
        SignInDialogRig rig;
        QVERIFY(rig.open(QStringLiteral("http://127.0.0.1:9")));
        // Resized after the dialog is up, so the card has to follow a change of window size and
        // not just fit the size it opened with.
        rig.window.resize(size);
        if (!link.isEmpty())
            rig.link(link)->click();
        QTest::qWait(150);
        auto* area = rig.overlay->content()->findChild<QScrollArea*>();
        QVERIFY(area);
        if (size.height() < 500) {
            // Retried because the bar may appear a few event loop rounds after the resize. A
            // maximum above zero then shows that there is content to scroll to, not just a visible
            // bar.
            QTRY_VERIFY(area->verticalScrollBar()->isVisible());
            QVERIFY(area->verticalScrollBar()->maximum() > 0);
            return;
        }
        // Shows that the window is not what limits the card: at 800 px the card must stay below
        // 700. A scroll bar would then come from the card's own height being too small, which the
        // next check rules out.
        QVERIFY(rig.overlay->content()->height() < size.height() - 100); // room to grow: it fits
        QVERIFY2(!area->verticalScrollBar()->isVisible(),
                 qPrintable(QStringLiteral("card %1 px, content %2 px")
                                .arg(rig.overlay->content()->height())
                                .arg(area->widget()->sizeHint().height())));
    }

    // A keystroke repaints the field alone, not the dialog and the window behind it; the focused
    // field's border is brand blue, or the danger colour while it shows an error.
    void typingRepaintsOnlyTheField() {
        SignInDialogRig rig;
        QVERIFY(rig.open("http://127.0.0.1:9")); // nothing listens: nothing is sent
        // Lets the opening animation finish, since its repaints would otherwise be counted as
        // caused by the key.
        QTest::qWait(ModalOverlay::kDurationMs + 150);
        QWidget* surface = rig.window.findChild<QWidget*>("talvixSignIn"); // the dialog's surface
        QVERIFY(surface);
        QLineEdit* edit = rig.form->emailField()->edit();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Taking the focus repaints too; those paints should be over before the filters are
        // installed.
        QTest::qWait(20);
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                count += event->type() == QEvent::Paint ? 1 : 0;
                // False passes the event on, so the widgets still paint as usual while being
                // counted.
                return false;
            }
        } behind, field;
        // The surface and the form share one counter, so a paint of either makes it non-zero.
        surface->installEventFilter(&behind);
        rig.form->installEventFilter(&behind);
        edit->installEventFilter(&field);
        QTest::keyClick(edit, Qt::Key_A);
        // The field's own paint proves that the key took effect. The short wait after it gives a
        // late paint of the surface or form time to be counted before zero is expected.
        QTRY_VERIFY(field.count > 0);
        QTest::qWait(20);
        QCOMPARE(behind.count, 0);
        surface->removeEventFilter(&behind);
        rig.form->removeEventFilter(&behind);
        edit->removeEventFilter(&field);

        // Samples the left edge at half height, away from the corners. grab() renders the widget
        // on the spot, so no wait is needed after setError() below.
        const auto border = [edit] { return edit->grab().toImage().pixelColor(1, edit->height() / 2); };
        // Compares the sum of the three channel differences, leaving room for slight blending. Off
        // by 10 in each channel gives 30 and counts as near; off by 15 in each gives 45 and does
        // not.
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   40;
        };
        QVERIFY2(near(border(), shield().brand), qPrintable(border().name()));
        rig.form->emailField()->setError(QStringLiteral("Type your email address."));
        QVERIFY2(near(border(), shield().danger), qPrintable(border().name()));
    }

    // Checks show their sentences under the fields together and send nothing.
    void inputChecksSendNothing_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::addColumn<QString>("codeError");
        // Both sentences are expected from one press: the check must not stop at the first bad
        // field.
        QTest::newRow("sign in, both empty") << int(Step::signIn) << ""
                                             << ""
                                             << ""
                                             << "Type your email address."
                                             << "Type your password."
                                             << "";
        // One character short of the minimum. registerConfirmWithTheMailedCodeSignsIn covers the
        // other side of the limit with exactly ten.
        QTest::newRow("register, 9 characters") << int(Step::registerAccount) << "sam@example.com"
                                                << "123456789"
                                                << ""
                                                << ""
                                                << "Use at least 10 characters."
                                                << "";
        // An empty password gets its own sentence when registering, neither the one about length
        // nor the one used for signing in.
        QTest::newRow("register, no password") << int(Step::registerAccount) << "sam@example.com"
                                               << ""
                                               << ""
                                               << ""
                                               << "Choose a password."
                                               << "";
        // The blank is dropped on pasting, which leaves 12345. Five digits count as a wrong code,
        // not as a missing one, hence this sentence and not the one in the reset row.
        QTest::newRow("confirm, five digits pasted")
            << int(Step::confirm) << "sam@example.com"
            << ""
            << "123 45"
            << ""
            << ""
            << "The code has 6 digits. Check the email and try again.";
        QTest::newRow("reset, no code, short password") << int(Step::reset) << "sam@example.com"
                                                        << "short"
                                                        << ""
                                                        << ""
                                                        << "Use at least 10 characters."
                                                        << "Type the 6-digit code from the email.";
    }
    void inputChecksSendNothing() {
        QFETCH(int, step);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        QFETCH(QString, codeError);
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        SignInDialogRig rig;
        QVERIFY(rig.open(demo.baseUrl()));
        rig.type(rig.form->emailField(), email);
        // The email typed above survives the change of step, so it is not typed again.
        if (step == int(Step::registerAccount)) {
            rig.link("New here? Create an account")->click();
        } else if (step == int(Step::confirm)) {
            rig.type(rig.form->passwordField(), "new-password");
            rig.type(rig.form->emailField(), "new@talvix.test");
            rig.press(); // not confirmed yet: the stand-in sends it to the code
            QVERIFY(rig.idle());
            QCOMPARE(rig.form->step(), Step::confirm);
        } else if (step == int(Step::reset)) {
            rig.type(rig.form->emailField(), "demo@talvix.test");
            rig.link("Forgot your password?")->click();
            rig.press();
            QVERIFY(rig.idle());
            QCOMPARE(rig.form->step(), Step::reset);
        }
        QCOMPARE(int(rig.form->step()), step);
        // Taken after the setup above, whose own requests are already in the output and must not
        // count against the checks.
        const int sentBefore = int(demo.output().size());
        // Fields are filled only where the step shows them, so a row's value for a hidden field
        // has no effect.
        if (rig.form->passwordField()->isVisible())
            rig.type(rig.form->passwordField(), password);
        if (rig.form->codeField()->isVisible()) {
            // Pasted and not typed, so that "123 45" arrives in one piece. An empty code leaves
            // the field as clear() made it.
            QApplication::clipboard()->setText(code);
            rig.form->codeField()->edit()->clear();
            rig.form->codeField()->edit()->paste();
        }
        rig.press();
        // Read right after the press, without waiting, because the checks answer before the click
        // returns. An empty cell in the row stands for "no error".
        QCOMPARE(rig.form->emailField()->error().value_or(QString()), emailError);
        QCOMPARE(rig.form->passwordField()->error().value_or(QString()), passwordError);
        QCOMPARE(rig.form->codeField()->error().value_or(QString()), codeError);
        QVERIFY(!rig.form->busy());
        // Gives a request sent by mistake time to show up in the output before the sizes are
        // compared.
        QTest::qWait(200);
        QCOMPARE(int(demo.output().size()), sentBefore);
        // Typing in a field clears its error.
        if (!passwordError.isEmpty()) {
            QTest::keyClicks(rig.form->passwordField()->edit(), "x");
            QVERIFY(!rig.form->passwordField()->error());
        }
    }

    // Only ASCII digits, at most six, whether typed or pasted.
    void theCodeFieldKeepsSixDigits_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("pasted with a blank") << "123 45" << true << "12345";
        // Filtering has to come before cutting: the digits are 123456789, cut to 123456. Cutting
        // to six characters first would leave "123-45" and so just five digits.
        QTest::newRow("pasted, too long") << "123-456-789" << true << "123456";
        // Holds seven digits, so this row also shows that the seventh is refused when typed one
        // key at a time.
        QTest::newRow("typed letters") << "a1b2c3d4e5f6g7" << false << "123456";
        // The first three are Arabic-Indic digits, which QChar::isDigit() accepts; a filter built
        // on it would let them through.
        QTest::newRow("other digits") << QString::fromUtf8("١٢٣456") << true << "456";
    }
    void theCodeFieldKeepsSixDigits() {
        QFETCH(QString, input);
        QFETCH(bool, pasted);
        QFETCH(QString, kept);
        TestHome home;
        AccountService::TestOptions options;
        options.baseUrl = "http://127.0.0.1:9";
        options.store = std::make_shared<SecureStore>(home.file("s"), userProtector(home.file("s")));
        // No window is passed here, unlike in the rig, so the unique_ptr owns the service. The
        // form is declared after it because it refers to the service and must be destroyed first.
        std::unique_ptr<AccountService> account(awaitTask(AccountService::loadForTests(options)));
        SignInForm form(*account);
        QLineEdit* code = form.codeField()->edit();
        if (pasted) {
            QApplication::clipboard()->setText(input);
            code->paste();
        } else {
            QTest::keyClicks(code, input);
        }
        QCOMPARE(code->text(), kept);
    }

    // Ten characters are enough; the code from the mailbox signs in and closes with "".
    void registerConfirmWithTheMailedCodeSignsIn() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        SignInDialogRig rig;
        QVERIFY(rig.open(demo.baseUrl()));
        rig.link("New here? Create an account")->click();
        QCOMPARE(rig.form->title(), QString("Create your account"));
        QVERIFY(rig.form->nameField()->isVisible());
        QCOMPARE(rig.form->passwordField()->label(), QString("Password (at least 10 characters)"));
        rig.type(rig.form->nameField(), "Sam Reed");
        // The blanks around the address are deliberate: the subtitle below and the account's email
        // at the end must show it without them.
        rig.type(rig.form->emailField(), " sam@example.com ");
        rig.type(rig.form->passwordField(), "1234567890");
        rig.press();
        QVERIFY(rig.idle());
        QCOMPARE(rig.form->step(), Step::confirm);
        QCOMPARE(rig.form->subtitle(),
                 QString("Enter the 6-digit code we sent to sam@example.com. It works for 15 minutes."));
        QVERIFY(rig.form->codeField()->edit()->text().isEmpty());
        // A wrong code shows under the field.
        rig.type(rig.form->codeField(), "000000");
        rig.press();
        QVERIFY(rig.idle());
        QVERIFY(rig.form->codeField()->error().has_value());
        // "Send a new code" sends "resend" here.
        rig.link("Send a new code")->click();
        QVERIFY(rig.idle());
        QCOMPARE(rig.form->info(), QString("A new code is on its way. Older codes no longer work."));
        // The same link text stands for different operations in the code and reset steps, so the
        // counts are what tells them apart. aForgottenPasswordIsResetAndSignsIn expects the
        // reverse.
        QCOMPARE(countOf(demo, "resend"), 1);
        QCOMPARE(countOf(demo, "forgot"), 0);
        // Read after the new code was asked for, since the one mailed at registration no longer
        // works by now.
        const QString code = mailboxCode(demo, "sam@example.com");
        QCOMPARE(code.size(), 6);
        rig.type(rig.form->codeField(), code);
        QTest::keyClick(rig.form->codeField()->edit(), Qt::Key_Return); // Enter submits here
        QTRY_VERIFY_WITH_TIMEOUT(rig.result.has_value(), 9000);
        // Compares the inner optional: it must hold an empty string, which is not the same as the
        // empty optional that closing the dialog gives.
        QCOMPARE(*rig.result, std::optional<QString>(QString()));
        QVERIFY(rig.account->signedIn());
        QCOMPARE(rig.account->email(), std::optional<QString>("sam@example.com"));
    }

    // "email_not_verified" opens the code step with the server's sentence as the note.
    void anUnconfirmedAddressGoesToTheCode() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        SignInDialogRig rig;
        QVERIFY(rig.open(demo.baseUrl()));
        rig.type(rig.form->emailField(), "new@talvix.test");
        rig.type(rig.form->passwordField(), "new-password");
        // Enter in the password field submits on the sign-in step; the main button is not used
        // here.
        QTest::keyClick(rig.form->passwordField()->edit(), Qt::Key_Return);
        QVERIFY(rig.idle());
        QCOMPARE(rig.form->step(), Step::confirm);
        QCOMPARE(rig.form->info(), QString("Confirm your e-mail address first. We sent you a code."));
        QVERIFY(rig.form->codeField()->edit()->text().isEmpty());
        QVERIFY(!rig.account->signedIn());
    }

    // forgot -> reset -> signed in; "Send a new code" in reset asks for another reset code.
    void aForgottenPasswordIsResetAndSignsIn() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        SignInDialogRig rig;
        QVERIFY(rig.open(demo.baseUrl()));
        rig.type(rig.form->emailField(), "demo@talvix.test");
        rig.link("Forgot your password?")->click();
        QCOMPARE(rig.form->step(), Step::forgot);
        QVERIFY(!rig.form->passwordField()->isVisible());
        QTest::keyClick(rig.form->emailField()->edit(), Qt::Key_Return); // Enter submits in forgot
        QVERIFY(rig.idle());
        QCOMPARE(rig.form->step(), Step::reset);
        rig.link("Send a new code")->click();
        QVERIFY(rig.idle());
        // One from submitting the forgot step and one from the link.
        QCOMPARE(countOf(demo, "forgot"), 2);
        QCOMPARE(countOf(demo, "resend"), 0);
        rig.type(rig.form->codeField(), mailboxCode(demo, "demo@talvix.test"));
        // Enter in the code moves on to the password here.
        QTest::keyClick(rig.form->codeField()->edit(), Qt::Key_Return);
        QVERIFY(rig.form->passwordField()->edit()->hasFocus());
        rig.type(rig.form->passwordField(), "a-new-password");
        rig.press();
        QTRY_VERIFY_WITH_TIMEOUT(rig.result.has_value(), 9000);
        QVERIFY(rig.account->signedIn());
        QCOMPARE(countOf(demo, "reset"), 1);
        // The reset does not sign in by itself: a separate login request follows it, and both must
        // succeed before the dialog closes.
        QCOMPARE(countOf(demo, "login"), 1);
    }

    // A reset whose sign-in then fails leads back to signing in, with the note.
    void aResetWhoseSignInFailsLeadsBackWithANote() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        SignInDialogRig rig;
        QVERIFY(rig.open(demo.baseUrl()));
        rig.type(rig.form->emailField(), "demo@talvix.test");
        rig.link("Forgot your password?")->click();
        rig.press();
        QVERIFY(rig.idle());
        rig.type(rig.form->codeField(), mailboxCode(demo, "demo@talvix.test"));
        rig.type(rig.form->passwordField(), "a-new-password");
        // Set after the reset step is reached and before the press. It names the login path alone,
        // so the password change goes through and the sign-in that follows it is answered with
        // 503.
        QCOMPARE(
            demo.send(
                    "POST", "/demo/fault",
                    "{\"path\": \"/api/account/login\", \"mode\": \"error\", \"status\": 503, \"count\": 1}")
                .status,
            200);
        rig.press();
        QVERIFY(rig.idle());
        QCOMPARE(rig.form->step(), Step::signIn);
        QCOMPARE(rig.form->info(), QString("Your password is changed. Sign in with it."));
        QVERIFY(!rig.result);
        // The address is kept, so the user has just the new password to type.
        QCOMPARE(rig.form->emailField()->edit()->text(), QString("demo@talvix.test"));
    }

    // Pressing twice while the first request runs sends one.
    void aDoublePressSendsOne() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        SignInDialogRig rig;
        QVERIFY(rig.open(demo.baseUrl()));
        // Keeps the first request open long enough for the second click and the Enter key to
        // arrive while it runs.
        slow(demo, "login", 600);
        rig.type(rig.form->emailField(), "demo@talvix.test");
        // A wrong password keeps the dialog open, so the form can still be examined after the
        // answer.
        rig.type(rig.form->passwordField(), "wrong-password");
        rig.press();
        QVERIFY(rig.form->busy());
        QVERIFY(rig.form->mainButton()->busy());
        rig.press();
        QTest::keyClick(rig.form->passwordField()->edit(), Qt::Key_Return);
        QVERIFY(rig.idle());
        // Retried first because the output line may arrive later than the answer does; the fixed
        // wait and second comparison then show that no other request follows.
        QTRY_COMPARE(countOf(demo, "login"), 1);
        QTest::qWait(200);
        QCOMPARE(countOf(demo, "login"), 1);
        QCOMPARE(rig.form->passwordField()->error(),
                 std::optional<QString>("The e-mail address or password is not right."));
    }

    // Where each refusal shows, by its code.
    void refusalsShowWhereTheirCodeSays_data() {
        QTest::addColumn<QString>("code"); // "-": no answer at all
        QTest::addColumn<QString>("place");
        QTest::newRow("invalid_email") << "invalid_email"
                                       << "email";
        QTest::newRow("email_taken") << "email_taken"
                                     << "email";
        QTest::newRow("invalid_credentials") << "invalid_credentials"
                                             << "password";
        QTest::newRow("weak_password") << "weak_password"
                                       << "password";
        QTest::newRow("code_invalid") << "code_invalid"
                                      << "code";
        QTest::newRow("code_expired") << "code_expired"
                                      << "code";
        QTest::newRow("another code") << "rate_limited"
                                      << "general";
        // The error object then carries a message but no code, and the sentence must still be
        // shown.
        QTest::newRow("no code") << ""
                                 << "general";
        QTest::newRow("no server") << "-"
                                   << "general";
    }
    void refusalsShowWhereTheirCodeSays() {
        QFETCH(QString, code);
        QFETCH(QString, place);
        // A fake server can answer a sign-in with any code, even one that belongs to another step,
        // so the place is shown to depend on the code alone. The status is 400 for each answer and
        // gives no hint.
        FakeEngineServer server;
        QVERIFY(server.listen());
        const QString sentence = "Refused as " + code + ".";
        QJsonObject error{{"message", sentence}};
        if (!code.isEmpty())
            error.insert("code", code);
        server.answerAll(FakeAnswer::json(QJsonObject{{"error", error}}, 400));
        // Read before the server may be closed: the "-" row needs the number of a port that has
        // just stopped listening.
        quint16 port = server.port();
        if (code == "-")
            server.close();
        SignInDialogRig rig;
        QVERIFY(rig.open(QString("http://127.0.0.1:%1").arg(port)));
        rig.type(rig.form->emailField(), "sam@example.com");
        rig.type(rig.form->passwordField(), "a-good-password");
        rig.press();
        QVERIFY(rig.idle());
        const QString shown = code == "-" ? AccountService::couldNotReach() : sentence;
        // All four places are compared, so the sentence must appear in the expected one and
        // nowhere else.
        QCOMPARE(rig.form->emailField()->error().value_or(QString()), place == "email" ? shown : QString());
        QCOMPARE(rig.form->passwordField()->error().value_or(QString()),
                 place == "password" ? shown : QString());
        // For the two code rows the error is set on the code field although the form stays on the
        // sign-in step.
        QCOMPARE(rig.form->codeField()->error().value_or(QString()), place == "code" ? shown : QString());
        QCOMPARE(rig.form->generalError(), place == "general" ? shown : QString());
        QCOMPARE(rig.form->step(), Step::signIn);
    }

    // A step change keeps the e-mail and password, empties the code and hides the password.
    void aStepChangeKeepsTheTypedTexts() {
        TestHome home;
        AccountService::TestOptions options;
        options.baseUrl = "http://127.0.0.1:9";
        options.store = std::make_shared<SecureStore>(home.file("s"), userProtector(home.file("s")));
        std::unique_ptr<AccountService> account(awaitTask(AccountService::loadForTests(options)));
        SignInForm form(*account);
        form.emailField()->edit()->setText("sam@example.com");
        form.passwordField()->edit()->setText("secret words");
        // The tooltip names what the next trigger will do, not the present state.
        QCOMPARE(form.showPasswordAction()->toolTip(), QString("Show password"));
        form.showPasswordAction()->trigger();
        QCOMPARE(form.passwordField()->edit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(form.showPasswordAction()->toolTip(), QString("Hide password"));
        // Links are taken by position here: on the sign-in step 0 leads to forgot and 1 to
        // register, and on those two steps 0 leads back. Reordering the links breaks this test.
        form.links()[0]->click(); // to forgot
        QCOMPARE(form.step(), Step::forgot);
        form.links()[0]->click(); // back to sign in
        QCOMPARE(form.step(), Step::signIn);
        QCOMPARE(form.emailField()->edit()->text(), QString("sam@example.com"));
        QCOMPARE(form.passwordField()->edit()->text(), QString("secret words"));
        // The password was made readable above, so this shows that the step changes hide it again
        // while keeping its text.
        QCOMPARE(form.passwordField()->edit()->echoMode(), QLineEdit::Password);
        QVERIFY(!form.passwordShown());
        form.links()[1]->click(); // to register
        // Set directly while the register step is shown, so that the next step change has
        // something to empty.
        form.codeField()->edit()->setText("123");
        form.links()[0]->click();
        QVERIFY(form.codeField()->edit()->text().isEmpty());
    }

    // An answer for a step the user has left is dropped; a finished sign-in still closes.
    void answersForALeftStep_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("closes");
        QTest::newRow("refused: dropped") << "wrong-password" << false;
        QTest::newRow("signed in: closes") << "demo-password" << true;
    }
    void answersForALeftStep() {
        QFETCH(QString, password);
        QFETCH(bool, closes);
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        SignInDialogRig rig;
        QVERIFY(rig.open(demo.baseUrl()));
        // Long enough for the user's change of step to happen before the answer arrives.
        slow(demo, "login", 700);
        rig.type(rig.form->emailField(), "demo@talvix.test");
        rig.type(rig.form->passwordField(), password);
        rig.press();
        QVERIFY(rig.form->busy());
        // The links work while busy.
        rig.link("Forgot your password?")->click();
        QCOMPARE(rig.form->step(), Step::forgot);
        // Leaving the step does not end the request: the form stays busy until the answer is in,
        // so this waits for the very answer that may have to be dropped.
        QVERIFY(rig.idle());
        QTest::qWait(100);
        // One flag covers both expectations: the right password signs in and ends the dialog even
        // from the forgot step, the wrong one does neither.
        QCOMPARE(rig.result.has_value(), closes);
        QCOMPARE(rig.account->signedIn(), closes);
        if (!closes) {
            QCOMPARE(rig.form->step(), Step::forgot);
            QVERIFY(!rig.form->passwordField()->error());
            QVERIFY(rig.form->generalError().isEmpty());
        }
    }

    // The close button, Escape: nothing. A click beside the card: still open. Passwords go.
    void closingGivesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("escape") << "escape";
        QTest::newRow("while a request waits") << "waiting";
    }
    void closingGivesNothing() {
        QFETCH(QString, how);
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        SignInDialogRig rig;
        QVERIFY(rig.open(demo.baseUrl()));
        rig.type(rig.form->emailField(), "demo@talvix.test");
        rig.type(rig.form->passwordField(), "demo-password");
        // A point near the overlay's top left corner, outside the card. The short wait gives a
        // close set off by the click time to show.
        QTest::mouseClick(rig.overlay, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::qWait(50);
        QVERIFY(!rig.overlay->closed());
        // Follows the form past the end of the dialog, when rig.form may point to a deleted
        // object.
        QPointer<SignInForm> form(rig.form);
        if (how == "waiting") {
            // Unlike the other faults this has no count, and it is lifted further down by
            // /demo/fault/clear. Until then the sign-in gets no answer.
            QCOMPARE(
                demo.send("POST", "/demo/fault", "{\"path\": \"/api/account/login\", \"mode\": \"hang\"}")
                    .status,
                200);
            rig.press();
            QVERIFY(rig.form->busy());
        }
        // Sent to the password field, so Escape must work while the user is typing, not just when
        // the dialog itself has the focus.
        if (how == "escape")
            QTest::keyClick(rig.form->passwordField()->edit(), Qt::Key_Escape);
        else
            rig.form->window()->findChild<QPushButton*>("closeSignIn")->click();
        QTRY_VERIFY(rig.result.has_value());
        QCOMPARE(*rig.result, std::optional<QString>());
        // The form may be deleted already. If it still exists, its password must have been
        // emptied.
        if (form)
            QVERIFY(form->passwordField()->edit()->text().isEmpty());
        if (how == "waiting") {
            QTRY_VERIFY(!form); // the form goes with the dialog while its request still waits
            demo.send("POST", "/demo/fault/clear");
            QTRY_COMPARE_WITH_TIMEOUT(countOf(demo, "login"), 1, 9000);
            QTest::qWait(100); // the late answer finds no form and changes nothing shown
        }
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
TALVIX_TEST_MAIN(SignInDialogTest)
#include "sign_in_dialog_test.moc"
