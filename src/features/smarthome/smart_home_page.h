#pragma once

// The Smart Home page: the networks this PC knows with one chosen, a question before a network's
// devices are examined, the device scan with each device's risky open services and how to close
// them, the home-network monitor switch, and the Wi-Fi analyser. The engine does all the work;
// the page asks, shows and relays the user's answers.

#include "features/smarthome/smarthome_answers.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace talvix {

class EngineClient;
class EnginePoll;
class PermissionsPanel;
class ReadAgain;
class StatusController;

namespace smarthome {
class HomeMonitorCard;
class NetworkPicker;
class WifiAnalyzer;
} // namespace smarthome

class SmartHomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 3000;
    static constexpr int kRepollMs = 4000;

    explicit SmartHomePage(StatusController& status, QWidget* parent = nullptr);
    ~SmartHomePage() override;

    // Tests only: shorter delays for the pages built from now on (0: the usual ones).
    static void setDelaysForTests(int retryMs, int repollMs);

    // The state, for tests.
    bool ready() const { return m_wifi.has_value(); }
    const std::optional<smarthome::WifiAnswer>& wifi() const { return m_wifi; }
    const std::optional<smarthome::DevicesAnswer>& devices() const { return m_devices; }
    const QList<smarthome::KnownNetwork>& networks() const { return m_networks; }
    const std::optional<QString>& currentId() const { return m_currentId; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    std::optional<bool> homeMonitor() const { return m_homeMonitor; }
    bool scanning() const { return m_scans > 0; }
    bool wifiBusy() const { return m_wifiBusy; }
    const QSet<QString>& openIssues() const { return m_openIssues; }
    const std::optional<QString>& error() const { return m_error; }
    int loadsStarted() const { return m_loadsStarted; }
    QString loadingText() const;

    QScrollArea* scrollArea() const { return m_scroll; }
    smarthome::NetworkPicker* picker() const { return m_picker; }
    smarthome::HomeMonitorCard* monitor() const { return m_monitor; }
    smarthome::WifiAnalyzer* analyzer() const { return m_analyzer; }
    PermissionsPanel* locationPanel() const { return m_locationPanel; }
    // The one re-poll timer (4 s while the engine scans) and the first-load retry.
    EnginePoll* repollTimer() const { return m_repoll; }
    EnginePoll* retryTimer() const;

    // What the user does, as the page's controls do it.
    QCoro::Task<> load();
    QCoro::Task<> select(QString id);
    QCoro::Task<> scan();
    QCoro::Task<> approve();
    QCoro::Task<> forget();
    QCoro::Task<> setMonitor(bool on);
    QCoro::Task<> rescanWifi();
    void toggleIssue(const QString& key);

signals:
    // After every load whose answers were applied, and after each action ended.
    void loaded();
    void actionEnded();

private:
    const smarthome::KnownNetwork* selectedNet() const;
    bool onSelected() const;
    // The network's "name", else its id.
    QString nameOf(const QString& id) const;
    void refresh();
    void startLoad();

    EngineClient* m_client;
    std::optional<smarthome::WifiAnswer> m_wifi;
    std::optional<smarthome::DevicesAnswer> m_devices;
    QList<smarthome::KnownNetwork> m_networks;
    bool m_showLocationPanel = false;
    std::optional<QString> m_currentId;
    std::optional<QString> m_selectedId;
    std::optional<bool> m_homeMonitor;
    int m_scans = 0; // scans on their way
    bool m_approving = false;
    bool m_wifiBusy = false;
    QSet<QString> m_openIssues;
    std::optional<QString> m_error;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;

    QScrollArea* m_scroll;
    QStackedLayout* m_stack;
    QLabel* m_loadingText;
    PermissionsPanel* m_locationPanel;
    smarthome::NetworkPicker* m_picker;
    smarthome::HomeMonitorCard* m_monitor;
    smarthome::WifiAnalyzer* m_analyzer;
    EnginePoll* m_repoll;
    ReadAgain* m_retry;
};

} // namespace talvix
