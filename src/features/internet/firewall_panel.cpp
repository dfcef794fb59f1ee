/*
 * Shows the computer's firewall in one of two forms, for Windows or macOS, and sends the user's
 * changes to the engine. FirewallCard owns both forms and a shared set of callbacks. A press in a
 * form calls a callback, which wraps an engine request in a coroutine and gives it to the page's
 * runner. The result comes back from outside through setState(), and setBusy() marks the time
 * between. Much of the code keeps the keyboard focus on the card while controls are disabled,
 * hidden or replaced. Custom rules come from a separate dialog, askNewRule().
 */
#include "features/internet/firewall_panel.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/own_thread.h"
#include "features/internet/internet_common.h"
#include "features/internet/mac_app_list.h"
#include "features/internet/rule_list.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/fitted_stack.h"
#include "kit/flow_layout.h"
#include "kit/framed_list.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/segmented_switch.h"
#include "kit/talvix_switch.h"
#include "kit/talvix_switch_tile.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace talvix::internet {

namespace {

const QString kFirewallPanelPlace = QStringLiteral("firewall card");

// A one-pixel line that reads its colour while painting, so a theme change needs only a repaint.
class Divider : public QWidget {
public:
    Divider() {
        setFixedHeight(1);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), shield().divider);
    }
};

// A compact rounded chip on the card: a profile with its check mark or cross.
class FirewallPanelChip : public QWidget {
public:
    // The mark and its colour are fixed here from chip.on. There is no setter, so a changed
    // profile needs a new chip, as FirewallPanel::setState() makes.
    FirewallPanelChip(const ProfileChip& chip) {
        setObjectName(QStringLiteral("profileChip"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 10, 4);
        row->setSpacing(4);
        row->addWidget(new IconView(chip.on ? QStringLiteral("check") : QStringLiteral("close"), 16,
                                    chip.on ? &ShieldColors::safe : &ShieldColors::danger));
        m_label = plainLabel(chip.label, 13, QFont::Medium);
        followForeground(m_label);
        row->addWidget(m_label);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    QLabel* label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height rounds the ends fully: a chip 25 high is inset to 24 and
        // gets a radius of 12.
        box.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(box, shield().hover);
    }

private:
    QLabel* m_label;
};

// Spaces the letters of a small heading. The text isn't changed to capitals, so callers pass it in
// capitals already.
QLabel* capsLabel(const QString& text) {
    QLabel* label = themedLabel(text, 11, QFont::Bold, &ShieldColors::muted);
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    label->setFont(f);
    return label;
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* c = new QVBoxLayout(owner);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

// The layout comes back without an owner, and the caller must put it in a widget or another
// layout. The stretch before the button takes the free width and pushes it to the right.
QHBoxLayout* rightAligned(QWidget* button) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(button);
    return row;
}

// Puts the body in a glass panel that fills the owner. The owner must not have a layout yet, since
// a widget takes only one.
QWidget* inPanel(QWidget* owner, QWidget* body) {
    auto* panel = new GlassPanel(body, QMargins(22, 20, 22, 20));
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    owner->setProperty("talvixShadowPassThrough", true);
    return panel;
}

// While an action runs, the pressed button shows its spinner and keeps its place for the focus,
// which comes back to it when the action is over; the other buttons wait, disabled.
void holdWhileBusy(CardButton* button, bool busy) {
    button->setKeepsFocusWhileBusy(true);
    // A button that is already busy stays so even if the focus has left it meanwhile, so repeating
    // the call with true doesn't turn its spinner into a plain disabled look.
    if (busy && (button->busy() || button->hasFocus())) {
        button->setBusy(true);
        return;
    }
    // The spinner ends before the button is made available again. When busy is false, this brings
    // back both the pressed button and those that only waited.
    if (button->busy())
        button->setBusy(false);
    button->setAvailable(!busy);
}

} // namespace

// --- Windows form -----------------------------------------------------------------------------

