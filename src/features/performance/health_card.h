#pragma once

#include "features/performance/performance_answers.h"
#include "kit/rocket_progress.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QGridLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace talvix {

class CardButton;

class EngineClient;
class GlassPanel;
class ReadAgain;
class TalvixSwitch;

namespace performance {
class BootPanel;
class ScoreRing;
} // namespace performance

// The PC health card: the score ring, the things to look at with their fixes, "Optimise now",
// "Quick boost", the weekly clean-up switch and the start-up times.
class HealthCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 4000;
    static constexpr int kSideBySideFrom = 820;

    HealthCard(EngineClient* client, std::function<void(QString section)> onFix, QWidget* parent = nullptr);
    ~HealthCard() override;

    // Loads the health answer and the settings (also "Check again" and after every job).
    QCoro::Task<> reload();

    const std::optional<performance::HealthAnswer>& health() const { return m_health; }
    bool busy() const { return m_busy; }
    // None while the settings have not been read.
    std::optional<bool> autoClean() const { return m_autoClean; }
    const std::optional<QString>& error() const { return m_error; }
    bool checking() const;
    QString checkingText() const;
    QString headline() const;
    performance::ScoreRing* ring() const { return m_ring; }
    TalvixSwitch* autoCleanSwitch() const { return m_switch; }

signals:
    void loaded();
    void loadFailed();
    void jobEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> optimize();
    QCoro::Task<> boost();
    QCoro::Task<> setAutoClean(bool value);
    QCoro::Task<> readSettings();
    // Optimise and boost: the card is busy while the progress dialog runs the job.
    QCoro::Task<> runJob(RocketProgress<QJsonObject> args);
    QCoro::Task<> afterJob();
    void build();
    void rebuild();
    void rebuildIssues();
    void arrange();
    QWidget* issueRow(const performance::HealthIssue& issue);
    void showNotice();

    EngineClient* m_client;
    std::function<void(QString)> m_onFix;
    std::optional<performance::HealthAnswer> m_health;
    bool m_busy = false;
    std::optional<bool> m_autoClean;
    std::optional<QString> m_error;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;
    bool m_settingsRetrying = false;
    ReadAgain* m_retry;         // the health answer: "Trying again…"
    ReadAgain* m_settingsAgain; // the auto-clean setting
    QList<performance::HealthIssue> m_issuesShown;
    bool m_issuesBuiltBusy = false;
    bool m_issuesBuilt = false;
    bool m_sideBySide = false;

    GlassPanel* m_panel;
    QStackedLayout* m_stack;
    QLabel* m_checking;
    QWidget* m_scoreView;
    QGridLayout* m_grid;
    performance::ScoreRing* m_ring;
    QWidget* m_textColumn;
    QLabel* m_label;
    QLabel* m_headline;
    CardButton* m_optimize;
    CardButton* m_boost;
    TalvixSwitch* m_switch;
    performance::BootPanel* m_boot;
    QWidget* m_issuesBox;
    QVBoxLayout* m_issues;
};

} // namespace talvix
