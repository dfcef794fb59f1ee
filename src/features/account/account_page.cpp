/*
 * Shows the account card on a scrolling page and runs the sign-in, sign-out and delete flows
 * started from it. The card takes what it shows from the account service and reads it again on
 * each change the service reports. Its clicks start coroutines that await a dialog, and those that
 * use the card afterwards first check that it still exists. The delete dialog sends the request
 * itself and reports the end by a signal; that closes its overlay with 1 or 0, which the waiting
 * coroutine turns into its answer.
 */
#include "features/account/account_page.h"

#include "core/async.h"
#include "core/platform/shell_links.h"
#include "features/account/account_fields.h"
#include "features/account/account_service.h"
#include "features/account/sign_in_dialog.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/entrance_fade.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/talvix_style.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace talvix {

// The 56 px round avatar: the brand gradient with the e-mail's initial, or a person icon.
class ProfileAvatar : public QWidget {
public:
    // The gradient is looked up on each paint, so a theme change needs nothing more than a
    // repaint.
    ProfileAvatar() {
        setFixedSize(56, 56);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    void setInitial(const QString& initial) {
        // The card passes the initial on every account change; an equal one costs no repaint.
        if (initial == m_initial)
            return;
        m_initial = initial;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(shield().brandGradient(box));
        p.drawEllipse(box);
        // Empty means that no e-mail is known, so the person icon stands in for the letter.
        if (m_initial.isEmpty()) {
            paintIcon(p, box, u"person", Qt::white, IconStyle::Filled, 30);
            return;
        }
        p.setPen(Qt::white);
        p.setFont(AppTheme::brand(650, {.size = 24}).font);
        p.drawText(box, Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

namespace {

QString signedInText() {
    return QStringLiteral("Signed in. Use this Talvix account on all devices you want to protect.");
}

QString signedOutText() {
    return QStringLiteral("Protection on this computer needs no account. Sign in to connect your devices "
                          "and see them in one place.");
}

// A tonal button of the card: the icon before the label, and an open-in-new icon after it for a
// page on the web.
QPushButton* action(const QString& label, const QString& icon, bool external) {
    // An external button drops the `icon` passed in and takes the open-in-new one, so "Manage
    // account" can pass an empty name.
    QPushButton* button =
        cardButton(CardButtonLook::tonal, label, external ? QStringLiteral("open_in_new") : icon);
    if (external)
        button->setLayoutDirection(Qt::RightToLeft); // the icon after the label
    return button;
}

} // namespace

AccountPage::AccountPage(AccountService& account, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("AccountPage"));
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long texts wrap instead of running past an edge
    // that has no scroll bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(16);
    m_profile = new Profile(account);
    column->addWidget(new EntranceFade(m_profile, 0));
    // Takes up the spare height, so the card stays at the top of a tall window.
    column->addStretch(1);
    setWidget(content);
    // Has to come after setWidget(), which turns the content's background filling on.
    content->setAutoFillBackground(false);
}

// The service is held by reference, so it must outlive the card.
Profile::Profile(AccountService& account, QWidget* parent) : QWidget(parent), m_account(account) {
    setObjectName(QStringLiteral("Profile"));
    // Only holds the card: the card's shadow paints in what holds us, past our edges.
    passShadowsThrough(this);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    m_avatar = new ProfileAvatar;
    row->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = new ElidedLabel;
    m_title->setObjectName(QStringLiteral("profileTitle"));
    m_title->setFont(AppTheme::brand(600, {.size = 19}).font);
    texts->addWidget(m_title);
    m_description = themedLabel(QString(), 14, QFont::Normal, &ShieldColors::muted, true);
    m_description->setObjectName(QStringLiteral("profileDescription"));
    texts->addWidget(m_description);
    auto* computerRow = new QHBoxLayout;
    computerRow->setSpacing(6);
    auto* computerIcon = new QLabel;
    // Icons and the link's style take the theme being changed to, once per switch: a new pixmap
    // or style sheet on each frame of a change laid the page out again each time.
    auto paintComputer = [computerIcon, shown = QColor()]() mutable {
        const QColor muted = AppTheme::instance().target().colors.muted;
        // `shown` starts as an invalid colour, which equals no theme colour, so the first call
        // does paint.
        if (muted == shown)
            return;
        shown = muted;
        computerIcon->setPixmap(
            iconPixmap(u"computer", 18, muted, IconStyle::Outlined, computerIcon->devicePixelRatioF()));
    };
    // Called before connect() copies the lambda, so the connected copy already knows the colour
    // shown and skips theme signals that leave it as it is.
    paintComputer();
    // With the icon as the context, the connection ends when the icon is deleted, and the captured
    // pointer is not used after that.
    connect(&AppTheme::instance(), &AppTheme::changed, computerIcon, paintComputer);
    computerRow->addWidget(computerIcon);
    m_computer = themedLabel(QStringLiteral("This computer: ") + QHostInfo::localHostName(), 13.5,
                             QFont::Normal, &ShieldColors::muted, true);
    m_computer->setObjectName(QStringLiteral("profileComputer"));
    computerRow->addWidget(m_computer, 1);
    texts->addLayout(computerRow);
    m_devices = new QPushButton(QStringLiteral("Show managed devices"));
    m_devices->setObjectName(QStringLiteral("devicesLink"));
    m_devices->setProperty("kind", QStringLiteral("text"));
    m_devices->setCursor(Qt::PointingHandCursor);
    m_devices->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    auto styleLink = [this, shown = QColor()]() mutable {
        const QColor accent = AppTheme::instance().target().colors.accent;
        if (accent == shown)
            return;
        shown = accent;
        WidgetLook look;
        // Built from the three channels alone, so the link's text is opaque even if the accent
        // colour carries an alpha.
        look.text = QColor(accent.red(), accent.green(), accent.blue());
        look.pixelSize = 15;
        look.weight = QFont::DemiBold;
        look.padding = QMargins(0, 6, 0, 6);
        TalvixStyle::setLook(m_devices, look);
        m_devices->setIcon(QIcon(
            iconPixmap(u"chevron_right", 18, accent, IconStyle::Outlined, m_devices->devicePixelRatioF())));
    };
    styleLink();
    connect(&AppTheme::instance(), &AppTheme::changed, this, styleLink);
    // The address is put together at the click, so it follows the service's base address of that
    // moment.
    connect(m_devices, &QPushButton::clicked, this,
            [this] { spawn(openLink(devicesPageUrl(m_account)), QStringLiteral("links")); });
    // Absolute: the button's right-to-left direction would mirror a plain left alignment.
    texts->addWidget(m_devices, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, 10, 10);
    flow->setContentsMargins(0, 6, 0, 0);
    m_signIn = action(QStringLiteral("Sign in"), QStringLiteral("person"), false);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    connect(m_signIn, &QPushButton::clicked, this, [this] { spawn(signIn(), QStringLiteral("account")); });
    // Unlike its neighbours, this button is not touched by refresh() and shows whether or not
    // someone is signed in.
    m_manage = action(QStringLiteral("Manage account"), {}, true);
    m_manage->setObjectName(QStringLiteral("manageAccount"));
    connect(m_manage, &QPushButton::clicked, this,
            [this] { spawn(openLink(accountPageUrl(m_account)), QStringLiteral("links")); });
    m_options = cardIconButton(QStringLiteral("more_vert"), QStringLiteral("Account options"), 22);
    m_options->setObjectName(QStringLiteral("accountOptions"));
    m_options->setFixedSize(40, 40);
    connect(m_options, &QToolButton::clicked, this, &Profile::openOptions);
    flow->addWidget(m_signIn);
    flow->addWidget(m_manage);
    flow->addWidget(m_options);
    texts->addWidget(buttons);
    row->addLayout(texts, 1);

    auto* panel = new GlassPanel(body, QMargins(24, 22, 24, 22));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    connect(&m_account, &AccountService::changed, this, &Profile::refresh);
    // The signal covers only later changes; this call fills the card for the state the service is
    // in now.
    refresh();
}

QString Profile::title() const {
    return m_title->text();
}

QString Profile::description() const {
    return m_description->text();
}

QString Profile::computerLine() const {
    return m_computer->text();
}

// The path brings its own leading slash, so the base address is expected to end without one.
QString Profile::accountPageUrl(const AccountService& account) {
    return account.baseUrl() + QStringLiteral("/account/");
}

QString Profile::devicesPageUrl(const AccountService& account) {
    return account.baseUrl() + QStringLiteral("/account/devices/");
}

// Being known and being signed in are separate: an e-mail the service still holds while signed out
// keeps the title, the initial and the devices link, next to the "Sign in" button.
void Profile::refresh() {
    const std::optional<QString>& email = m_account.email();
    const bool known = email && !email->isEmpty();
    const bool signedIn = m_account.signedIn();
    // An e-mail beginning with "m" gives "M"; an unknown one gives an empty text and with it the
    // avatar's icon.
    m_initial = known ? email->left(1).toUpper() : QString();
    m_avatar->setInitial(m_initial);
    m_title->setText(known ? *email : QStringLiteral("Talvix account"));
    QString description;
    // A notice from the service takes the place of the standing sentence, signed in or not.
    if (m_account.notice())
        description = *m_account.notice();
    else
        description = signedIn ? signedInText() : signedOutText();
    if (m_description->text() != description)
        m_description->setText(description);
    m_devices->setVisible(known);
    m_signIn->setVisible(!signedIn);
    m_options->setVisible(signedIn);
    // The menu's entries need a signed-in account and its button has just been hidden, so an open
    // menu goes too. Closing it runs the aboutToHide handler, which resets m_menu.
    if (!signedIn && m_menu)
        m_menu->close();
}

// At most one menu is open at a time: m_menu is set from here until the menu hides.
void Profile::openOptions() {
    if (m_menu)
        return;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("accountOptionsMenu"));
    // The data string, not the label, tells picked() what was chosen, so a label can be reworded
    // freely; the data must match the comparisons there.
    m_menu->addAction(QStringLiteral("Sign out on this computer"))->setData(QStringLiteral("signout"));
    m_menu->addAction(QStringLiteral("Delete account"))->setData(QStringLiteral("delete"));
    QPointer<QMenu> menu(m_menu);
    connect(m_menu, &QMenu::triggered, this, [this](QAction* chosen) { picked(chosen->data().toString()); });
    // Shown without a nested loop; a dismissed menu picks nothing.
    connect(m_menu, &QMenu::aboutToHide, this, [this, menu] {
        // Deleted later rather than at once: Qt hides a menu before it triggers the chosen action,
        // so the menu must live on to emit `triggered`.
        if (menu)
            menu->deleteLater();
        // Reset now and not when the deferred deletion runs, so the next click on the button gets
        // past the check in openOptions().
        m_menu = nullptr;
    });
    // The button's lower left corner in screen coordinates, so the menu opens right under it.
    m_menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height())));
}

