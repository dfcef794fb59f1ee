/*
 * Runs the account steps (sign in, register, confirm by code, ask for a reset code, set a new
 * password) in one form, shown on a card in a modal overlay. showSignIn puts the three together
 * and waits for the overlay to close; the form checks the input, calls the account service and
 * moves between steps with go(). The steps share one set of fields, so an e-mail typed in one is
 * still there for the next. m_busy allows one request at a time, and m_visit, raised by each go(),
 * tells a returning answer whether the user has moved on meanwhile.
 */
#include "features/account/sign_in_dialog.h"

#include "core/async.h"
#include "core/validation.h"
#include "features/account/account_fields.h"
#include "features/account/account_service.h"
#include "kit/app_theme.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/pill_button.h"
#include "kit/plain_label.h"
#include "kit/talvix_mark.h"
#include "kit/talvix_style.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace talvix {
namespace {

using Step = SignInForm::Step;

constexpr int kMaxWidth = 460;
constexpr int kMinWidth = 320;
constexpr int kCodeDigits = 6;

QString newCodeSent() {
    return QStringLiteral("A new code is on its way. Older codes no longer work.");
}

// Shown on the sign-in step when the reset went through but the sign-in that follows it did not.
QString passwordChanged() {
    return QStringLiteral("Your password is changed. Sign in with it.");
}

// Applied only where a password is chosen; signing in just asks that the field is not empty.
// Nothing is trimmed, so spaces count: 9 characters are refused, 10 pass. size() counts UTF-16
// units, so a character outside the basic plane counts as two.
std::optional<QString> newPasswordProblem(const QString& password) {
    if (password.isEmpty())
        return QStringLiteral("Choose a password.");
    if (password.size() < 10)
        return QStringLiteral("Use at least 10 characters.");
    return std::nullopt;
}

// In these steps the password is a new one, so refresh() puts the length rule into the field's
// label.
bool choosesPassword(Step step) {
    return step == Step::registerAccount || step == Step::reset;
}

// What a link of a step does.
enum class LinkAction { none, resend, toSignIn, toRegister, toForgot };

// The text and the action at one index belong to the same link. An empty text hides that link, and
// its action is then none.
struct StepLook {
    QString title;
    QString mainLabel;
    QString links[2];
    LinkAction actions[2];
};

// There is no default case, so a compiler that checks switches over enums can point at a step
// added without a look. The empty look at the end is only for a value no case covers.
StepLook lookOf(Step step) {
    switch (step) {
    case Step::signIn:
        return {QStringLiteral("Sign in to Talvix"),
                QStringLiteral("Sign in"),
                {QStringLiteral("Forgot your password?"), QStringLiteral("New here? Create an account")},
                {LinkAction::toForgot, LinkAction::toRegister}};
    case Step::registerAccount:
        return {QStringLiteral("Create your account"),
                QStringLiteral("Create account"),
                {QStringLiteral("Already have an account? Sign in"), QString()},
                {LinkAction::toSignIn, LinkAction::none}};
    case Step::confirm:
        return {QStringLiteral("Check your email"),
                QStringLiteral("Confirm"),
                {QStringLiteral("Send a new code"), QStringLiteral("Use a different email")},
                {LinkAction::resend, LinkAction::toRegister}};
    case Step::forgot:
        return {QStringLiteral("Reset your password"),
                QStringLiteral("Send code"),
                {QStringLiteral("Back to sign in"), QString()},
                {LinkAction::toSignIn, LinkAction::none}};
    case Step::reset:
        return {QStringLiteral("Choose a new password"),
                QStringLiteral("Save password"),
                {QStringLiteral("Send a new code"), QStringLiteral("Back to sign in")},
                {LinkAction::resend, LinkAction::toSignIn}};
    }
    return {};
}

// The dialog's card: the theme's surface with rounded corners, the form scrolling inside, and the
// close button at the top right.
class SignInCard : public AccountDialogSurface {
public:
    explicit SignInCard(SignInForm* form, QWidget* parent = nullptr)
        : AccountDialogSurface(24, parent), m_form(form) {
        setObjectName(QStringLiteral("talvixSignIn"));
        setMinimumWidth(kMinWidth);
        setMaximumWidth(kMaxWidth);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        // The scroll area takes ownership of the form and, being resizable, keeps it as wide as
        // the viewport.
        m_scroll->setWidget(form);
        // Has to come after setWidget(), which turns the form's background filling on; left on, it
        // would cover the card's surface.
        form->setAutoFillBackground(false);
        outer->addWidget(m_scroll);
        // A child of the card outside its layout, so it floats above the scrolling form and stays
        // put; resizeEvent places it.
        m_close = new QPushButton(this);
        m_close->setObjectName(QStringLiteral("closeSignIn"));
        m_close->setProperty("kind", QStringLiteral("text"));
        m_close->setToolTip(QStringLiteral("Close"));
        m_close->setAccessibleName(QStringLiteral("Close"));
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setFixedSize(36, 36);
        restyle();
        connect(&AppTheme::instance(), &AppTheme::changed, this, &SignInCard::restyle);
        // Lets the card notice when the form's layout changes, see eventFilter.
        form->installEventFilter(this);
    }

