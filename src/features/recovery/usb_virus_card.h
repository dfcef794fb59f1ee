#pragma once

#include "features/recovery/recovery_answers.h"
#include "features/recovery/recovery_parts.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class CardButton;
class EngineClient;
class FeatureCard;

namespace recovery {
class PanelBox;
class StatusKeeper;
} // namespace recovery

// Finds the USB virus that hides a stick's files behind shortcuts, and undoes it.
class UsbVirusCard : public QWidget {
    Q_OBJECT
public:
    UsbVirusCard(EngineClient* client, std::optional<recovery::DriveRecord> drive, QWidget* parent = nullptr);
    ~UsbVirusCard() override;

    // The page's selection: answers for another drive are dropped.
    void setDrive(std::optional<recovery::DriveRecord> drive);

    FeatureCard* card() const { return m_card; }
    CardButton* checkButton() const { return m_checkButton; }
    CardButton* fixButton() const { return m_fixButton; }
    QWidget* findings() const;
    const std::optional<recovery::UsbCheck>& checkAnswer() const { return m_check; }
    bool busy() const { return m_busy; }

    QCoro::Task<> check();
    QCoro::Task<> fix();

signals:
    void actionEnded();

private:
    void rebuild();
    void setBusy(bool busy);

    EngineClient* m_client;
    recovery::FocusKeeper m_focus{this};
    std::optional<recovery::DriveRecord> m_drive;
    std::optional<recovery::UsbCheck> m_check;
    std::optional<recovery::UsbFix> m_fix;
    std::optional<QString> m_checkedDrive; // `drive` of the record the answers belong to
    QString m_checkedLetter;
    bool m_busy = false;
    FeatureCard* m_card;
    recovery::StatusKeeper* m_status;
    CardButton* m_checkButton;
    CardButton* m_fixButton;
    recovery::PanelBox* m_box;
    QVBoxLayout* m_boxLayout;
};

} // namespace talvix
