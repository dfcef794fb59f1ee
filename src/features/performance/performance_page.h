#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace talvix {

class AppUpdater;
class DrivesCard;
class HealthCard;
class PowerCard;
class SpeedCards;
class StatusController;

// What makes the PC start and run faster: health, start-up apps, light and quiet, drives, power
// plans and app updates. The health card's fixes either scroll to a card here or open the
// Cleanup page at a section through `openCleanup`.
class PerformancePage : public QWidget {
    Q_OBJECT
public:
    PerformancePage(StatusController& status, std::function<void(QString section)> openCleanup,
                    QWidget* parent = nullptr);
    ~PerformancePage() override;

    // The page's answer to a health-card fix button.
    void openFix(const QString& section);

    QScrollArea* scrollArea() const { return m_scroll; }
    HealthCard* health() const { return m_health; }
    SpeedCards* speed() const { return m_speed; }
    DrivesCard* drives() const { return m_drives; }
    PowerCard* power() const { return m_power; }
    AppUpdater* updater() const { return m_updater; }
    // The scroll anchors (none when their card could not be built).
    QWidget* speedAnchor() const { return m_speedAnchor; }
    QWidget* powerAnchor() const { return m_powerAnchor; }
    QWidget* updaterAnchor() const { return m_updaterAnchor; }
    // A fix's card is still kept at the top as the cards above it change.
    bool following() const;

private:
    std::function<void(QString)> m_openCleanup;
    QScrollArea* m_scroll;
    HealthCard* m_health = nullptr;
    SpeedCards* m_speed = nullptr;
    DrivesCard* m_drives = nullptr;
    PowerCard* m_power = nullptr;
    AppUpdater* m_updater = nullptr;
    QPointer<QWidget> m_speedAnchor;
    QPointer<QWidget> m_powerAnchor;
    QPointer<QWidget> m_updaterAnchor;
};

} // namespace talvix