FirewallPanel::FirewallPanel(const FirewallActions* actions, QWidget* parent)
    : QWidget(parent), m_actions(actions) {
    // Only the pointer to the actions is kept, and they are looked up at the time of the press.
    // Each handler tests that its callback is set, so an empty one makes the press do nothing.
    auto* body = new QWidget;
    QVBoxLayout* main = column(body, 12);
    m_header =
        new Header(QStringLiteral("local_fire_department"), QStringLiteral("Firewall"), &ShieldColors::muted);
    main->addWidget(m_header);
    m_note = muted(QStringLiteral("Checking..."));
    m_note->setObjectName(QStringLiteral("firewallNote"));
    main->addWidget(m_note);

    m_body = new QWidget;
    m_body->setProperty("talvixShadowPassThrough", true);
    QVBoxLayout* parts = column(m_body, 12);
    m_onText = muted();
    m_onText->setObjectName(QStringLiteral("firewallOn"));
    parts->addWidget(m_onText);
    m_chipBox = new QWidget;
    new FlowLayout(m_chipBox, 8, 8);
    m_chipBox->layout()->setContentsMargins(0, 0, 0, 0);
    parts->addWidget(m_chipBox);
    m_turnOnRow = new QWidget;
    m_turnOn = new CardButton(CardButtonLook::filled, QStringLiteral("Turn on"));
    m_turnOn->setObjectName(QStringLiteral("turnOn"));
    connect(m_turnOn, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_actions->onTurnOn)
            m_actions->onTurnOn();
    });
    m_turnOnRow->setLayout(rightAligned(m_turnOn));
    parts->addWidget(m_turnOnRow);
    parts->addWidget(new Divider);

    m_noGroup = new QWidget;
    QVBoxLayout* noGroup = column(m_noGroup, 12);
    noGroup->addWidget(
        muted(QStringLiteral("Talvix can manage its own firewall policy on top of Windows Firewall, "
                             "with its own on/off switch you choose separately.")));
    m_create = new CardButton(CardButtonLook::outlined, QStringLiteral("Create Talvix Firewall"));
    m_create->setObjectName(QStringLiteral("createTalvix"));
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_actions->onCreate)
            m_actions->onCreate();
    });
    noGroup->addLayout(rightAligned(m_create));
    // An outlined button is the theme's plain button: filled with the panel's own colour, it
    // vanished into the card. Outlined in the divider colour, as the page's browser chips and the
    // painted lists' outlined buttons are, it reads as a button; its size stays the same.
    m_create->setOutline(true);
    parts->addWidget(m_noGroup);

    m_group = new QWidget;
    m_group->setProperty("talvixShadowPassThrough", true);
    QVBoxLayout* group = column(m_group, 10);
    auto* policyRow = new QHBoxLayout;
    policyRow->setSpacing(12);
    policyRow->addWidget(capsLabel(QStringLiteral("POLICY")), 0, Qt::AlignVCenter);
    policyRow->addStretch(1);
    // The segment values are the answer to "is the Talvix policy active": false for plain Windows
    // Firewall, true for Talvix. The cross inside the second segment is a separate control that
    // asks before it removes the group.
    m_policy = new SegmentedSwitch(
        {{false, QStringLiteral("Windows Firewall")},
         {true, QStringLiteral("Talvix Firewall"),
          SegmentedSwitch::Accessory{QStringLiteral("close"), QStringLiteral("Remove the Talvix Firewall"),
                                     [this] {
                                         if (!m_busy)
                                             spawn(confirmDelete(), kFirewallPanelPlace);
                                     }}}},
        false,
        [this](const QVariant& value) {
            // A press while busy must leave before setCurrent(), or the switch would show a choice
            // that was never sent.
            if (m_busy || !m_actions->onPolicy)
                return;
            // The choice shows at once; the reload after the write puts it back on a refusal.
            m_policy->setCurrent(value);
            m_actions->onPolicy(value.toBool());
        },
        SegmentedSwitch::Size::compact);
    m_policy->setObjectName(QStringLiteral("policy"));
    m_policy->setScaleToFit(true);
    policyRow->addWidget(m_policy, 0, Qt::AlignVCenter);
    group->addLayout(policyRow);
    group->addWidget(new Divider);
    group->addWidget(capsLabel(QStringLiteral("CUSTOM RULES")));
    m_ruleModel = new RuleListModel(this);
    m_ruleList = new RuleListView(m_ruleModel);
    m_ruleList->setObjectName(QStringLiteral("rules"));
    connect(m_ruleList, &RuleListView::toggled, this, [this](const QString& name, bool on) {
        if (m_busy || !m_actions->onToggle)
            return;
        m_ruleModel->showEnabled(name, on); // as the policy: at once, put back by a refusal's reload
        m_actions->onToggle(name, on);
    });
    connect(m_ruleList, &RuleListView::removePressed, this, [this](const QString& name) {
        if (!m_busy && m_actions->onRemove)
            m_actions->onRemove(name);
    });
    group->addWidget(m_ruleList);
    m_noRules = muted(QStringLiteral("None yet. Add one to block or allow a program or a port."));
    m_noRules->setObjectName(QStringLiteral("noRules"));
    group->addWidget(m_noRules);
    // ClickFocus leaves the card out of the Tab order. It holds the focus for a while in
    // setState() and setBusy() but is no stop of its own for someone tabbing through the page.
    setFocusPolicy(Qt::ClickFocus);
    m_add = new CardButton(CardButtonLook::text, QStringLiteral("Add rule"), QStringLiteral("add"));
    m_add->setObjectName(QStringLiteral("addRule"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            spawn(addRule(), kFirewallPanelPlace);
    });
    group->addLayout(rightAligned(m_add));
    parts->addWidget(m_group);
    main->addWidget(m_body);
    main->addStretch(1);
    inPanel(this, body);
    // Starts in the unknown state, with the "Checking..." note shown and everything else hidden.
    setState(std::nullopt, {});
}