// Any other value, such as the empty text of an action without data, does nothing.
void Profile::picked(const QString& value) {
    if (value == QLatin1String("delete"))
        spawn(deleteAccount(), QStringLiteral("account"));
    else if (value == QLatin1String("signout"))
        spawn(confirmSignOut(this, m_account), QStringLiteral("account"));
}

QCoro::Task<> Profile::signIn() {
    // The card can be deleted while the dialog is awaited; the pointer turns null then, and it is
    // tested before `this` is used again.
    QPointer<Profile> self(this);
    const std::optional<QString> text = co_await showSignIn(this, m_account);
    if (!self || !text)
        co_return;
    // No text ended the flow above; an empty one means signed in with nothing special to say, so
    // the standard sentence is shown.
    showToast(this, text->isEmpty() ? QStringLiteral("You're signed in.") : *text);
}

QCoro::Task<> Profile::deleteAccount() {
    QPointer<Profile> self(this);
    const bool deleted = co_await confirmDeleteAccount(this, m_account);
    // A cancelled dialog and an ended session both give false here, so the toast appears only
    // after a real deletion.
    if (!self || !deleted)
        co_return;
    showToast(this, QStringLiteral("Your account is deleted."));
}

// `context` is not used after the wait, so it needs no guard; `account` is, so the service must
// outlive the question.
QCoro::Task<> confirmSignOut(QWidget* context, AccountService& account) {
    // Texts in locals: GCC 12 may destroy non-trivial temporaries of an awaited call twice.
    const QString title = QStringLiteral("Sign out of your account?");
    const QString message =
        QStringLiteral("Protection stays on for this computer. You can sign in again at any time.");
    const QString action = QStringLiteral("Sign out");
    const bool yes = co_await confirm(context, title, message, action);
    if (yes)
        co_await account.signOut();
}

