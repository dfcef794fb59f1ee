#pragma once

#include "features/dashboard/dashboard_answers.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace talvix {

class EngineClient;
class IconSquare;
class ReadAgain;

// New or changed start-up entries the engine reports, each to keep or remove (removed entries go
// to the quarantine). Absent while nothing is reported; re-read every 30 s. Each entry keeps its
// row while the engine reports it; rows are made or removed only as entries come and go.
class StartupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 30000;

    explicit StartupCard(EngineClient* client, QWidget* parent = nullptr);
    ~StartupCard() override;

    const QList<QJsonObject>& recent() const { return m_read.recent; }
    bool deciding(const QString& id) const { return m_busy.contains(id); }
    // The answer could not be shown (a report without its entry).
    bool broken() const { return m_broken; }
    QString title() const;

    // Tests: one tick of the poll, as the timer would give it.
    void pollForTests();
    // The 30 s re-read runs (only while on screen).
    bool polling() const;

signals:
    // After each load whose engine call failed.
    void loadFailed();
    // After each answer that was applied.
    void loaded();
    void decisionEnded();

private:
    QCoro::Task<> load();
    QCoro::Task<> decide(dashboard::StartupReport report, bool remove);
    void refresh();
    void build();
    // Before the rows change: the card takes the focus from a row's button that waits or goes.
    void holdFocus();
    // After: gives it to that row again, to the one in its place, or past the emptied card.
    void placeFocus();

    class Row;

    EngineClient* m_client;
    ReadAgain* m_readAgain; // a failed read, read when the engine answers
    dashboard::StartupAnswer m_read;
    QSet<QString> m_busy;
    bool m_broken = false;
    QTimer* m_poll;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr; // the panel with its space below, or the notice
    IconSquare* m_square = nullptr;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<Row*> m_rows; // in the order shown
    QString m_focusRow; // the row whose button had the focus the card holds
    int m_focusAt = -1; // its place then, -1 while the card holds none
    bool m_focusOnRemove = false;
};

} // namespace talvix
