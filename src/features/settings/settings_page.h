#pragma once

#include "features/settings/exclusion_rules.h"
#include "features/settings/save_queue.h"
#include "features/settings/settings_texts.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace talvix {

class ChoiceChips;
class EngineClient;
class ReadAgain;
class TalvixSwitch;
class ThemeController;
class ToastHost;

namespace settings {
class ExclusionList;
class Row;
class Section;
class ThemeTile;
} // namespace settings

// How Talvix protects this computer and how it looks: the engine's settings, start with Windows,
// do not disturb, the permissions Windows gives it, the theme and the mascots. Every change is
// saved at once, one key per request; the rows show what the engine answered.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(EngineClient& client, ThemeController& theme, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // --- State (for tests) ---
    const std::optional<QJsonObject>& settingsDocument() const { return m_settings; }
    std::optional<bool> autostart() const { return m_autostart; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const QList<QJsonObject>& exclusions() const { return m_exclusions; }
    const std::optional<DndState>& dnd() const { return m_dnd; }
    // The first load and the do-not-disturb read have ended.
    bool loaded() const { return m_loadDone && m_dndDone; }
    // Changes sent or waiting, of every queue.
    int savesPending() const;

    // Shows an engine settings document in place of the one shown (as a save's answer does).
    void showDocument(const QJsonObject& document);
    // Shows an engine rule list in place of the one shown (as an add's or a removal's answer does).
    void showExclusions(const QList<QJsonObject>& rules);
    // Adds and removals sent and not answered yet.
    int exclusionsPending() const { return m_exclusionsPending; }

    // --- Views (for tests) ---
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QList<settings::Section*> sections() const;
    // By settings key; also "autostart" and "mascot".
    TalvixSwitch* switchFor(const QString& key) const { return m_switches.value(key); }
    settings::Row* rowFor(const QString& key) const { return m_rows.value(key); }
    // "auto_update_hours", "heuristic_threshold", "alert_level" and "dnd".
    ChoiceChips* choiceFor(const QString& key) const { return m_choices.value(key); }
    QPushButton* scanChip() const { return m_scanChip; }
    const QList<settings::ThemeTile*>& themeTiles() const { return m_tiles; }
    settings::ExclusionList* exclusionList() const { return m_rules; }
    settings::Row* noExclusionsRow() const { return m_noExclusions; }
    // The six add buttons in order.
    const QList<QPushButton*>& exclusionButtons() const { return m_addButtons; }

private:
    QCoro::Task<> load();
    QCoro::Task<> loadDnd();
    // Sends a change (one key) through the settings queue; the answer replaces the document.
    void save(QJsonObject changes);
    void setAutostart(bool enabled);
    void setDnd(const QString& choice);
    QCoro::Task<> pickTime();
    QCoro::Task<> addExclusion(ExclusionKind kind);
    void removeExclusionAt(int index);
    QCoro::Task<> removeExclusion(QJsonObject rule);
    // The value of a kind: a file or folder from its dialog, else the typed text.
    QCoro::Task<std::optional<QString>> askExclusionValue(ExclusionKind kind);
    // Takes a rule list answer unless a newer one has been shown (`sent` numbers the request).
    void takeExclusions(quint64 sent, const QList<QJsonObject>& rules);
    static QCoro::Task<> sendSave(QPointer<SettingsPage> self, QPointer<EngineClient> client,
                                  QPointer<ToastHost> toasts, QJsonObject changes);
    static QCoro::Task<> sendAutostart(QPointer<SettingsPage> self, QPointer<EngineClient> client,
                                       QPointer<ToastHost> toasts, bool enabled);
    static QCoro::Task<> sendDnd(QPointer<SettingsPage> self, QPointer<EngineClient> client,
                                 QPointer<ToastHost> toasts, QString choice);

    // What the page shows: progress, the error sentence, or the sections.
    void showState();
    void build();
    // Refreshes every row from the state in place.
    void apply();
    void applyDnd();
    void applyTheme();
    QWidget* toggle(const QString& icon, const QString& key, const QString& title, const QString& subtitle,
                    QWidget* leading = nullptr);
    settings::Section* permissionsSection();
    settings::Section* appearanceSection();
    settings::Section* protectionSection();
    settings::Section* scansSection();
    settings::Section* exclusionsSection();
    settings::Section* alertsSection();
    QWidget* footer();

    EngineClient& m_client;
    ThemeController& m_theme;

    std::optional<QJsonObject> m_settings;
    SettingsValues m_values;
    std::optional<bool> m_autostart;
    std::optional<QString> m_loadError;
    QList<QJsonObject> m_exclusions;
    std::optional<DndState> m_dnd;
    bool m_loadDone = false;
    bool m_dndDone = false;

    SaveQueue m_settingsQueue{QStringLiteral("settings")};
    SaveQueue m_autostartQueue{QStringLiteral("settings")};
    SaveQueue m_dndQueue{QStringLiteral("settings")};

    QStackedLayout* m_stack;
    QLabel* m_errorLabel;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    QHash<QString, TalvixSwitch*> m_switches;
    QHash<QString, settings::Row*> m_rows;
    QHash<QString, ChoiceChips*> m_choices;
    QPushButton* m_scanChip = nullptr;
    QList<settings::ThemeTile*> m_tiles;
    settings::ExclusionList* m_rules = nullptr;
    // Rules whose removal is on its way: a second press would ask for a rule that is gone.
    QList<QJsonObject> m_removing;
    settings::Row* m_noExclusions = nullptr;
    QList<QPushButton*> m_addButtons;
    bool m_exclusionsRead = false;
    quint64 m_exclusionsSent = 0;
    quint64 m_exclusionsShown = 0;
    int m_exclusionsPending = 0;
    // Shows do not disturb as off once its time has come while the page is open.
    QTimer* m_dndEnd;
    ReadAgain* m_readAgain; // a failed load, read when the engine answers
};

} // namespace talvix