    QPushButton* closeButton() const { return m_close; }

    bool hasHeightForWidth() const override { return true; }
    // The outer layout has no margins, so the form's height at a given width is the card's as
    // well.
    int heightForWidth(int width) const override { return m_form->heightForWidth(width); }
    QSize sizeHint() const override { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Twelve pixels in from the top and right edges: on a card 460 wide the 36 pixel button
        // starts at 412. Raising it keeps the scroll area from covering it.
        m_close->move(width() - m_close->width() - 12, 12);
        m_close->raise();
        fitScrollBar();
    }
    // A step that shows other fields or a note changes the card's height.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A layout request comes when something in the form is shown, hidden or changes its size
        // hint. The refit is queued, so it runs after the current change is complete instead of in
        // the middle of it. A card whose parent is not an overlay skips it.
        if (watched == m_form && event->type() == QEvent::LayoutRequest)
            if (auto* overlay = qobject_cast<ModalOverlay*>(parentWidget()))
                QMetaObject::invokeMethod(
                    this,
                    [this, overlay = QPointer<ModalOverlay>(overlay)] {
                        // The overlay can be gone by the time the queued call runs. If the card
                        // itself is gone, Qt drops the call, as the card is its context object.
                        if (overlay)
                            overlay->refit();
                        fitScrollBar();
                    },
                    Qt::QueuedConnection);
        // The event always goes on to the form; the filter only watches.
        return QWidget::eventFilter(watched, event);
    }

private:
    // The scroll area measures the form at the width it has now: a bar shown while the card was
    // still shorter (between two steps) narrowed it, and the narrower form then seemed not to fit
    // the card made for the full width. The bar shows only where the whole form does not fit.
    void fitScrollBar() {
        // Measured at the card's width, not the viewport's, so a visible bar cannot influence the
        // result. A form that needs 520 pixels gets no bar on a card 520 high, and may get one on
        // a card 400 high.
        const bool fits = m_form->heightForWidth(width()) <= height();
        m_scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }

    // The icon is a pixmap drawn in one colour, so it has to be made again for each theme.
    void restyle() {
        m_close->setIcon(
            QIcon(iconPixmap(u"close", 20, shield().muted, IconStyle::Outlined, devicePixelRatioF())));
        m_close->setIconSize(QSize(20, 20));
        update();
    }

    SignInForm* m_form;
    QScrollArea* m_scroll;
    QPushButton* m_close;
};

} // namespace

