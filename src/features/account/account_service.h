#pragma once

#include "features/account/account_answers.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QTimer;

namespace talvix {

class SecureStore;

// The session entry in the secure store, read and written through one key. The store's work
// (decrypting, encrypting, syncing the file to disk) runs on one writer thread of the vault, in
// the order it was asked for, so a profile on a slow share never stalls the window.
class SecureSessionVault {
public:
    static constexpr const char* kKey = "talvix.account.session";

    explicit SecureSessionVault(std::shared_ptr<SecureStore> store);
    // Waits for the writes still queued, as leaving the app must.
    ~SecureSessionVault();
    SecureSessionVault(const SecureSessionVault&) = delete;
    SecureSessionVault& operator=(const SecureSessionVault&) = delete;

    struct Entry {
        bool ok = true;              // false: the store was damaged
        std::optional<QString> text; // none when there is none
    };
    // The stored text once the writes asked for before it are done.
    QCoro::Task<Entry> read() const;
    // Queued; a failure is noted in the debug log (the session stays in effect for this run).
    void write(const QString& text) const;
    void remove() const;
    // Done once everything queued so far has reached the store.
    QCoro::Task<> settled() const;

private:
    std::shared_ptr<SecureStore> m_store;
    std::unique_ptr<QThreadPool> m_writer;
};

// The optional Talvix account: the signed-in session (kept in the secure store so that it
// survives restarts), the account operations over HTTPS, and a sync at start and every six hours.
// Everything runs on the UI thread; no operation throws.
class AccountService : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckMs = 21600 * 1000;
    static constexpr int kTimeoutMs = 30000;
    static constexpr int kSignOutTimeoutMs = 15000;

    // Makes the service for the built-in address and the app's store and restores a saved
    // session; never fails (anything wrong: signed out).
    static QCoro::Task<AccountService*> load(QObject* parent = nullptr);

    // Tests: another address (the same rule as the build's), store and time limits.
    struct TestOptions {
        QString baseUrl;
        std::shared_ptr<SecureStore> store; // none: the app's store
        int timeoutMs = kTimeoutMs;
        int signOutTimeoutMs = kSignOutTimeoutMs;
    };
    // Throws std::invalid_argument for an address the rule refuses.
    static QCoro::Task<AccountService*> loadForTests(TestOptions options, QObject* parent = nullptr);

    // "https://" with a host (and an optional port), or "http://127.0.0.1:<port>"; no path.
    static bool isAllowedBaseUrl(const QString& url);

    // Cancels an earlier check timer, starts the six-hourly sync and runs one at once.
    void startChecks();
    // Ends the checks and the notifications. The app keeps the service for the whole run.
    void dispose();

    const std::optional<QString>& token() const { return m_token; }
    const std::optional<QString>& email() const { return m_email; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QString>& notice() const { return m_notice; }
    bool signedIn() const { return m_token.has_value(); }
    // {"X-Talvix-Session": token} while signed in, else empty.
    QMap<QByteArray, QByteArray> sessionHeaders() const;
    QString baseUrl() const { return m_baseUrl; }
    bool checksRunning() const;

    QCoro::Task<AccountAnswer> signIn(QString email, QString password);
    QCoro::Task<AccountAnswer> registerAccount(QString email, QString password, QString name);
    QCoro::Task<AccountAnswer> confirmEmail(QString email, QString code);
    QCoro::Task<AccountAnswer> resendCode(QString email);
    QCoro::Task<AccountAnswer> forgotPassword(QString email);
    QCoro::Task<AccountAnswer> resetPassword(QString email, QString code, QString password);
    QCoro::Task<> sync();
    QCoro::Task<AccountAnswer> deleteAccount(QString password);
    QCoro::Task<> signOut();

    // Done once every change of the stored session asked for so far is in the store.
    QCoro::Task<> stored() const { return m_vault.settled(); }

    // Tests of the shell: a service signed in as `email`, without a server.
    void setEmailForTests(std::optional<QString> email);

    static QString couldNotReach();
    static QString signedOutElsewhere();

signals:
    void changed();

private:
    AccountService(QString baseUrl, std::shared_ptr<SecureStore> store, int timeoutMs, int signOutTimeoutMs,
                   QObject* parent);

    struct Result {
        int status = 0;                    // 0: no answer
        std::optional<QJsonObject> answer; // the body when it is a JSON object
    };
    enum class SyncOutcome { Nothing, Updated, Ended };

    QCoro::Task<Result> post(QString operation, QByteArray body, QMap<QByteArray, QByteArray> headers,
                             int timeoutMs);
    QCoro::Task<Result> post(const QString& operation, const QJsonObject& body);
    QCoro::Task<AccountAnswer> simple(QString operation, QJsonObject body);
    QCoro::Task<AccountAnswer> signingIn(QString operation, QJsonObject body);
    QCoro::Task<SyncOutcome> syncOnce();
    void save();
    void forget();
    QCoro::Task<> restore();
    void notify();

    SecureSessionVault m_vault;
    QTimer* m_timer = nullptr;
    QString m_baseUrl;
    int m_timeoutMs;
    int m_signOutTimeoutMs;
    bool m_disposed = false;

    std::optional<QString> m_token;
    std::optional<QString> m_email;
    std::optional<QString> m_name;
    std::optional<QString> m_notice;
};

} // namespace talvix
