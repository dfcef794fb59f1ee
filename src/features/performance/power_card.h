#pragma once

#include "features/performance/performance_answers.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class EngineClient;
class FeatureCard;
class LinearProgress;
class ReadAgain;

// The computer's power plans with the active one marked; a tap on another switches to it. The
// High performance plan that Windows hides is offered as one more row.
class PowerCard : public QWidget {
    Q_OBJECT
public:
    explicit PowerCard(EngineClient* client, QWidget* parent = nullptr);
    ~PowerCard() override;

    const std::optional<performance::PowerAnswer>& power() const { return m_power; }
    FeatureCard* card() const { return m_card; }

signals:
    void loaded();
    void switched();

private:
    QCoro::Task<> load();
    QCoro::Task<> pick(QString guid, QString name);
    QCoro::Task<> set(QString guid, QString name);
    void rebuild();

    EngineClient* m_client;
    ReadAgain* m_readAgain; // a failed read, read when the engine answers
    std::optional<performance::PowerAnswer> m_power;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;
    // The pick still to send while another is on its way (guid, name).
    std::optional<std::pair<QString, QString>> m_nextPick;
    bool m_switching = false;
    FeatureCard* m_card;
    LinearProgress* m_reading;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
};

} // namespace talvix
