#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QAction;
class QLabel;
class QPushButton;

namespace talvix {

class AccountField;
class AccountNote;
class AccountService;
struct AccountAnswer;
class PillButton;

// The sign-in dialog over the window of `context`: completes with the text the form closed with
// after a finished sign-in ("" when the service gave none), or none when the user closed it (the
// close button or Escape; a click beside it does nothing).
QCoro::Task<std::optional<QString>> showSignIn(QWidget* context, AccountService& account);

// The form of the dialog: sign in, create an account, confirm the e-mail with a code, ask for a
// code after a forgotten password and choose a new one. Its widgets stay; a step change only
// relabels and shows or hides them.
class SignInForm : public QWidget {
    Q_OBJECT
public:
    enum class Step { signIn, registerAccount, confirm, forgot, reset };

    explicit SignInForm(AccountService& account, QWidget* parent = nullptr);
    ~SignInForm() override;

    Step step() const { return m_step; }
    bool busy() const { return m_busy; }
    bool passwordShown() const { return m_showPassword; }
    QString title() const;
    QString subtitle() const;
    // The info note and the general error; empty when none is shown.
    QString info() const;
    QString generalError() const;

    AccountField* nameField() const { return m_name; }
    AccountField* emailField() const { return m_email; }
    AccountField* passwordField() const { return m_password; }
    AccountField* codeField() const { return m_code; }
    PillButton* mainButton() const { return m_main; }
    QAction* showPasswordAction() const { return m_eye; }
    // The step's links, in order.
    QList<QPushButton*> links() const;

    void submit();
    void resend();
    // Forgets the typed passwords (the dialog does it when it closes).
    void clearSecrets();

signals:
    // A sign-in or confirmation finished: close the dialog with this text.
    void finished(const QString& text);

private:
    QCoro::Task<> runSubmit();
    QCoro::Task<> runResend();
    void go(Step step, const std::optional<QString>& info = std::nullopt);
    void showAnswer(const AccountAnswer& answer);
    void finish(const AccountAnswer& answer);
    void clearErrors();
    void setBusy(bool busy);
    void setShowPassword(bool shown);
    void filterCode();
    void enterPressed(AccountField* field);
    void refresh();

    AccountService& m_account;
    Step m_step = Step::signIn;
    // Counts step changes: an answer for a step the user has left is not shown.
    int m_visit = 0;
    bool m_busy = false;
    bool m_showPassword = false;

    QLabel* m_titleLabel;
    QLabel* m_subtitleLabel;
    AccountNote* m_info;
    AccountField* m_name;
    AccountField* m_email;
    AccountField* m_code;
    AccountField* m_password;
    QAction* m_eye;
    AccountNote* m_error;
    PillButton* m_main;
    QPushButton* m_links[2];
};

} // namespace talvix
