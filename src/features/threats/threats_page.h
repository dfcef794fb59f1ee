#pragma once

#include "features/threats/threat_sections.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedLayout;

namespace talvix {

class EngineClient;
class Spinner;
class StatusController;
class ThreatListModel;
class ThreatListView;
class ThreatsHeader;
enum class RowControl;

// Every threat the engine still holds open, with a decision for each, for the ticked ones or for
// all; below them the trusted files, behaviour protection's record and the threats dealt with.
// After each action the page loads again and asks the status controller for a fresh status.
class ThreatsPage : public QWidget {
    Q_OBJECT
public:
    explicit ThreatsPage(StatusController& status, QWidget* parent = nullptr);
    ~ThreatsPage() override;

    const std::optional<QList<QJsonObject>>& threats() const { return m_threats; }
    const QList<QJsonObject>& history() const { return m_history; }
    const QList<QJsonObject>& trusted() const { return m_trusted; }
    const QList<BlockedEntry>& blocked() const { return m_blocked; }
    const QSet<QString>& selected() const { return m_selected; }
    const QSet<QString>& expanded() const { return m_expanded; }
    bool busy() const { return m_busy; }
    bool checking() const { return m_checking; }
    const std::optional<QString>& error() const { return m_error; }

    ThreatsHeader* header() const { return m_header; }
    ThreatSections* sections() const { return m_sections; }
    ThreatListView* list() const { return m_list; }
    QLabel* errorLabel() const { return m_errorLabel; }
    // Loads, decisions and checks still running (tests wait for none).
    int running() const { return m_running; }

private:
    EngineClient& engine() const;
    QCoro::Task<> load();
    QCoro::Task<> apply(QList<QJsonObject> threats, QString action);
    QCoro::Task<> checkAgain();
    QCoro::Task<> exclude(QJsonObject threat, QString kind);
    QCoro::Task<> untrust(QString sha256, QString name);
    QCoro::Task<> clearBlocked();
    QCoro::Task<> clearHistory();
    // Runs one of the above, counted in running().
    void run(QCoro::Task<> task);

    // The chosen threats, or every open one when none is chosen.
    QList<QJsonObject> targets() const;
    int chosenCount() const;
    void toggleAll();
    void rowPressed(int threat, RowControl control, QPoint at);
    void showSafeMenu(const QJsonObject& threat, QPoint at);
    void setBusy(bool busy);
    // Shows the state: the spinner or the failure until a first list, then the list.
    void rebuild();
    void rebuildHeader();

    StatusController& m_status;
    std::optional<QList<QJsonObject>> m_threats;
    QList<QJsonObject> m_history;
    QList<QJsonObject> m_trusted;
    QList<BlockedEntry> m_blocked;
    QSet<QString> m_selected;
    QSet<QString> m_expanded;
    bool m_busy = false;
    bool m_checking = false;
    std::optional<QString> m_error;
    // Overlapping loads: an answer older than one already shown is dropped.
    quint64 m_loadsStarted = 0;
    quint64 m_loadApplied = 0;
    int m_running = 0;

    QStackedLayout* m_stack;
    Spinner* m_spinner;
    QLabel* m_errorLabel;
    ThreatListModel* m_model;
    ThreatListView* m_list;
    ThreatsHeader* m_header;
    ThreatSections* m_sections;
};

} // namespace talvix