// --- the delete-account dialog ---

DeleteDialog::DeleteDialog(AccountService& account, QWidget* parent)
    : AccountDialogSurface(18, parent), m_account(account) {
    setObjectName(QStringLiteral("talvixDeleteAccount"));
    setMinimumWidth(340);
    setMaximumWidth(440);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Only the title, the texts and the field scroll. The buttons sit below the scroll area and
    // stay in view when the window is too low for the whole dialog.
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 8);
    column->setSpacing(12);
    QLabel* title = plainLabel(QStringLiteral("Delete your account?"), 18, QFont::DemiBold, {}, true);
    followForeground(title);
    column->addWidget(title);
    column->addWidget(
        themedLabel(QStringLiteral("This can't be undone."), 14, QFont::Normal, &ShieldColors::muted, true));
    m_password = new AccountField(QStringLiteral("Your password"));
    m_password->setObjectName(QStringLiteral("deletePassword"));
    m_password->setSecret(true);
    column->addWidget(m_password);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    // Layout requests are sent to the content, not to the dialog, so eventFilter() has to watch
    // them there.
    content->installEventFilter(this);
    outer->addWidget(m_scroll);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 8, 24, 18);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setProperty("kind", QStringLiteral("text"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_delete = new QPushButton(QStringLiteral("Delete account"));
    m_delete->setObjectName(QStringLiteral("deleteAccount"));
    m_delete->setProperty("kind", QStringLiteral("danger"));
    m_delete->setCursor(Qt::PointingHandCursor);
    // setBusy() empties the button's text; without this width, taken while the label is in place,
    // the button would shrink around the spinner.
    m_delete->setMinimumWidth(m_delete->sizeHint().width());
    // A child of the button outside any layout, so setBusy() has to place it by hand.
    m_spinner = new Spinner(16, 2, m_delete);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    outer->addLayout(buttons);

    // textEdited comes from the user's typing only, so an error goes away with the first
    // correction and not through a change made by code.
    connect(m_password->edit(), &QLineEdit::textEdited, this, [this] { m_password->setError(std::nullopt); });
    // Return and the button take the same path; runDelete() turns away a second start while one is
    // running.
    connect(m_password->edit(), &QLineEdit::returnPressed, this,
            [this] { spawn(runDelete(), QStringLiteral("account")); });
    connect(m_delete, &QPushButton::clicked, this, [this] { spawn(runDelete(), QStringLiteral("account")); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            emit done(false);
    });
    // Focus given to the dialog lands in the password field, ready for typing.
    setFocusProxy(m_password->edit());
}

// An error under the field makes the content taller: the overlay sizes the dialog again, or the
// sentence would hide below the fold of its scroll.
bool DeleteDialog::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the request before the content has laid itself out, so the refit is queued
    // to run afterwards. With the dialog as its context, the queued call is dropped if the dialog
    // is deleted first.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The cast gives null when the dialog's parent is not an overlay, and then there
                // is nothing to refit.
                if (auto* overlay = qobject_cast<ModalOverlay*>(parentWidget()))
                    overlay->refit();
            },
            Qt::QueuedConnection);
    return AccountDialogSurface::eventFilter(watched, event);
}

