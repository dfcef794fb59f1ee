#include "features/account/account_service.h"

#include "core/async.h"

#include <QTimer>

namespace talvix {

AccountService::AccountService(QObject* parent) : QObject(parent) {}

QCoro::Task<AccountService*> AccountService::load(QObject* parent) {
    co_return new AccountService(parent);
}

void AccountService::startChecks() {
    if (!m_checks) {
        m_checks = new QTimer(this);
        m_checks->setInterval(kCheckMs);
        connect(m_checks, &QTimer::timeout, this,
                [this] { spawn(synchronise(), QStringLiteral("account")); });
    }
    m_checks->start();
    spawn(synchronise(), QStringLiteral("account"));
}

bool AccountService::checksRunning() const {
    return m_checks && m_checks->isActive();
}

QCoro::Task<> AccountService::synchronise() {
    // Nothing to bring in step while no account is signed in.
    co_return;
}

void AccountService::setEmailForTests(std::optional<QString> email) {
    m_email = std::move(email);
    emit changed();
}

} // namespace talvix
