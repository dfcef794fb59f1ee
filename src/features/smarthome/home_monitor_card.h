#pragma once

// The smart-home page's monitor card in its four forms: no network, the question whether the
// chosen network is the user's, the devices of the live network with "Scan now", and the devices
// seen last time on a network the PC is not on.

#include "features/smarthome/smarthome_answers.h"
#include "features/smarthome/smarthome_texts.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace talvix {

class CardButton;
class FeatureCard;
class TalvixSwitch;

namespace smarthome {

class DeviceListModel;
class DeviceListView;

// What the card shows, worked out by the page on every change.
struct MonitorView {
    MonitorCardKind kind = MonitorCardKind::empty;
    std::optional<KnownNetwork> network; // the selected one
    bool onSelected = false;             // it is the network in use
    std::optional<DevicesAnswer> devices;
    std::optional<bool> homeMonitor;
    bool scanning = false; // the page's own scan runs
    bool wifiSafe = false;
    QSet<QString> openIssues;
    QDateTime now;
};

struct MonitorActions {
    std::function<void()> scan;
    std::function<void()> approve;
    std::function<void(bool)> setMonitor;
    std::function<void(QString)> fold;
    std::function<void(QString)> openLink;
};

class HomeMonitorCard : public QWidget {
    Q_OBJECT
public:
    explicit HomeMonitorCard(MonitorActions actions, QWidget* parent = nullptr);
    ~HomeMonitorCard() override;

    void show(const MonitorView& view);

    MonitorCardKind kind() const { return m_kind; }
    FeatureCard* card() const { return m_card; }
    TalvixSwitch* monitorSwitch() const { return m_switch; }
    CardButton* scanButton() const { return m_scan; }
    CardButton* approveButton() const { return m_approve; }
    DeviceListView* deviceList() const { return m_list; }
    // The texts shown now: the consent heading, the "new" chip, "Last scan …".
    QString consentHeading() const;
    QString newChip() const;
    QString lastScan() const;

private:
    void rebuild(const MonitorView& view);
    QWidget* consentBox(const MonitorView& view);
    QWidget* deviceBody();

    MonitorActions m_actions;
    MonitorCardKind m_kind = MonitorCardKind::empty;
    bool m_built = false;
    QVBoxLayout* m_outer;
    FeatureCard* m_card = nullptr;
    TalvixSwitch* m_switch = nullptr;
    CardButton* m_scan = nullptr;
    CardButton* m_approve = nullptr;
    QWidget* m_chipSlot = nullptr;
    QWidget* m_chip = nullptr;
    QString m_chipText;
    QLabel* m_lastScan = nullptr;
    QLabel* m_consentHeading = nullptr;
    QLabel* m_consentText = nullptr;
    DeviceListModel* m_model = nullptr;
    DeviceListView* m_list = nullptr;
    QColor ShieldColors::*m_statusRole = nullptr;
};

} // namespace smarthome
} // namespace talvix