void FirewallPanel::setState(const std::optional<QJsonObject>& state, const QList<QJsonObject>& rules) {
    // Hiding the focused control would hand the focus to the next one and scroll the page there:
    // the card takes it first.
    const auto show = [this](QWidget* part, bool visible) {
        // The ancestor test matters for grouped parts: when the row around "Turn on" is hidden,
        // the focus sits on the button inside it, not on the row.
        QWidget* focused = QApplication::focusWidget();
        if (!visible && focused && (focused == part || part->isAncestorOf(focused)))
            setFocus(Qt::OtherFocusReason);
        part->setVisible(visible);
    };
    m_header->setColor(firewallColor(state));
    // This is false both without a state and on an unsupported system. Either way the note
    // replaces the body, and the two tests below choose its text.
    const bool supported = state && state->value(QStringLiteral("supported")).toBool();
    m_note->setVisible(!supported);
    show(m_body, supported);
    if (!state) {
        m_note->setText(QStringLiteral("Checking..."));
        // The parts inside the hidden body keep their old contents. The next supported state fills
        // them again before they matter.
        return;
    }
    if (!supported) {
        m_note->setText(QStringLiteral("Firewall checks are available on Windows."));
        return;
    }
    const bool enabled = state->value(QStringLiteral("enabled")).toBool();
    m_onText->setText(
        enabled ? QStringLiteral("Windows Firewall is on and blocks unwanted incoming connections.")
                : QStringLiteral("Windows Firewall is off for some networks. Turn it on to block attacks."));
    const QList<ProfileChip> chips = profileChips(*state);
    // Compares label and state pairwise, and unequal sizes already count as a change. If one
    // profile of three goes from on to off, all three chips are made anew, while an identical
    // answer leaves the widgets untouched.
    bool same = chips.size() == m_chipData.size();
    for (qsizetype i = 0; same && i < chips.size(); ++i)
        same = chips[i].label == m_chipData[i].label && chips[i].on == m_chipData[i].on;
    if (!same) {
        // Deleting a widget also takes it out of its layout, so the chip box needs no separate
        // clearing.
        qDeleteAll(m_chips);
        m_chips.clear();
        for (const ProfileChip& chip : chips) {
            auto* w = new FirewallPanelChip(chip);
            m_chipBox->layout()->addWidget(w);
            m_chips.append(w);
        }
        m_chipData = chips;
    }
    m_chipBox->setVisible(!chips.isEmpty());
    show(m_turnOnRow, !enabled);

    // A missing "talvix" entry gives an empty object, so created is false and the card offers to
    // create the group.
    const QJsonObject talvix = state->value(QStringLiteral("talvix")).toObject();
    const bool created = talvix.value(QStringLiteral("created")).toBool();
    show(m_noGroup, !created);
    show(m_group, created);
    // This is also what undoes a choice shown early: after a refused write, the reloaded state
    // still has the old value.
    m_policy->setCurrent(talvix.value(QStringLiteral("active")).toBool());
    // The names go to the add-rule dialog, which checks a new name against them.
    m_names.clear();
    for (const QJsonObject& rule : rules)
        m_names.append(rule.value(QStringLiteral("name")).toString());
    m_ruleModel->setRules(rules);
    // The last rule removed from the keyboard: "Add rule" takes the focus, not the card.
    const bool listFocused = m_ruleList->hasFocus();
    show(m_ruleList, !rules.isEmpty());
    if (listFocused && rules.isEmpty()) {
        m_addTakesFocus = true; // once it takes presses again, if the card holds the focus meanwhile
        // Works for either order of calls. If setState() comes after setBusy(false), the button is
        // usable and takes the focus here. If it comes before, the button is still disabled and
        // the flag lets setBusy(false) do it.
        if (m_add->isVisible() && m_add->isEnabled())
            m_add->setFocus(Qt::OtherFocusReason);
    }
    m_noRules->setVisible(rules.isEmpty());
}

