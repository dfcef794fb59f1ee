/*
 * Keeps two optional results, the start-up apps and the speed overview, beside pointers to the
 * widgets that show them. Work against the client is declared as coroutines, so a call may hand
 * control back before its work has ended. The signals carry no data: a listener reads startup()
 * and overview() for the state.
 */
#pragma once

#include "features/performance/performance_answers.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace talvix {

class EngineClient;
class FeatureCard;
class ReadAgain;
class TalvixSwitch;

namespace performance {
class Gauge;
class ShowAllButton;
} // namespace performance

// The start-up apps card (a switch per app) and the light-and-quiet card (quiet mode, memory and
// processor gauges, the heaviest apps to close) from one load; a spinner until both lists came.
class SpeedCards : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 4000;

    explicit SpeedCards(EngineClient* client, QWidget* parent = nullptr);
    ~SpeedCards() override;

    // Hands out a reference to the member, so the caller tests it for a value first, and a kept
    // reference shows later changes too.
    const std::optional<QList<performance::StartupApp>>& startup() const { return m_startup; }
    const std::optional<performance::SpeedOverview>& overview() const { return m_overview; }
    // These pointers start out null, so a caller checks them before use.
    FeatureCard* startupCard() const { return m_startupCard; }
    FeatureCard* quietCard() const { return m_quietCard; }
    TalvixSwitch* quietSwitch() const { return m_quietSwitch; }

signals:
    void loaded();
    void loadFailed();
    void actionEnded();

private:
    QCoro::Task<> load();
    // The app comes by value: a coroutine keeps its own copy of such a parameter, which outlives
    // the caller's row across a suspension.
    QCoro::Task<> toggleStartup(performance::StartupApp app, bool enabled);
    QCoro::Task<> setQuiet(bool value);
    QCoro::Task<> refreshOverview();
    QCoro::Task<> close(QString name);
    void build();
    void rebuild();
    void rebuildStartupRows();
    void rebuildHeavyRows();
    bool apply(const QJsonArray& startup, const QJsonObject& overview);
    void showNotice();

    // This pointer, m_retry and m_stack have no default value, so the constructor has to set them.
    EngineClient* m_client;
    ReadAgain* m_retry; // a failed first load
    std::optional<QList<performance::StartupApp>> m_startup;
    std::optional<performance::SpeedOverview> m_overview;
    bool m_showAllStartup = false;
    bool m_showAllHeavy = false;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;
    int m_overviewsStarted = 0;
    int m_newestOverview = 0;

    QStackedLayout* m_stack;
    QWidget* m_cards = nullptr;
    FeatureCard* m_startupCard = nullptr;
    FeatureCard* m_quietCard = nullptr;
    TalvixSwitch* m_quietSwitch = nullptr;
    QVBoxLayout* m_startupRows = nullptr;
    performance::ShowAllButton* m_startupAll = nullptr;
    performance::Gauge* m_footprint = nullptr;
    performance::Gauge* m_memory = nullptr;
    performance::Gauge* m_processor = nullptr;
    QLabel* m_memoryFull = nullptr;
    QVBoxLayout* m_heavyRows = nullptr;
    performance::ShowAllButton* m_heavyAll = nullptr;
    QList<performance::StartupApp> m_startupShown;
    bool m_startupShownAll = false;
    QList<performance::HeavyApp> m_heavyShown;
    bool m_heavyShownAll = false;
    bool m_rowsBuilt = false;
};

} // namespace talvix
