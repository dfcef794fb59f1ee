#pragma once

#include "features/account/account_fields.h"

#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace talvix {

class AccountField;
class AccountService;
class ElidedLabel;
class Profile;
class ProfileAvatar;
class Spinner;

// The account behind the sidebar's profile card: who is signed in on this computer and the
// account's actions (sign in, manage it on the web, sign out, delete it). Everything comes from
// the account service; the card follows its notifications in place.
class AccountPage : public QScrollArea {
    Q_OBJECT
public:
    explicit AccountPage(AccountService& account, QWidget* parent = nullptr);

    Profile* profile() const { return m_profile; }

private:
    Profile* m_profile;
};

// The profile card: avatar, e-mail or "Talvix account", the description, this computer's name,
// the devices link and the action buttons.
class Profile : public QWidget {
    Q_OBJECT
public:
    explicit Profile(AccountService& account, QWidget* parent = nullptr);

    QString initial() const { return m_initial; }
    QString title() const;
    QString description() const;
    QString computerLine() const;
    QPushButton* devicesLink() const { return m_devices; }
    QPushButton* signInButton() const { return m_signIn; }
    QPushButton* manageButton() const { return m_manage; }
    QToolButton* optionsButton() const { return m_options; }
    // The options menu while it is open, else none.
    QMenu* optionsMenu() const { return m_menu; }

    // The web pages of the account on the account service's host.
    static QString accountPageUrl(const AccountService& account);
    static QString devicesPageUrl(const AccountService& account);

private:
    void refresh();
    void openOptions();
    void picked(const QString& value);
    QCoro::Task<> signIn();
    QCoro::Task<> deleteAccount();

    AccountService& m_account;
    QString m_initial;
    ProfileAvatar* m_avatar;
    ElidedLabel* m_title;
    QLabel* m_description;
    QLabel* m_computer;
    QPushButton* m_devices;
    QPushButton* m_signIn;
    QPushButton* m_manage;
    QToolButton* m_options;
    QMenu* m_menu = nullptr;
};

// "Sign out of your account?"; yes signs out on this computer.
QCoro::Task<> confirmSignOut(QWidget* context, AccountService& account);
// The delete-account dialog: true once the account is deleted; false when it was cancelled, closed,
// or the server had already ended the session (then signed out here).
QCoro::Task<bool> confirmDeleteAccount(QWidget* context, AccountService& account);

// The delete-account dialog's content: the warning, the password and its error, Cancel and
// "Delete account". While its request runs nothing closes it.
class DeleteDialog : public AccountDialogSurface {
    Q_OBJECT
public:
    explicit DeleteDialog(AccountService& account, QWidget* parent = nullptr);
    ~DeleteDialog() override;

    AccountField* passwordField() const { return m_password; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }
    bool busy() const { return m_busy; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Close the dialog: true when the account is deleted.
    void done(bool deleted);
    void busyChanged(bool busy);

private:
    QCoro::Task<> runDelete();
    void setBusy(bool busy);

    AccountService& m_account;
    QScrollArea* m_scroll;
    AccountField* m_password;
    QPushButton* m_cancel;
    QPushButton* m_delete;
    Spinner* m_spinner;
    bool m_busy = false;
};

} // namespace talvix