void FirewallPanel::setBusy(bool busy) {
    m_busy = busy;
    // The focused widget has to be noted before the controls below are disabled, since Qt moves
    // the focus away from a disabled widget.
    QWidget* focused = QApplication::focusWidget();
    if (busy) {
        m_focusHere = focused && isAncestorOf(focused);
        // A request left over from an earlier action must not pull the focus once this one ends.
        m_addTakesFocus = false;
    }
    // Another control disabled under the focus would send it to the next card and scroll there;
    // the card keeps it meanwhile and hands it back when the control is still there.
    // The rule list stays usable for the keyboard (its rows only wait) and keeps the focus.
    if (busy && m_focusHere && !qobject_cast<CardButton*>(focused) && focused != m_ruleList) {
        // Card buttons are left out because holdWhileBusy() keeps the focused one in place with a
        // spinner. What remains is, for example, the policy switch, which is disabled below.
        m_refocus = focused;
        setFocus(Qt::OtherFocusReason);
    }
    holdWhileBusy(m_turnOn, busy);
    holdWhileBusy(m_create, busy);
    holdWhileBusy(m_add, busy);
    m_policy->setEnabled(!busy);
    m_ruleList->setBusy(busy);
    // Starting an action ends here. The rest gives the focus back, so it must come after the
    // controls have been enabled again.
    if (busy)
        return;
    // The first case that fits wins: "Add rule" after the last rule went, then the control that
    // had the focus before, then the card itself. The tests on the current focus keep this from
    // taking it away from a control the user has moved to meanwhile.
    if (m_addTakesFocus && (hasFocus() || !QApplication::focusWidget()) && m_add->isVisible())
        m_add->setFocus(Qt::OtherFocusReason);
    else if (hasFocus() && m_refocus && m_refocus->isVisibleTo(this) && m_refocus->isEnabled())
        m_refocus->setFocus(Qt::OtherFocusReason);
    else if (m_focusHere && !QApplication::focusWidget() && isVisible())
        setFocus(Qt::OtherFocusReason); // the pressed button went with the action
    // All three belong to one action and are cleared together, so the next one starts without an
    // old target.
    m_refocus = nullptr;
    m_focusHere = false;
    m_addTakesFocus = false;
}

QCoro::Task<> FirewallPanel::addRule() {
    auto ask = askNewRule(window(), m_names);
    // A cancelled dialog gives no rule, and then nothing is sent.
    const std::optional<NewRule> rule = co_await alive(this, std::move(ask));
    if (rule && m_actions->onAdd)
        m_actions->onAdd(*rule);
}

QCoro::Task<> FirewallPanel::confirmDelete() {
    auto ask =
        confirm(window(), QStringLiteral("Remove the Talvix Firewall?"),
                QStringLiteral("This removes the Talvix Firewall group and every custom rule in it. Windows "
                               "Firewall itself stays on either way."),
                QStringLiteral("Remove"));
    const bool yes = co_await alive(this, std::move(ask));
    // Busy is tested again because the question can stay open for a long time, and another action
    // may have started since the cross was pressed.
    if (yes && !m_busy && m_actions->onDelete)
        m_actions->onDelete();
}

// --- macOS form -------------------------------------------------------------------------------

namespace {
// One switch of the macOS form. The key serves three uses: the field in the state, the tile's
// object name and the setting's name sent to the engine. The last two texts are the messages for a
// change to on and to off.
struct MacSetting {
    const char* key;
    const char* title;
    const char* description;
    const char* onText;
    const char* offText;
};
// "enabled" must stay first: setState() treats the tile at index 0 as the main switch on which the
// others depend.
constexpr MacSetting kMacSettings[] = {
    {"enabled", "Firewall", "Blocks connections to apps you haven't allowed", "The firewall is on.",
     "The firewall is off."},
    {"stealth", "Stealth mode", "This Mac doesn't answer probes, so it is harder to find on a public network",
     "Stealth mode is on.", "Stealth mode is off."},
    {"block_all", "Block all incoming connections",
     "For a café or airport: only what macOS itself needs gets through",
     "All incoming connections are blocked.", "Incoming connections follow your choices again."},
};
} // namespace

