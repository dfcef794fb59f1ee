#pragma once

#include "features/internet/firewall_texts.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedLayout;

namespace talvix {

class CardButton;
class EngineClient;
class SegmentedSwitch;
class TalvixSwitch;
class TalvixSwitchTile;

namespace internet {

class Header;
class MacAppListModel;
class MacAppListView;
class RuleListModel;
class RuleListView;

// What the firewall forms ask the page to do; the page runs each through its action runner.
struct FirewallActions {
    std::function<void()> onTurnOn;
    std::function<void()> onCreate;
    std::function<void(bool)> onPolicy;
    std::function<void()> onDelete;
    std::function<void(const NewRule&)> onAdd;
    std::function<void(const QString&, bool)> onToggle;
    std::function<void(const QString&)> onRemove;
    std::function<void(const QString&, bool, const QString&)> onSetting; // key, on, text
    std::function<void(const QString&, const QString&, bool)> onApp;     // path, name, allow
};

// The Windows form: Windows Firewall per profile, and the Talvix Firewall group with its rules.
class FirewallPanel : public QWidget {
    Q_OBJECT
public:
    explicit FirewallPanel(const FirewallActions* actions, QWidget* parent = nullptr);

    void setState(const std::optional<QJsonObject>& state, const QList<QJsonObject>& rules);
    void setBusy(bool busy);

    // Opens the add-rule dialog and hands a new rule to onAdd; nothing when cancelled.
    QCoro::Task<> addRule();
    // Asks before the group goes.
    QCoro::Task<> confirmDelete();

    Header* header() const { return m_header; }
    QLabel* note() const { return m_note; }
    QLabel* onText() const { return m_onText; }
    QList<QWidget*> chips() const { return m_chips; }
    CardButton* turnOnButton() const { return m_turnOn; }
    CardButton* createButton() const { return m_create; }
    SegmentedSwitch* policy() const { return m_policy; }
    RuleListModel* rules() const { return m_ruleModel; }
    RuleListView* ruleList() const { return m_ruleList; }
    QLabel* noRules() const { return m_noRules; }
    CardButton* addButton() const { return m_add; }
    QWidget* groupPart() const { return m_group; }
    QWidget* noGroupPart() const { return m_noGroup; }

private:
    const FirewallActions* m_actions;
    QPointer<QWidget> m_refocus;
    bool m_addTakesFocus = false; // the last rule went with the focus on the list
    QList<QString> m_names;
    bool m_busy = false;
    bool m_focusHere = false; // the focus was on the card when its action began
    Header* m_header;
    QLabel* m_note;
    QWidget* m_body;
    QLabel* m_onText;
    QWidget* m_chipBox;
    QList<QWidget*> m_chips;
    QList<ProfileChip> m_chipData;
    QWidget* m_turnOnRow;
    CardButton* m_turnOn;
    QWidget* m_noGroup;
    CardButton* m_create;
    QWidget* m_group;
    SegmentedSwitch* m_policy;
    RuleListModel* m_ruleModel;
    RuleListView* m_ruleList;
    QLabel* m_noRules;
    CardButton* m_add;
};

// The macOS form: the firewall, stealth mode, block-all, and the apps that may accept connections.
class MacFirewallPanel : public QWidget {
    Q_OBJECT
public:
    explicit MacFirewallPanel(const FirewallActions* actions, QWidget* parent = nullptr);
    void setState(const QJsonObject& state);
    void setBusy(bool busy);
    bool showAll() const { return m_showAll; }

    Header* header() const { return m_header; }
    QLabel* note() const { return m_note; }
    QList<TalvixSwitchTile*> tiles() const { return m_tiles; }
    QWidget* appsHeading() const { return m_heading; }
    CardButton* showAllButton() const { return m_showAllButton; }
    MacAppListModel* apps() const { return m_appModel; }
    MacAppListView* appList() const { return m_appList; }
    QLabel* noApps() const { return m_noApps; }

private:
    void showApps();

    const FirewallActions* m_actions;
    QJsonObject m_state;
    bool m_showAll = false;
    bool m_busy = false;
    bool m_focusHere = false; // the focus was on the card when its action began
    Header* m_header;
    QLabel* m_note;
    QList<TalvixSwitchTile*> m_tiles;
    QWidget* m_heading;
    CardButton* m_showAllButton;
    MacAppListModel* m_appModel;
    MacAppListView* m_appList;
    QLabel* m_noApps;
};

// The firewall cell of the page: the Windows form, or the macOS form when the state says "mac".
class FirewallCard : public QWidget {
    Q_OBJECT
public:
    // `run` is the page's action runner: the action, then its success text.
    using Runner = std::function<void(std::function<QCoro::Task<>()>, QString)>;
    FirewallCard(EngineClient* client, Runner run, QWidget* parent = nullptr);

    void setState(const std::optional<QJsonObject>& state, const QList<QJsonObject>& rules);
    void setBusy(bool busy);
    FirewallPanel* windowsForm() const { return m_windows; }
    MacFirewallPanel* macForm() const { return m_mac; }
    bool showsMac() const;

private:
    FirewallActions m_actions;
    bool m_busy = false;
    QStackedLayout* m_stack;
    FirewallPanel* m_windows;
    MacFirewallPanel* m_mac;
};

// The add-rule dialog: the new rule, or none when cancelled. `taken` are the names in the group.
QCoro::Task<std::optional<NewRule>> askNewRule(QWidget* context, QList<QString> taken);

} // namespace internet
} // namespace talvix
