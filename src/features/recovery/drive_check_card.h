/*
 * Declares the card that starts a drive repair and then follows its status. start() and fetch()
 * both write m_job, and the private rebuild() draws the card from it.
 */
#pragma once

#include "features/recovery/recovery_card.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;

namespace talvix {

class CardButton;
class LinearProgress;

namespace recovery {
class StatusKeeper;
}

// Has Windows' own check repair a drive's file list, or set it up for the next start.
class DriveCheckCard : public recovery::RecoveryCard {
    Q_OBJECT
public:
    // Milliseconds from one answer to the next read, while the job runs.
    static constexpr int kPollMs = 2000;

    DriveCheckCard(EngineClient* client, std::optional<recovery::DriveRecord> drive,
                   QWidget* parent = nullptr);
    ~DriveCheckCard() override;

    void setDrive(std::optional<recovery::DriveRecord> drive);

    CardButton* button() const { return m_button; }
    CardButton* detailsButton() const { return m_details; }
    QPlainTextEdit* logBox() const { return m_log; }
    QLabel* foundText() const { return m_found; }
    const recovery::JobStatus& job() const { return m_job; }
    bool polling() const;

    QCoro::Task<> start();
    QCoro::Task<> fetch();

signals:
    void fetched();

private:
    void rebuild() override;
    void pollAfter(int ms);

    // With none, or with an unreadable one, the repair button is disabled and start() does
    // nothing.
    std::optional<recovery::DriveRecord> m_drive;
    recovery::JobStatus m_job;
    // Survives a running job, which hides the log without changing this choice.
    bool m_showDetails = false;
    // True from the request until its answer or failure.
    bool m_fetching = false;
    EnginePoll* m_poll;
    ReadAgain* m_readAgain; // a failed read, read when the engine answers
    CardButton* m_button;
    CardButton* m_details;
    LinearProgress* m_progress;
    QPlainTextEdit* m_log;
    QLabel* m_found;
};

} // namespace talvix