MacFirewallPanel::MacFirewallPanel(const FirewallActions* actions, QWidget* parent)
    : QWidget(parent), m_actions(actions) {
    auto* body = new QWidget;
    QVBoxLayout* main = column(body, 10);
    m_header = new Header(QStringLiteral("local_fire_department"), QStringLiteral("Firewall"),
                          &ShieldColors::danger);
    main->addWidget(m_header);
    m_note = muted();
    m_note->setObjectName(QStringLiteral("macNote"));
    main->addWidget(m_note);
    // The tiles are appended in table order, so m_tiles[i] belongs to kMacSettings[i]. setState()
    // relies on that pairing.
    for (const MacSetting& setting : kMacSettings) {
        auto* tile =
            new TalvixSwitchTile(QString::fromUtf8(setting.title), QString::fromUtf8(setting.description));
        // The titles are decoded as UTF-8 because the table's texts may hold characters such as
        // the é in "café", while the keys are plain ASCII.
        tile->setObjectName(QString::fromLatin1(setting.key));
        main->addWidget(tile);
        m_tiles.append(tile);
    }
    m_heading = new QWidget;
    auto* heading = new QHBoxLayout(m_heading);
    heading->setContentsMargins(0, 6, 0, 0);
    QLabel* title =
        plainLabel(QStringLiteral("Apps that may accept connections"), 14, QFont::DemiBold, {}, true);
    followForeground(title);
    heading->addWidget(title, 1);
    m_showAllButton = new CardButton(CardButtonLook::text, QString());
    m_showAllButton->setObjectName(QStringLiteral("showAll"));
    // Only changes which part of the list is shown. The apps are already in m_state, so no request
    // is sent and the press works during an action too.
    connect(m_showAllButton, &QPushButton::clicked, this, [this] {
        m_showAll = !m_showAll;
        showApps();
    });
    heading->addWidget(m_showAllButton, 0, Qt::AlignVCenter);
    main->addWidget(m_heading);
    m_appModel = new MacAppListModel(this);
    m_appList = new MacAppListView(m_appModel);
    m_appList->setObjectName(QStringLiteral("macApps"));
    connect(m_appList, &MacAppListView::appPressed, this,
            [this](const QString& path, const QString& name, bool allow) {
                if (!m_busy && m_actions->onApp)
                    m_actions->onApp(path, name, allow);
            });
    main->addWidget(m_appList);
    m_noApps = muted(QStringLiteral(
        "No apps have asked to accept connections yet. macOS asks you the first time one does."));
    m_noApps->setObjectName(QStringLiteral("noApps"));
    main->addWidget(m_noApps);
    main->addStretch(1);
    setFocusPolicy(Qt::ClickFocus);
    inPanel(this, body);
    // An empty object reads every setting as off. FirewallCard brings this form to the front only
    // after filling it with an answer.
    setState({});
}

void MacFirewallPanel::setState(const QJsonObject& state) {
    // The state is kept because showApps() and setBusy() draw from it again without a new answer.
    m_state = state;
    const bool enabled = state.value(QStringLiteral("enabled")).toBool();
    m_header->setColor(enabled ? &ShieldColors::safe : &ShieldColors::danger);
    m_note->setText(
        enabled ? QStringLiteral("macOS's firewall is on: apps and services can't be reached from the "
                                 "network unless you let them.")
                : QStringLiteral("macOS's firewall is off, so anything listening on this Mac can be "
                                 "reached from the network. Turn it on."));
    for (int i = 0; i < m_tiles.size(); ++i) {
        const MacSetting& setting = kMacSettings[i];
        const QString key = QString::fromLatin1(setting.key);
        m_tiles[i]->setValue(state.value(key).toBool());
        // The main switch needs only that no action runs, while the others also need the firewall
        // on. With the firewall off and nothing running, tile 0 can be used and tiles 1 and 2
        // can't.
        const bool usable = !m_busy && (i == 0 || enabled);
        if (usable) {
            // The handler is set anew with each state. It copies the table entry, whose pointers
            // lead to string literals, so they stay valid for as long as the handler does.
            m_tiles[i]->setOnChanged([this, key, setting](bool on) {
                if (m_actions->onSetting)
                    m_actions->onSetting(key, on, QString::fromUtf8(on ? setting.onText : setting.offText));
            });
        } else {
            // An empty handler takes the old one away, so a tile that can't be used sends nothing.
            m_tiles[i]->setOnChanged({});
        }
    }
    showApps();
}

void MacFirewallPanel::showApps() {
    const bool enabled = m_state.value(QStringLiteral("enabled")).toBool();
    // A state without "apps" gives an empty array, which leads to empty lists below.
    const QJsonArray all = m_state.value(QStringLiteral("apps")).toArray();
    QList<MacApp> own;
    QList<MacApp> every;
    every.reserve(all.size());
    for (const QJsonValue& v : all) {
        // Each app goes into the full list and, unless it belongs to the system, into the user's
        // own list as well, both in the engine's order.
        const MacApp app = MacApp::fromJson(v.toObject());
        every.append(app);
        if (!app.system)
            own.append(app);
    }
    const QList<MacApp>& shown = m_showAll ? every : own;
    // The heading shows whenever there are apps, so system apps alone can still be shown.
    m_heading->setVisible(!every.isEmpty());
    // The button appears only when the lists differ. With five apps, two of them the system's, it
    // reads "Show all 5" while three are listed, and "Only my apps" after a press.
    m_showAllButton->setVisible(every.size() != own.size());
    m_showAllButton->setText(m_showAll ? QStringLiteral("Only my apps")
                                       : QStringLiteral("Show all ") + QString::number(every.size()));
    m_appModel->setApps(shown);
    m_appList->setFirewallOn(enabled);
    m_appList->setBusy(m_busy);
    m_appList->setVisible(!shown.isEmpty());
    // Stays hidden when there are system apps, because the heading with its button is shown then.
    // It also stays hidden while the firewall is off.
    m_noApps->setVisible(shown.isEmpty() && every.isEmpty() && enabled);
}