// Creates the widgets of all steps once; later steps only show, hide and relabel them. The order
// in which they join the column is their order on screen. refresh() comes last because it touches
// nearly all of them.
SignInForm::SignInForm(AccountService& account, QWidget* parent) : QWidget(parent), m_account(account) {
    setObjectName(QStringLiteral("signInForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(14);
    column->addWidget(new TalvixMark(52), 0, Qt::AlignLeft);
    column->addSpacing(2);
    m_titleLabel = brandTitle(QString(), 24, 700);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setObjectName(QStringLiteral("signInTitle"));
    column->addWidget(m_titleLabel);
    m_subtitleLabel = themedLabel(QString(), 14, QFont::Normal, &ShieldColors::muted, true);
    m_subtitleLabel->setObjectName(QStringLiteral("signInSubtitle"));
    column->addWidget(m_subtitleLabel);
    // For news such as a new code being sent. Errors that belong to no field go to m_error,
    // further down.
    m_info = new AccountNote(&ShieldColors::accent);
    m_info->setObjectName(QStringLiteral("signInInfo"));
    column->addWidget(m_info);

    m_name = new AccountField(QStringLiteral("Your name (optional)"));
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->edit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_email = new AccountField(QStringLiteral("Email"));
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                         Qt::ImhNoPredictiveText);
    m_code = new AccountField(QStringLiteral("6-digit code"));
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    m_password = new AccountField(QStringLiteral("Password"));
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setSecret(true);
    // Created without icon or text; setShowPassword() supplies both, first through the restyle
    // call at the end of the constructor.
    m_eye = m_password->edit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("showPassword"));
    connect(m_eye, &QAction::triggered, this, [this] { setShowPassword(!m_showPassword); });
    for (AccountField* field : {m_name, m_email, m_code, m_password}) {
        column->addWidget(field);
        // The field is captured so that enterPressed can tell where Enter was pressed.
        connect(field->edit(), &QLineEdit::returnPressed, this, [this, field] { enterPressed(field); });
    }
    // Typing in a field clears its error.
    for (AccountField* field : {m_email, m_code, m_password})
        connect(field->edit(), &QLineEdit::textEdited, field, [field] { field->setError(std::nullopt); });
    // textChanged, unlike textEdited, also fires for text set by the program, so that goes through
    // the filter too.
    connect(m_code->edit(), &QLineEdit::textChanged, this, &SignInForm::filterCode);

    m_error = new AccountNote(&ShieldColors::danger);
    m_error->setObjectName(QStringLiteral("signInError"));
    column->addWidget(m_error);
    m_main = new PillButton(QString(), {}, [this] { submit(); });
    m_main->setObjectName(QStringLiteral("signInMain"));
    m_main->setExpand(true);
    column->addSpacing(2);
    column->addWidget(m_main);
    // The full-width button's shadow needs room at the sides, or the form cuts it.
    const int side = std::max(28, std::max(m_main->shadowMargins().left(), m_main->shadowMargins().right()));
    // Set a second time because the shadow is known only once the button exists. A shadow of 34
    // pixels makes both sides 34, one of 20 leaves them at 28.
    column->setContentsMargins(side, 28, side, 24);
    // Two buttons serve all steps. A click looks up the action of the step shown at that moment,
    // so the connections stay the same when the step changes.
    for (int i = 0; i < 2; ++i) {
        auto* link = new QPushButton;
        link->setProperty("kind", QStringLiteral("text"));
        link->setCursor(Qt::PointingHandCursor);
        link->setObjectName(QStringLiteral("signInLink%1").arg(i));
        connect(link, &QPushButton::clicked, this, [this, i] {
            switch (lookOf(m_step).actions[i]) {
            case LinkAction::resend:
                resend();
                break;
            case LinkAction::toSignIn:
                go(Step::signIn);
                break;
            case LinkAction::toRegister:
                go(Step::registerAccount);
                break;
            case LinkAction::toForgot:
                go(Step::forgot);
                break;
            case LinkAction::none:
                break;
            }
        });
        m_links[i] = link;
        column->addWidget(link, 0, Qt::AlignHCenter);
    }
    const auto restyle = [this] {
        // Repeats the current state only to redraw the eye in the new theme's colour; a password
        // being shown stays shown.
        setShowPassword(m_showPassword);
        const QColor accent = shield().accent;
        WidgetLook look;
        // Built from the three channels alone, the colour is opaque even if the accent is partly
        // transparent.
        look.text = QColor(accent.red(), accent.green(), accent.blue());
        look.weight = QFont::DemiBold;
        for (QPushButton* link : m_links)
            TalvixStyle::setLook(link, look);
    };
    connect(&AppTheme::instance(), &AppTheme::changed, this, restyle);
    restyle();
    refresh();
}

SignInForm::~SignInForm() {
    clearSecrets();
}

QString SignInForm::title() const {
    return m_titleLabel->text();
}

QString SignInForm::subtitle() const {
    return m_subtitleLabel->text();
}

QString SignInForm::info() const {
    return m_info->text();
}

QString SignInForm::generalError() const {
    return m_error->text();
}

QList<QPushButton*> SignInForm::links() const {
    QList<QPushButton*> shown;
    // Tests isHidden() rather than isVisible(): a link of the current step counts even while the
    // form itself is not on screen.
    for (QPushButton* link : m_links)
        if (!link->isHidden())
            shown << link;
    return shown;
}

