#pragma once

#include "features/recovery/recovery_card.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;

namespace talvix {

class CardButton;

namespace recovery {
class PanelBox;
class StatusKeeper;
} // namespace recovery

// Repairs one damaged document, zip or picture into a new copy; the original stays as it was.
class FileRepairCard : public recovery::RecoveryCard {
    Q_OBJECT
public:
    explicit FileRepairCard(EngineClient* client, QWidget* parent = nullptr);
    ~FileRepairCard() override;

    CardButton* chooseButton() const { return m_choose; }
    CardButton* showButton() const { return m_show; }
    QLabel* noteText() const { return m_note; }
    const std::optional<recovery::FileRepairAnswer>& answer() const { return m_answer; }
    bool busy() const { return m_busy; }

    QCoro::Task<> pick();

private:
    void rebuild() override;

    std::optional<recovery::FileRepairAnswer> m_answer;
    CardButton* m_choose;
    CardButton* m_show;
    recovery::PanelBox* m_box;
    QLabel* m_note;
};

} // namespace talvix