void MacFirewallPanel::setBusy(bool busy) {
    m_busy = busy;
    QWidget* focused = QApplication::focusWidget();
    // Taken before setState() redraws the rows, which may make the focused one go.
    if (busy)
        m_focusHere = focused && isAncestorOf(focused);
    // Applies the stored state again, because the tiles' handlers and the app list both depend on
    // m_busy.
    setState(m_state);
    // The card takes the focus only if it was here when the action began and no widget holds it
    // now. A control the user has moved to keeps it.
    if (!busy && m_focusHere && !QApplication::focusWidget() && isVisible())
        setFocus(Qt::OtherFocusReason); // the pressed row went, or waits for the firewall
    if (!busy)
        m_focusHere = false;
}

// --- The cell ---------------------------------------------------------------------------------

FirewallCard::FirewallCard(EngineClient* client, Runner pageRun, QWidget* parent) : QWidget(parent) {
    // While one action runs, a second press sends nothing (it would be a second 120 s request).
    const Runner run = [this, pageRun](std::function<QCoro::Task<>()> action, QString done) {
        // m_busy is not set here: it follows setBusy(), which the page calls. Every action below
        // goes through this one test, whichever form it came from.
        if (!m_busy)
            pageRun(std::move(action), std::move(done));
    };
    // The outer lambda runs at the press and the inner one is the request itself. The inner one is
    // a coroutine whose captures live in the lambda object, not in its frame, so the runner has to
    // keep the std::function alive while the task runs.
    m_actions.onTurnOn = [client, run] {
        run([client]() -> QCoro::Task<> { co_await client->enableFirewall(); },
            QStringLiteral("Windows Firewall is on."));
    };
    m_actions.onCreate = [client, run] {
        run([client]() -> QCoro::Task<> { co_await client->createTalvixFirewall(); },
            QStringLiteral("Talvix Firewall is set up."));
    };
    // The value is needed twice: it goes into the request and picks the message, since switching
    // back to plain Windows Firewall is no removal.
    m_actions.onPolicy = [client, run](bool on) {
        run([client, on]() -> QCoro::Task<> { co_await client->setTalvixFirewall(on); },
            on ? QStringLiteral("Talvix Firewall is now your active policy.")
               : QStringLiteral("Switched back to plain Windows Firewall."));
    };
    m_actions.onDelete = [client, run] {
        run([client]() -> QCoro::Task<> { co_await client->deleteTalvixFirewall(); },
            QStringLiteral("The Talvix Firewall group and every rule in it were removed."));
    };
    // The rule arrives by reference and may be gone when the request runs, so the inner lambda
    // holds a copy.
    m_actions.onAdd = [client, run](const NewRule& r) {
        run(
            [client, r]() -> QCoro::Task<> {
                co_await client->addTalvixRule(r.action, r.direction, r.name, r.port, r.program, r.protocol);
            },
            r.name + QStringLiteral(" added."));
    };
    m_actions.onToggle = [client, run](const QString& name, bool on) {
        run([client, name, on]() -> QCoro::Task<> { co_await client->setTalvixRuleEnabled(name, on); },
            name + (on ? QStringLiteral(" turned on.") : QStringLiteral(" turned off.")));
    };
    m_actions.onRemove = [client, run](const QString& name) {
        run([client, name]() -> QCoro::Task<> { co_await client->removeTalvixRule(name); },
            name + QStringLiteral(" removed."));
    };
    // The message comes ready from the pressed tile, as the texts differ from setting to setting.
    m_actions.onSetting = [client, run](const QString& key, bool on, const QString& text) {
        run([client, key, on]() -> QCoro::Task<> { co_await client->setFirewallSetting(key, on); }, text);
    };
    // The path identifies the app to the engine. The name is used for the message alone.
    m_actions.onApp = [client, run](const QString& path, const QString& name, bool allow) {
        run([client, path, allow]() -> QCoro::Task<> { co_await client->setFirewallApp(path, allow); },
            name + (allow ? QStringLiteral(" may accept incoming connections.")
                          : QStringLiteral(" is blocked from incoming connections.")));
    };
    m_stack = new FittedStackLayout(this); // as tall as the form it shows
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Both forms exist from the start and read the same actions object, so they need no new wiring
    // when the card changes from one to the other.
    m_windows = new FirewallPanel(&m_actions);
    m_mac = new MacFirewallPanel(&m_actions);
    m_stack->addWidget(m_windows);
    m_stack->addWidget(m_mac);
    setProperty("talvixShadowPassThrough", true);
}

