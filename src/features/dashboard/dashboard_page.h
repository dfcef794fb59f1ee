#pragma once

#include "core/engine/models.h"
#include "features/dashboard/dashboard_tiles.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace talvix {

class AdvisorCard;
class EngineClient;
class FactsStrip;
class GuardsCard;
class PermissionsPanel;
class ShieldAlertCard;
class StartupCard;
class StatusController;
class StatusHero;
class ThreatsBanner;
class TileGrid;
class WeeklyReportCard;

// The first page: the protection state with its actions, the alerts and cards, the facts and the
// protection-feature tiles. It holds no engine data of its own: everything follows the status
// controller, and every action runs through run(), which reports it with a toast and asks for a
// fresh status afterwards. The views are kept and fed in place on every status change.
class DashboardPage : public QWidget {
    Q_OBJECT
public:
    DashboardPage(StatusController& status, std::function<void(QString)> onScan,
                  std::function<void()> onOpenInternet, std::function<void(int)> onNavigate,
                  QWidget* parent = nullptr);
    ~DashboardPage() override;

    // The one way the page runs an action: the busy flag (with `what` as its tag) while it runs,
    // `done` or the engine's sentence as a toast, then a status refresh whatever happened. An
    // error other than the engine's goes on after that refresh.
    QCoro::Task<> run(std::function<QCoro::Task<>()> action, QString done,
                      std::optional<QString> what = std::nullopt);

    void fixAll(const EngineStatus& status);
    void restoreFiles();
    void endRemote(const EngineStatus& status);
    void pause(std::optional<int> minutes);
    void resume();
    void updateDatabase();

    // The toast after a pause of that length (none: until resumed).
    static QString pauseMessage(std::optional<int> minutes);
    static bool somethingOff(const EngineStatus& status);
    // 1234567 -> "1,234,567".
    static QString fmt(qint64 n);
    // Bytes as KB, MB or GB (one decimal).
    static QString sizeText(qint64 bytes);
    // The twelve tiles for a status, with the page's callbacks.
    QList<TileData> tiles(const EngineStatus& status);

    bool busy() const { return m_busy; }
    const std::optional<QString>& what() const { return m_what; }
    EngineClient& engine() const;

    StatusHero* hero() const { return m_hero; }
    PermissionsPanel* permissions() const { return m_permissions; }
    StartupCard* startupCard() const { return m_startup; }
    ThreatsBanner* banner() const;
    ShieldAlertCard* alertCard() const;
    FactsStrip* facts() const { return m_facts; }
    GuardsCard* guardsCard() const { return m_guards; }
    WeeklyReportCard* weeklyCard() const { return m_weekly; }
    AdvisorCard* advisorCard() const { return m_advisor; }
    TileGrid* grid() const { return m_grid; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // How many times the status views were fed (tests and benchmarks).
    int applied() const { return m_applied; }

signals:
    // After an action's status refresh.
    void actionEnded();

private:
    void apply();
    void applyBanner(const EngineStatus* status);
    void applyAlerts(const EngineStatus* status);
    void applyRest(const EngineStatus* status);
    void start(std::function<QCoro::Task<>()> action, QString done,
               std::optional<QString> what = std::nullopt);
    void setSwitch(std::function<QCoro::Task<>()> action, QString done);

    StatusController& m_status;
    std::function<void(QString)> m_onScan;
    std::function<void()> m_onOpenInternet;
    std::function<void(int)> m_onNavigate;
    bool m_busy = false;
    std::optional<QString> m_what;
    int m_applied = 0;

    QScrollArea* m_scroll;
    QVBoxLayout* m_layout;
    PermissionsPanel* m_permissions;
    StartupCard* m_startup;
    StatusHero* m_hero;
    QWidget* m_bannerBox;
    QPointer<ThreatsBanner> m_banner;
    QWidget* m_alertBox;
    QPointer<ShieldAlertCard> m_alert;
    QWidget* m_restBox;
    QPointer<QWidget> m_rest;
    FactsStrip* m_facts = nullptr;
    GuardsCard* m_guards = nullptr;
    WeeklyReportCard* m_weekly = nullptr;
    AdvisorCard* m_advisor = nullptr;
    TileGrid* m_grid = nullptr;
};

} // namespace talvix