// Runs when the overlay finishes and again on destruction, so the field is emptied even if the
// form lives on for a while after closing. The e-mail and the code are left alone.
void SignInForm::clearSecrets() {
    m_password->edit()->clear();
}

void SignInForm::refresh() {
    const StepLook look = lookOf(m_step);
    // The confirm and reset steps hide the e-mail field but name its address in their text, so it
    // is read here whether shown or not.
    const QString email = m_email->edit()->text().trimmed();
    QString subtitle;
    switch (m_step) {
    case Step::signIn:
        subtitle =
            QStringLiteral("Signing in is optional. It connects this computer to your Talvix account.");
        break;
    case Step::registerAccount:
        subtitle = QStringLiteral("An account is optional: everything keeps working without one.");
        break;
    case Step::confirm:
        subtitle = QStringLiteral("Enter the 6-digit code we sent to ") + email +
                   QStringLiteral(". It works for 15 minutes.");
        break;
    case Step::forgot:
        subtitle = QStringLiteral("We'll email you a code to set a new one.");
        break;
    case Step::reset:
        subtitle = QStringLiteral("Enter the 6-digit code we sent to ") + email +
                   QStringLiteral(", if it has an account with us.");
        break;
    }
    m_titleLabel->setText(look.title);
    m_subtitleLabel->setText(subtitle);
    m_main->setLabel(look.mainLabel);
    m_name->setVisible(m_step == Step::registerAccount);
    m_email->setVisible(m_step == Step::signIn || m_step == Step::registerAccount || m_step == Step::forgot);
    m_code->setVisible(m_step == Step::confirm || m_step == Step::reset);
    // One field serves both the existing password and a new one; only its label changes.
    m_password->setVisible(m_step == Step::signIn || choosesPassword(m_step));
    m_password->setLabel(choosesPassword(m_step) ? QStringLiteral("Password (at least 10 characters)")
                                                 : QStringLiteral("Password"));
    for (int i = 0; i < 2; ++i) {
        m_links[i]->setText(look.links[i]);
        m_links[i]->setVisible(!look.links[i].isEmpty());
    }
}