bool FirewallCard::showsMac() const {
    return m_stack->currentWidget() == m_mac;
}

void FirewallCard::setState(const std::optional<QJsonObject>& state, const QList<QJsonObject>& rules) {
    // Without a state this is false, so the Windows form is the one that shows "Checking..."
    // before the first answer.
    const bool mac = state && state->value(QStringLiteral("mac")).toBool();
    if (mac) {
        // Each form is filled before it comes to the front, so its old contents don't appear
        // first.
        m_mac->setState(*state);
        m_stack->setCurrentWidget(m_mac);
    } else {
        m_windows->setState(state, rules);
        m_stack->setCurrentWidget(m_windows);
    }
}

void FirewallCard::setBusy(bool busy) {
    m_busy = busy;
    // Both forms are told, the hidden one too, so that it has the right busy state if an answer
    // brings it to the front.
    m_windows->setBusy(busy);
    m_mac->setBusy(busy);
}

// --- The add-rule dialog ----------------------------------------------------------------------

namespace {

// Each entry pairs the words shown with the value used in the rule: choosing "Outgoing" yields
// "Outbound" from currentData().
QComboBox* dropDown(const QList<std::pair<QString, QString>>& entries, const QString& name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const auto& [label, value] : entries)
        box->addItem(label, value);
    return box;
}

QVBoxLayout* labelled(const QString& label, QWidget* field) {
    auto* c = new QVBoxLayout;
    c->setSpacing(6);
    QLabel* text = themedLabel(label, 13, QFont::Medium, &ShieldColors::muted);
    c->addWidget(text);
    c->addWidget(field);
    return c;
}

const QString kHint = QStringLiteral("Fill in a program, a port, or both — whichever the rule should match.");

// What the add-rule dialog shares between its button handler and the coroutine that waits for it.
// The field pointers belong to the dialog's card, so they may be used only while the overlay is
// open. The result lives in this object and can still be read after the dialog is gone.
struct RuleForm {
    QPointer<ModalOverlay> overlay;
    EntryField* name;
    QComboBox* direction;
    QComboBox* action;
    QComboBox* protocol;
    EntryField* port;
    EntryField* program;
    QLabel* problem;
    CardButton* add;
    QList<QString> taken;
    bool checking = false;
    std::optional<NewRule> result;
};

// Checks the fields and closes the dialog if the rule is good. The shared pointer is taken by
// value, so the form outlives the wait in the middle even if the dialog is closed during it.
QCoro::Task<> submitRule(std::shared_ptr<RuleForm> form) {
    // A second press during a file check, or one that arrives after the dialog has closed, ends
    // here before any field is read.
    if (form->checking || !form->overlay || form->overlay->closed())
        co_return;
    // The values go in by position: name, direction, action, protocol, port, program. Several of
    // them are strings, so the compiler would not notice a swap.
    const NewRule rule =
        cleanedRule({form->name->text(), form->direction->currentData().toString(),
                     form->action->currentData().toString(), form->protocol->currentData().toString(),
                     form->port->text(), form->program->text()});
    std::optional<QString> found = ruleProblem(rule, form->taken);
    // The disk is asked only when the other checks passed and a program was given. A rule with
    // just a name and a port skips this and closes the dialog without a wait.
    if (!found && !rule.program.isEmpty()) {
        // A path on an unreachable share can block for seconds: never on the UI thread.
        form->checking = true;
        form->add->setEnabled(false);
        const QString path = rule.program;
        std::function<bool()> exists = [path] { return programFileExists(path); };
        auto check = checkOnOwnThread(exists);
        const bool there = co_await std::move(check);
        // The user may cancel during the wait, and the button and labels can be gone by then. This
        // test has to come before any of them is touched.
        if (!form->overlay || form->overlay->closed())
            co_return;
        form->checking = false;
        form->add->setEnabled(true);
        if (!there)
            found = kMissingProgram;
    }
    // The dialog stays open with everything typed still in place, so the user can correct it and
    // press again. The hint line turns into the error message.
    if (found) {
        form->problem->setText(*found);
        followThemeColour(form->problem, &ShieldColors::danger);
        co_return;
    }
    // The result must be stored before closing, because closing with code 1 is what makes
    // askNewRule() read it.
    form->result = rule;
    form->overlay->close(1);
}

} // namespace

