#pragma once

#include "core/engine/models.h"
#include "features/internet/internet_texts.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace talvix {

class CardButton;
class EngineClient;
class ReadAgain;
class StatusController;

namespace internet {
class BlockedPanel;
class ConnectionsPanel;
class DnsPanel;
class FirewallCard;
class LinkCheckerPanel;
class PasswordPanel;
class WebProtectionPanel;
class WifiPanel;
} // namespace internet

// Safe browsing in one page: web protection and its browser extension, the link checker, the
// password check and the sites blocked lately. It reads the network state and the blocked sites;
// the status controller keeps the web status fresh.
class InternetSecurityPage : public QWidget {
    Q_OBJECT
public:
    explicit InternetSecurityPage(StatusController& status, QWidget* parent = nullptr);
    ~InternetSecurityPage() override;

    // Reads the five things together; each that arrives is kept, one failure shows one toast.
    QCoro::Task<> load();
    // Runs one engine action: its toast, then a status refresh and a reload.
    QCoro::Task<> act(std::function<QCoro::Task<>()> action, QString done);

    bool loading() const { return m_loading > 0; }
    bool busy() const { return m_busy; }
    QLabel* waitingText() const { return m_waiting; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* blockedToday() const { return m_today; }
    CardButton* refreshButton() const { return m_refresh; }
    internet::WebProtectionPanel* webPanel() const { return m_web; }
    internet::LinkCheckerPanel* linkChecker() const { return m_link; }
    internet::PasswordPanel* passwordPanel() const { return m_password; }
    internet::BlockedPanel* blockedPanel() const { return m_blocked; }
    internet::WifiPanel* wifiPanel() const { return m_wifiPanel; }
    internet::ConnectionsPanel* connectionsPanel() const { return m_connections; }
    internet::DnsPanel* dnsPanel() const { return m_dns; }
    internet::FirewallCard* firewallCard() const { return m_firewallCard; }

    const std::optional<QJsonObject>& firewall() const { return m_firewall; }
    const QList<QJsonObject>& groupRules() const { return m_rules; }
    const std::optional<QJsonObject>& wifi() const { return m_wifi; }
    const std::optional<QList<NetworkApp>>& appsOnline() const { return m_apps; }
    const QList<internet::BlockedEvent>& events() const { return m_events; }

signals:
    void loaded();
    void acted();

private:
    void showStatus();
    void setBusy(bool busy);
    void setLoading(bool on);

    StatusController& m_status;
    EngineClient& m_client;
    ReadAgain* m_readAgain; // a failed load, read when the engine answers
    std::optional<QJsonObject> m_firewall;
    QList<QJsonObject> m_rules;
    std::optional<QJsonObject> m_wifi;
    std::optional<QList<NetworkApp>> m_apps;
    QList<internet::BlockedEvent> m_events;
    int m_loading = 0;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;
    bool m_busy = false;
    bool m_refocusRefresh = false;

    QStackedLayout* m_stack;
    QLabel* m_waiting;
    QScrollArea* m_scroll;
    QLabel* m_today;
    CardButton* m_refresh;
    internet::WebProtectionPanel* m_web;
    internet::LinkCheckerPanel* m_link;
    internet::PasswordPanel* m_password;
    internet::BlockedPanel* m_blocked;
    internet::WifiPanel* m_wifiPanel;
    internet::ConnectionsPanel* m_connections;
    internet::DnsPanel* m_dns;
    internet::FirewallCard* m_firewallCard;
};

} // namespace talvix