// Clears the typed password; the field still exists here, as QWidget deletes its children only
// after this body has run.
DeleteDialog::~DeleteDialog() {
    m_password->edit()->clear();
}

// Asks for the content's full height, so it scrolls only when the overlay can't give that much.
// The 8 and 18 repeat the button row's top and bottom margins from the constructor and must change
// with them: a body of 200 and a button of 36 give 200 + 8 + 36 + 18 = 262.
int DeleteDialog::heightForWidth(int width) const {
    const QWidget* content = m_scroll->widget();
    const int body =
        content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return body + 8 + m_delete->sizeHint().height() + 18;
}

// 440 is the maximum width set in the constructor, so the preferred height is worked out for the
// widest layout.
QSize DeleteDialog::sizeHint() const {
    return QSize(440, heightForWidth(440));
}

void DeleteDialog::setBusy(bool busy) {
    m_busy = busy;
    // Only Cancel is disabled. The delete button stays enabled, and its clicks are stopped by the
    // m_busy check in runDelete().
    m_cancel->setEnabled(!busy);
    m_delete->setText(busy ? QString() : QStringLiteral("Delete account"));
    // Centred on each call, since the button's size is not final until the dialog has been laid
    // out.
    m_spinner->move((m_delete->width() - m_spinner->width()) / 2,
                    (m_delete->height() - m_spinner->height()) / 2);
    m_spinner->setVisible(busy);
    // confirmDeleteAccount() ties this to the overlay, which can't be dismissed while busy.
    emit busyChanged(busy);
}

