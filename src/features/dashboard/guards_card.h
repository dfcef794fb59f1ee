#pragma once

#include "features/dashboard/dashboard_answers.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;
class QTimer;
class QVBoxLayout;

namespace talvix {

class EngineClient;
class TalvixSwitch;

// The two behaviour guards (Credential Guard, Attack Blocker) with their switches, the choice
// whether the engine stops attacks by itself, and the five latest catches to allow or remove.
// Reads the guards every 4 s while shown; until both documents have arrived it takes no space
// and each poll tries the whole load again. Its controls are built once and refreshed in place;
// a recent row is made or removed only when its item comes or goes.
class GuardsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 4000;

    explicit GuardsCard(EngineClient* client, QWidget* parent = nullptr);
    ~GuardsCard() override;

    const std::optional<QJsonObject>& guards() const { return m_guards; }
    const std::optional<QJsonObject>& settings() const { return m_settings; }
    // The key of the action under way, empty when none.
    QString busy() const { return m_busy; }
    bool broken() const { return m_broken; }
    // The recent list: catches and alerts, latest "at" first, at most five; each carries its
    // guard in "guard_kind" ("credential" or "attack").
    QList<QJsonObject> recentItems() const;
    // "your browsers", up to three names, or three names " and N more".
    static QString protectedList(const QStringList& names);

    // Tests: one tick of the poll, as the timer would give it.
    void pollForTests();
    // The 4 s poll runs (only while on screen).
    bool polling() const;

signals:
    // After each load whose engine call failed.
    void loadFailed();
    void loaded();
    void actionEnded();

private:
    QCoro::Task<> load();
    QCoro::Task<> poll();
    QCoro::Task<> run(QString key, std::function<QCoro::Task<>()> action, QString message);
    void set(const QString& key, bool value, const QString& message);
    void decide(const QString& kind, const QString& id, bool remove);
    void refresh();
    void build();
    void showRecent(const QList<dashboard::GuardEntry>& recent, bool busy);

    class Tile;
    class Row;

    EngineClient* m_client;
    std::optional<QJsonObject> m_guards;
    std::optional<QJsonObject> m_settings;
    QString m_busy;
    bool m_broken = false;
    QTimer* m_poll;
    bool m_onScreen = true; // the animation gate was open at the last look
    int m_guardsRead = 0;
    int m_newestGuards = 0;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr; // the panel, or the notice that stands in for it
    TalvixSwitch* m_autoBlock = nullptr;
    Tile* m_credential = nullptr;
    Tile* m_attack = nullptr;
    QWidget* m_recent = nullptr;
    QPushButton* m_clear = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<Row*> m_rows; // in the order shown
};

} // namespace talvix
