#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QTimer;

namespace talvix {

// The optional Talvix account. Until accounts arrive the service stays signed out; the shell and
// the header only read its e-mail address and listen to changed().
class AccountService : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckMs = 6 * 60 * 60 * 1000;

    // Makes the service and restores a saved sign-in; never fails (anything wrong: signed out).
    static QCoro::Task<AccountService*> load(QObject* parent = nullptr);

    // Starts the 6-hourly synchronisation (replacing an earlier timer) and one at once.
    void startChecks();

    // The signed-in account's e-mail address; none while signed out.
    const std::optional<QString>& email() const { return m_email; }
    bool checksRunning() const;

    // Tests: a service signed in as `email`.
    void setEmailForTests(std::optional<QString> email);

signals:
    void changed();

private:
    explicit AccountService(QObject* parent);
    QCoro::Task<> synchronise();

    std::optional<QString> m_email;
    QTimer* m_checks = nullptr;
};

} // namespace talvix
