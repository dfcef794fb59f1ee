#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class EngineClient;
class EnginePoll;
class ReadAgain;

// The operating-system permissions the engine needs, with their status and why, and a way to
// turn a missing one on (the engine asks Windows, or the matching Settings page opens). Loads when
// created, whenever the app comes back to the foreground, and every 2 s for a minute after "Turn
// on" (paused while the window is away or the engine is known to be down). A failed load keeps
// what was shown (nothing at all before the first answer) and is made again when the engine
// answers after being down.
//
// Full form: a row for every permission. Slim form: an amber box that lists only those that are
// not allowed, and takes no space when all are.
class PermissionsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRecheckMs = 2000;
    static constexpr int kRecheckTicks = 30; // the timer stops on the tick after the 30th

    // `only`: the permission keys to show (none: every one the engine lists). `onChanged` is
    // called when a reload finds other keys or statuses, or another order, than those shown.
    PermissionsPanel(EngineClient* client, std::optional<QSet<QString>> only, bool slim,
                     std::function<void()> onChanged = {}, QWidget* parent = nullptr);
    ~PermissionsPanel() override;

    bool slim() const { return m_slim; }
    // The filtered items, none before the first successful load.
    const std::optional<QList<QJsonObject>>& items() const { return m_items; }
    // The items drawn now (in the slim form only those not allowed).
    QList<QJsonObject> shownItems() const;
    // The re-checks after "Turn on" are on (paused or not).
    bool rechecking() const;
    // Their timer runs now: not while the window is away or the engine is known to be down.
    bool recheckTicking() const;
    int recheckCount() const { return m_recheckCount; }
    int loadsStarted() const { return m_loadsStarted; }

    // The text up to the first ",", ".", ";" or ":", trimmed.
    static QString shortReason(const QString& text);
    // The slim rows' lines as drawn at their width now, elided where they don't fit.
    QStringList slimLineTexts() const;
    // The text form of an item's value ("" when absent).
    static QString text(const QJsonObject& item, const QString& key);
    // Whether "Open Settings" can open this link.
    static bool canOpen(const QString& link);

    // Tests only: one tick of the re-check timer, as the timer would give it.
    void recheckTickForTests();

signals:
    // After each load whose answer was applied.
    void loaded();

private slots:
    void applicationStateChanged(Qt::ApplicationState state);

private:
    QCoro::Task<> load();
    QCoro::Task<> turnOn(QJsonObject item);
    void startLoad();
    void recheckTick();
    void rebuild();
    QWidget* fullRow(const QJsonObject& item);
    QWidget* slimRow(const QJsonObject& item);
    QWidget* actionButton(const QJsonObject& item, bool compact);

    QPointer<EngineClient> m_client;
    std::optional<QSet<QString>> m_only;
    bool m_slim;
    std::function<void()> m_onChanged;
    std::optional<QList<QJsonObject>> m_items;
    QList<QJsonObject> m_built; // the items the widgets show now
    bool m_builtOnce = false;
    EnginePoll* m_recheck = nullptr;
    bool m_recheckHeld = false;       // re-checks on, paused while the engine is down
    ReadAgain* m_readAgain = nullptr; // a failed load, made again when the engine answers
    int m_recheckCount = 0;
    int m_loadsStarted = 0;
    int m_newestApplied = 0;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

} // namespace talvix