QCoro::Task<> DeleteDialog::runDelete() {
    if (m_busy)
        co_return;
    const QString password = m_password->edit()->text();
    // Answered here without a request. The password is otherwise sent as typed, with any spaces at
    // its ends.
    if (password.isEmpty()) {
        m_password->setError(QStringLiteral("Type your password."));
        co_return;
    }
    QPointer<DeleteDialog> self(this);
    AccountService& account = m_account;
    setBusy(true);
    m_password->setError(std::nullopt);
    const AccountAnswer answer = co_await account.deleteAccount(password);
    // The dialog may be gone when the answer arrives; from here on, each step uses its members.
    if (!self)
        co_return;
    // An answer without a code also differs from "invalid_session", so a failed connection stays
    // in the dialog as an error under the field.
    if (!answer.ok() && answer.code != QStringLiteral("invalid_session")) {
        // Makes Cancel and the overlay's dismissal work again; the password stays in the field for
        // another try. The path that closes the dialog leaves busy on, so nothing can start in
        // between.
        setBusy(false);
        m_password->setError(answer.error);
        co_return;
    }
    // Deleted, or the server had already ended the session (the service signed out here).
    emit done(answer.ok());
}

QCoro::Task<bool> confirmDeleteAccount(QWidget* context, AccountService& account) {
    // Without a widget to open over, the answer is the same as a cancelled dialog.
    if (!context)
        co_return false;
    auto* dialog = new DeleteDialog(account);
    ModalOverlay* overlay = ModalOverlay::open(context, dialog, true);
    // While the request runs, the barrier and Escape do nothing, like Cancel.
    QObject::connect(dialog, &DeleteDialog::busyChanged, overlay,
                     [overlay](bool busy) { overlay->setDismissible(!busy); });
    QObject::connect(dialog, &DeleteDialog::done, overlay,
                     [overlay](bool deleted) { overlay->close(deleted ? 1 : 0); });
    const int result = co_await closedWith(overlay);
    // Only done(true) closes with 1, so Cancel, a dismissed overlay and an ended session all come
    // back as false.
    co_return result == 1;
}

} // namespace talvix