// Builds the dialog, opens it and waits for it to close. It returns a rule only when submitRule()
// accepted one, and nothing after a cancel or any other way of closing.
QCoro::Task<std::optional<NewRule>> askNewRule(QWidget* context, QList<QString> taken) {
    auto* card = new DialogCard;
    card->setObjectName(QStringLiteral("addRuleDialog"));
    card->setFixedWidth(460);
    auto* main = new QVBoxLayout(card);
    main->setContentsMargins(24, 22, 24, 18);
    main->setSpacing(12);
    QLabel* title = plainLabel(QStringLiteral("Add a firewall rule"), 18, QFont::DemiBold, {}, true);
    followForeground(title);
    main->addWidget(title);
    auto* name = new EntryField(QStringLiteral("Block Game"));
    name->setObjectName(QStringLiteral("ruleNameField"));
    main->addLayout(labelled(QStringLiteral("Name"), name));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    // The first entry of each list is the preselected one, so an untouched dialog means block,
    // outgoing and any protocol.
    QComboBox* action = dropDown({{QStringLiteral("Block"), QStringLiteral("Block")},
                                  {QStringLiteral("Allow"), QStringLiteral("Allow")}},
                                 QStringLiteral("actionField"));
    QComboBox* direction = dropDown({{QStringLiteral("Outgoing"), QStringLiteral("Outbound")},
                                     {QStringLiteral("Incoming"), QStringLiteral("Inbound")}},
                                    QStringLiteral("directionField"));
    pair->addLayout(labelled(QStringLiteral("Action"), action), 1);
    pair->addLayout(labelled(QStringLiteral("Direction"), direction), 1);
    main->addLayout(pair);
    auto* program = new EntryField(QStringLiteral("C:\\Path\\to\\app.exe"));
    program->setObjectName(QStringLiteral("programField"));
    main->addLayout(labelled(QStringLiteral("Program path (optional)"), program));
    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(12);
    auto* port = new EntryField;
    port->setObjectName(QStringLiteral("portField"));
    // This is only a hint to input methods such as on-screen keyboards. It doesn't stop letters
    // from a hardware keyboard, so the port still reaches submitRule() as free text.
    port->line()->setInputMethodHints(Qt::ImhDigitsOnly);
    QComboBox* protocol = dropDown({{QStringLiteral("Any"), QStringLiteral("Any")},
                                    {QStringLiteral("TCP"), QStringLiteral("TCP")},
                                    {QStringLiteral("UDP"), QStringLiteral("UDP")}},
                                   QStringLiteral("protocolField"));
    portRow->addLayout(labelled(QStringLiteral("Port (optional)"), port), 1);
    portRow->addLayout(labelled(QStringLiteral("Protocol"), protocol), 1);
    main->addLayout(portRow);
    QLabel* problem = themedLabel(kHint, 12, QFont::Normal, &ShieldColors::muted, true);
    problem->setObjectName(QStringLiteral("ruleProblem"));
    main->addWidget(problem);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new CardButton(CardButtonLook::text, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* add = new CardButton(CardButtonLook::filled, QStringLiteral("Add rule"));
    add->setObjectName(QStringLiteral("submitRule"));
    add->setDefault(true); // Enter on a drop-down adds, as in the kit's dialogs
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    main->addLayout(buttons);

    // The dialog opens on "Name" once its entrance ends (a focus given before would be moved).
    card->setFocusProxy(name);
    ModalOverlay* overlay = ModalOverlay::open(context, card, true);
    // The form is filled after the overlay opens because it holds a tracked pointer to it. The
    // handlers are connected last, so no press can meet a half-filled form.
    auto parts = std::make_shared<RuleForm>();
    parts->overlay = overlay;
    parts->name = name;
    parts->direction = direction;
    parts->action = action;
    parts->protocol = protocol;
    parts->port = port;
    parts->program = program;
    parts->problem = problem;
    parts->add = add;
    parts->taken = taken;
    // Code 0 stands for cancel and code 1 for an accepted rule. submitRule() is the place that
    // closes with 1.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(0); });
    // The handler holds a share of the form, which keeps it alive for as long as the button can be
    // pressed.
    QObject::connect(add, &QPushButton::clicked, overlay,
                     [parts] { spawn(submitRule(parts), kFirewallPanelPlace); });
    auto closed = closedWith(overlay);
    const int code = co_await std::move(closed);
    if (code != 1)
        co_return std::nullopt;
    // The local share of the form is still held here, so the result is there even if the dialog's
    // widgets have been deleted.
    co_return parts->result;
}

} // namespace talvix::internet
