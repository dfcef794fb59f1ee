#pragma once

#include "features/recovery/recovery_answers.h"
#include "features/recovery/recovery_parts.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;

namespace talvix {

class CardButton;
class EngineClient;
class FeatureCard;

namespace recovery {
class PanelBox;
class StatusKeeper;
} // namespace recovery

// Repairs one damaged document, zip or picture into a new copy; the original stays as it was.
class FileRepairCard : public QWidget {
    Q_OBJECT
public:
    explicit FileRepairCard(EngineClient* client, QWidget* parent = nullptr);
    ~FileRepairCard() override;

    FeatureCard* card() const { return m_card; }
    CardButton* chooseButton() const { return m_choose; }
    CardButton* showButton() const { return m_show; }
    QLabel* noteText() const { return m_note; }
    const std::optional<recovery::FileRepairAnswer>& answer() const { return m_answer; }
    bool busy() const { return m_busy; }

    QCoro::Task<> pick();

signals:
    void actionEnded();

private:
    void rebuild();

    EngineClient* m_client;
    recovery::FocusKeeper m_focus{this};
    std::optional<recovery::FileRepairAnswer> m_answer;
    bool m_busy = false;
    FeatureCard* m_card;
    recovery::StatusKeeper* m_status;
    CardButton* m_choose;
    CardButton* m_show;
    recovery::PanelBox* m_box;
    QLabel* m_note;
};

} // namespace talvix