// The icon and tooltip name what a click will do, not the present state: while the password is
// readable they offer to hide it.
void SignInForm::setShowPassword(bool shown) {
    m_showPassword = shown;
    m_password->setSecret(!shown);
    m_eye->setIcon(QIcon(iconPixmap(shown ? u"visibility_off" : u"visibility", 20, shield().muted,
                                    IconStyle::Outlined, devicePixelRatioF())));
    m_eye->setToolTip(shown ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    m_eye->setText(m_eye->toolTip());
}

void SignInForm::setBusy(bool busy) {
    m_busy = busy;
    m_main->setBusy(busy);
}

void SignInForm::clearErrors() {
    m_email->setError(std::nullopt);
    m_password->setError(std::nullopt);
    m_code->setError(std::nullopt);
    m_error->setText(std::nullopt);
}

// Every change of step goes through here. Raising m_visit makes an answer still under way out of
// date, even if the user comes back to the same step. The name, e-mail and password stay; the code
// is emptied and the password hidden again. m_busy is left alone, so a running request still
// blocks the next one.
void SignInForm::go(Step step, const std::optional<QString>& info) {
    clearErrors();
    m_step = step;
    ++m_visit;
    m_info->setText(info);
    m_code->edit()->clear();
    setShowPassword(false);
    // Has to run before the search below, which goes by the fields' hidden flags.
    refresh();
    // The first field of the step takes the typing.
    for (AccountField* field : {m_name, m_email, m_code, m_password}) {
        // isHidden() gives the field's own flag, so the right one is found even before the form is
        // on screen: the name when registering, the code when confirming. Focus moves only if the
        // form is visible.
        if (!field->isHidden()) {
            if (isVisible())
                field->edit()->setFocus();
            break;
        }
    }
}

// Keeps the first six ASCII digits and drops everything else, so a pasted "12 34-567" becomes
// "123456".
void SignInForm::filterCode() {
    QLineEdit* edit = m_code->edit();
    const QString text = edit->text();
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9' && digits.size() < kCodeDigits)
            digits += c;
    // setText() triggers this method again; that second run finds only digits, changes nothing and
    // so ends the recursion.
    if (digits != text) {
        // Read before setText(), which moves the cursor to the end. It is limited to the new
        // length: position 9 in a text cut to 6 digits becomes 6.
        const int cursor = std::min<int>(int(digits.size()), edit->cursorPosition());
        edit->setText(digits);
        edit->setCursorPosition(cursor);
    }
}

// Enter walks down the fields of the step and submits from the last one. Registering goes name,
// e-mail, password, submit; a reset goes code, password, submit; confirming submits straight from
// the code.
void SignInForm::enterPressed(AccountField* field) {
    const auto next = [](AccountField* to) { to->edit()->setFocus(); };
    if (field == m_name) {
        next(m_email);
    } else if (field == m_email) {
        if (m_step == Step::forgot)
            submit();
        else
            next(m_password);
    } else if (field == m_code) {
        if (m_step == Step::reset)
            next(m_password);
        else
            submit();
    } else {
        submit();
    }
}

// Starts the coroutine without waiting for it, so the form can be destroyed while it runs; the
// guard in runSubmit is there for that.
void SignInForm::submit() {
    spawn(runSubmit(), QStringLiteral("account"));
}

void SignInForm::resend() {
    spawn(runResend(), QStringLiteral("account"));
}

// The answer's code picks the field that carries the sentence: "email_taken" goes to the e-mail,
// "weak_password" to the password. An unknown or absent code ends in the general error note.
void SignInForm::showAnswer(const AccountAnswer& answer) {
    const QString code = answer.code.value_or(QString());
    const std::optional<QString> error = answer.error;
    if (code == QLatin1String("invalid_email") || code == QLatin1String("email_taken"))
        m_email->setError(error);
    else if (code == QLatin1String("invalid_credentials") || code == QLatin1String("weak_password"))
        m_password->setError(error);
    else if (code == QLatin1String("code_invalid") || code == QLatin1String("code_expired"))
        m_code->setError(error);
    else
        m_error->setText(error);
}

// An answer without info gives an empty text, which showSignIn still returns as a value, unlike
// the none of a closed dialog.
void SignInForm::finish(const AccountAnswer& answer) {
    emit finished(answer.info.value_or(QString()));
}

QCoro::Task<> SignInForm::runSubmit() {
    // Enter in a field can get here while a request is running; it must not start a second one.
    if (m_busy)
        co_return;
    clearErrors();
    // The step and the texts are copied before the first wait, since the user can type or change
    // step while the request runs, and go() empties the code.
    const Step step = m_step;
    const QString name = m_name->edit()->text();
    const QString email = m_email->edit()->text();
    const QString password = m_password->edit()->text();
    const QString code = m_code->edit()->text();
    // The input checks of the step; any sentence stops it here.
    std::optional<QString> emailProblem;
    std::optional<QString> passwordProblem;
    std::optional<QString> codeProblem;
    switch (step) {
    case Step::signIn:
        emailProblem = accountEmailProblem(email);
        if (password.isEmpty())
            passwordProblem = QStringLiteral("Type your password.");
        break;
    case Step::registerAccount:
        emailProblem = accountEmailProblem(email);
        passwordProblem = newPasswordProblem(password);
        break;
    case Step::confirm:
        codeProblem = emailCodeProblem(code);
        break;
    case Step::forgot:
        emailProblem = accountEmailProblem(email);
        break;
    case Step::reset:
        codeProblem = emailCodeProblem(code);
        passwordProblem = newPasswordProblem(password);
        break;
    }
    // The checks of the step are all done before any is shown, so a reset can mark the code and
    // the password together. Fields without a problem are given none.
    if (emailProblem || passwordProblem || codeProblem) {
        m_email->setError(emailProblem);
        m_password->setError(passwordProblem);
        m_code->setError(codeProblem);
        co_return;
    }

    // The form can be destroyed during each wait below. The account is held as a local reference
    // so that using it does not go through the form.
    QPointer<SignInForm> self(this);
    AccountService& account = m_account;
    // Compared with m_visit after the wait; a difference means go() has run since.
    const int visit = m_visit;
    setBusy(true);
    m_info->setText(std::nullopt);
    AccountAnswer answer;
    bool signedIn = false; // a sign-in or confirmation that went through
    switch (step) {
    case Step::signIn:
        answer = co_await account.signIn(email, password);
        signedIn = answer.ok();
        break;
    case Step::registerAccount:
        answer = co_await account.registerAccount(email, password, name);
        break;
    case Step::confirm:
        answer = co_await account.confirmEmail(email, code);
        signedIn = answer.ok();
        break;
    case Step::forgot:
        answer = co_await account.forgotPassword(email);
        break;
    case Step::reset:
        answer = co_await account.resetPassword(email, code, password);
        // A finished reset signs in at once with the new password, and the form stays busy across
        // both requests. If the user has already left the step, the second request is not made.
        if (answer.ok() && self && self->m_visit == visit) {
            const AccountAnswer signIn = co_await account.signIn(email, password);
            if (!self)
                co_return;
            self->setBusy(false);
            // Success closes the dialog whichever step shows. A failure leads to the sign-in step
            // only if the user is still where the reset began.
            if (signIn.ok())
                self->finish(signIn);
            else if (self->m_visit == visit)
                self->go(Step::signIn, passwordChanged());
            co_return;
        }
        break;
    }
    if (!self)
        co_return;
    // Comes before the test for a changed step: an answer nobody waits for must still free the
    // form for the next request.
    setBusy(false);
    // The service is signed in: the dialog closes, whichever step shows now.
    if (signedIn) {
        finish(answer);
        co_return;
    }
    // The user went to another step meanwhile: this answer is not for it.
    if (m_visit != visit)
        co_return;
    // Registering and asking for a reset code do not sign in; both lead to the step where the
    // mailed code is typed. The e-mail field keeps its text, so that step knows the address.
    if (answer.ok()) {
        if (step == Step::registerAccount)
            go(Step::confirm);
        else if (step == Step::forgot)
            go(Step::reset);
        co_return;
    }
    // The password was accepted as a sign-in attempt but the address still needs its code, so the
    // server's sentence becomes the note of the confirm step instead of an error.
    if (step == Step::signIn && answer.code == QStringLiteral("email_not_verified")) {
        go(Step::confirm, answer.error);
        co_return;
    }
    showAnswer(answer);
}

// Follows the pattern of runSubmit: copy what is needed, wait, then check that the form still
// exists and the step has not changed.
QCoro::Task<> SignInForm::runResend() {
    if (m_busy)
        co_return;
    clearErrors();
    QPointer<SignInForm> self(this);
    AccountService& account = m_account;
    const int visit = m_visit;
    // The code of the reset step comes from the forgot operation and that of the confirm step from
    // resend, so a new one has to be asked for the same way.
    const bool reset = m_step == Step::reset;
    const QString email = m_email->edit()->text();
    setBusy(true);
    m_info->setText(std::nullopt);
    AccountAnswer answer;
    if (reset)
        answer = co_await account.forgotPassword(email);
    else
        answer = co_await account.resendCode(email);
    if (!self)
        co_return;
    setBusy(false);
    if (m_visit != visit)
        co_return;
    if (answer.ok())
        m_info->setText(newCodeSent());
    else
        showAnswer(answer);
}

// Gives the info text, possibly empty, after a sign-in, and none when there is no context or the
// dialog was closed. Closing it does not cancel a request already sent.
QCoro::Task<std::optional<QString>> showSignIn(QWidget* context, AccountService& account) {
    if (!context)
        co_return std::nullopt;
    auto* form = new SignInForm(account);
    auto* card = new SignInCard(form);
    // A click beside the card does nothing; Escape is the close button.
    ModalOverlay* overlay = ModalOverlay::open(context, card, false);
    // Shared by this coroutine and the connection below, so it stays valid whichever of them ends
    // last.
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(card->closeButton(), &QPushButton::clicked, overlay, [overlay] { overlay->close(0); });
    // An answer can arrive after the user has closed the dialog; the closed() test keeps it from
    // setting a result or closing a second time.
    QObject::connect(form, &SignInForm::finished, overlay, [overlay, result](const QString& text) {
        if (overlay->closed())
            return;
        *result = text;
        overlay->close(1);
    });
    // With the form as context, the connection goes away with it, so the call cannot reach a
    // destroyed form.
    QObject::connect(overlay, &ModalOverlay::finished, form, [form] { form->clearSecrets(); });
    // The e-mail field takes the typing once the card is in place.
    card->setFocusProxy(form->emailField()->edit());
    const int closed = co_await closedWith(overlay);
    // Only the form's success closes with 1; the close button uses 0.
    if (closed != 1)
        co_return std::nullopt;
    co_return *result;
}

} // namespace talvix
