#pragma once

#include "features/performance/performance_answers.h"

#include "kit/card_button.h"

#include <QJsonValue>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class EngineClient;
class FeatureCard;
class LinearProgress;
class ReadAgain;
class Spinner;

// How full each drive is and whether Windows thinks it healthy, the volumes without a letter, and
// the hand-offs to Windows' tools: optimise, repair, mount, rescan.
class DrivesCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepairReloadMs = 3000;
    static constexpr int kMountReloadMs = 2000;
    static constexpr int kRescanReloadMs = 4000;

    explicit DrivesCard(EngineClient* client, QWidget* parent = nullptr);
    ~DrivesCard() override;

    const std::optional<QList<performance::DriveInfo>>& drives() const { return m_drives; }
    const QList<performance::UnmountedVolume>& unmounted() const { return m_unmounted; }
    const QSet<QString>& busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    bool rescanning() const { return m_rescanning; }
    FeatureCard* card() const { return m_card; }

    // Tests: how the card waits before its reloads (empty restores real timers).
    static void setWaitForTests(std::function<QCoro::Task<>(int ms)> wait);

signals:
    void loaded();
    void actionEnded();

private:
    // True when the lists were read (and applied or superseded).
    QCoro::Task<bool> load();
    QCoro::Task<> rescan();
    QCoro::Task<> optimize();
    // The drive and volume actions: `key` is busy while `call` runs, `done` is toasted when the
    // engine took it, and the lists are read again `reloadMs` later (none at 0).
    CardButton* actionButton(CardButtonLook look, const QString& text, const QString& icon,
                             const QString& key, const QString& busyText,
                             std::function<QCoro::Task<QJsonValue>()> call, const QString& done,
                             int reloadMs);
    QCoro::Task<> runAction(QString key, std::function<QCoro::Task<QJsonValue>()> call, QString done,
                            int reloadMs);
    void rebuild();
    void showNotice();
    QWidget* drive(const performance::DriveInfo& drive);
    QWidget* unmountedRow(const performance::UnmountedVolume& volume);

    EngineClient* m_client;
    ReadAgain* m_readAgain; // a failed read, read when the engine answers
    std::optional<QList<performance::DriveInfo>> m_drives;
    QList<performance::UnmountedVolume> m_unmounted;
    QSet<QString> m_busy;
    bool m_loading = false;
    bool m_rescanning = false;
    bool m_optimizing = false;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;
    FeatureCard* m_card;
    QWidget* m_refresh;
    CardButton* m_refreshButton;
    CardButton* m_rescanButton;
    LinearProgress* m_reading;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    struct ActionButton {
        QPointer<CardButton> button;
        QString key;
        QString busyText;
    };
    QList<ActionButton> m_actionButtons; // of the rows shown
    QString m_shownRows;                 // what they show
};

} // namespace talvix
