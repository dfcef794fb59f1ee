/*
 * Shows the state of the two behaviour guards, lets the user switch them, and offers a decision on
 * catches that wait for one. The engine's guards and settings answers are kept as raw JSON;
 * refresh() parses them and pushes the result into widgets that are built once and then updated in
 * place. load() reads both answers, while poll() rereads just the guards once both are there. User
 * actions go through run(), which locks the controls, performs the engine call, reloads and
 * unlocks. Reads can overlap, so each guards read carries a number and an older answer never
 * replaces a newer one.
 */
#include "features/dashboard/guards_card.h"

#include "features/dashboard/keyed_rows.h"

#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/could_not_show.h"
#include "kit/drop_content.h"
#include "kit/elided_label.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/motion.h"
#include "kit/plain_label.h"
#include "kit/rounded_box.h"
#include "kit/shadow.h"
#include "kit/tab_order.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

namespace talvix {

namespace {

constexpr int kSideBySideFrom = 720;

using dashboard::GuardEntry;

} // namespace

// One guard: its icon, title, description and switch, and what the engine reports of it.
class GuardsCard::Tile : public QWidget {
public:
    // The callback is stored here but not yet given to the switch; setState() attaches it, so a
    // new tile does nothing until the first refresh has filled it.
    Tile(const QString& icon, const QString& title, const QString& description,
         std::function<void(bool)> onChanged)
        : m_onChanged(std::move(onChanged)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(0);
        auto* top = new QHBoxLayout;
        top->setSpacing(12);
        m_square = new IconSquare(42, 13, icon, 22);
        top->addWidget(m_square);
        top->addWidget(plainLabel(title, 16, 700), 1);
        m_switch = new TalvixSwitch(false);
        top->addWidget(m_switch);
        column->addLayout(top);
        column->addSpacing(12);
        QLabel* text = themedLabel(description, 13.5, 400, &ShieldColors::muted, true);
        setLineHeight(text, 1.45);
        column->addWidget(text);
        // The stretch takes the spare height, which keeps the status row at the bottom. Side by
        // side, the two status lines then line up even when one description wraps to more lines.
        column->addStretch(1);
        column->addSpacing(12);
        auto* statusRow = new QHBoxLayout;
        statusRow->setSpacing(8);
        m_dot = new IconSquare(8, 4, {}, 0);
        statusRow->addWidget(m_dot);
        m_status = new ElidedLabel;
        m_status->setObjectName(QStringLiteral("guardStatus"));
        QFont f = m_status->font();
        setPixelSizeF(f, 12.5);
        m_status->setFont(f);
        statusRow->addWidget(m_status, 1);
        column->addLayout(statusRow);
        // Has to come after the widgets are made, since it colours the square, the dot and the
        // status text.
        paintLook();
        connect(&AppTheme::instance(), &AppTheme::changed, this, &Tile::paintLook);
    }

    // `on` is the stored setting and drives the switch and the dot; `status` is text the caller
    // builds from what the engine reports. The two can differ: a guard that is set on but not
    // running shows a switch that is on beside "Off".
    void setState(bool on, const QString& status, bool busy) {
        m_on = on;
        paintLook();
        m_switch->setValue(on);
        // While an action runs the switch holds an empty callback, so flipping it cannot start a
        // second action. The next call with `busy` false puts the stored one back.
        m_switch->setOnChanged(busy ? std::function<void(bool)>() : m_onChanged);
        m_status->setText(status);
    }
    TalvixSwitch* guardSwitch() const { return m_switch; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, shield().panel);
    }

private:
    // The colours of the current theme (also while a theme change runs).
    void paintLook() {
        // Read anew on each call rather than kept, because a theme change calls this again to pick
        // up the new colours.
        const ShieldColors& c = shield();
        m_square->setLook(withAlpha(c.neutral, 0.3), Qt::white, m_on);
        m_dot->setLook(m_on ? c.safe : c.warning, Qt::transparent);
        m_status->setColor(withAlpha(AppTheme::instance().foreground(), 0.85));
    }

    std::function<void(bool)> m_onChanged;
    bool m_on = false;
    IconSquare* m_square;
    TalvixSwitch* m_switch;
    IconSquare* m_dot;
    ElidedLabel* m_status;
};

// One recent catch or alert; it keeps its item's guard and id and follows what the item says.
class GuardsCard::Row : public QWidget {
public:
    // The kind is "credential" or "attack", and decide() passes it on to the engine. Kind and id
    // are fixed for the row's life, so the button handlers can hold copies; what may change about
    // the item arrives through setItem().
    Row(GuardsCard* card, const QString& kind, const QString& id) : m_kind(kind), m_id(id) {
        const ShieldColors& c = shield();
        setObjectName(QStringLiteral("recentRow"));
        setProperty("itemId", id);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 8);
        m_box = new RoundedBox(withAlpha(c.danger, 0.08), 14);
        outer->addWidget(m_box);
        auto* row = new QHBoxLayout(m_box);
        row->setContentsMargins(14, 12, 12, 12);
        row->setSpacing(0);
        m_icon = new IconView(QStringLiteral("block"), 22, c.danger);
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { paintLook(); });
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        row->addSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = new ElidedLabel;
        m_title->setObjectName(QStringLiteral("recentTitle"));
        QFont tf = m_title->font();
        tf.setWeight(QFont::DemiBold);
        m_title->setFont(tf);
        texts->addWidget(m_title);
        m_line = themedLabel(QString(), 12.5, 400, &ShieldColors::muted, true);
        m_line->setObjectName(QStringLiteral("recentLine"));
        setLineHeight(m_line, 1.35);
        // Room for two lines and 8 px to spare: with a line spacing of 15 px the limit is 38 px. A
        // longer text cannot make the row grow further.
        m_line->setMaximumHeight(QFontMetrics(m_line->font()).lineSpacing() * 2 + 8);
        texts->addWidget(m_line);
        row->addLayout(texts, 1);
        // A widget and not layout spacing, so that it can be hidden together with the buttons and
        // leaves no empty strip beside a settled item.
        m_gap = new QWidget;
        m_gap->setFixedWidth(8);
        row->addWidget(m_gap);
        m_allow = cardButton(CardButtonLook::text, QStringLiteral("Allow"));
        m_remove = cardButton(CardButtonLook::filled, QStringLiteral("Remove"), {}, 18, c.danger);
        // The card is the connection's context and the one that acts; the row may be removed by
        // the reload that follows the decision, so nothing here captures the row.
        connect(m_allow, &QPushButton::clicked, card, [card, kind, id] { card->decide(kind, id, false); });
        connect(m_remove, &QPushButton::clicked, card, [card, kind, id] { card->decide(kind, id, true); });
        row->addWidget(m_allow);
        row->addWidget(m_remove);
    }

    static QString keyOf(const GuardEntry& item) { return item.key(); }
    // Kind and id together, such as "attack/7", so that items of the two guards with the same id
    // stay apart.
    QString key() const { return m_kind + u'/' + m_id; }
    QList<QWidget*> controls() const { return {m_allow, m_remove}; }

    void setItem(const GuardEntry& item, bool busy) {
        const QString line = dashboard::guardEntryLine(item);
        // Set before paintLook(), which takes the box colour from it. An allowed item turns muted;
        // any other action keeps the danger colour.
        m_role = item.action == QLatin1String("allowed") ? &ShieldColors::muted : &ShieldColors::danger;
        paintLook();
        m_icon->setIcon(QStringLiteral("block"), m_role);
        m_title->setText(item.title);
        if (m_line->text() != line)
            m_line->setText(line);
        // The buttons show just while the item waits for a decision. During a running action they
        // stay visible but disabled, so the row does not change its layout for that moment.
        const bool decides = dashboard::guardEntryWaits(item);
        m_gap->setVisible(decides);
        m_allow->setVisible(decides);
        m_remove->setVisible(decides);
        m_allow->setEnabled(!busy);
        m_remove->setEnabled(!busy);
    }

private:
    // The box is filled with the role's colour at 8% opacity.
    void paintLook() { m_box->setFill(withAlpha(shield().*m_role, 0.08)); }

    QString m_kind;
    QString m_id;
    // Names a colour of the theme instead of holding one, so the same role gives the right colour
    // after a theme change.
    QColor ShieldColors::*m_role = &ShieldColors::danger;
    RoundedBox* m_box;
    IconView* m_icon;
    ElidedLabel* m_title;
    QLabel* m_line;
    QWidget* m_gap;
    QPushButton* m_allow;
    QPushButton* m_remove;
};

namespace {

// The two tiles side by side (equal heights) from 720 px of width, else one above the other.
class TilePair : public QWidget {
public:
    // Equal stretch gives both tiles the same share of the space in either direction.
    TilePair(QWidget* first, QWidget* second) {
        m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(12);
        m_box->addWidget(first, 1);
        m_box->addWidget(second, 1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // Measures the pair's own width, not the window's: 720 px puts the tiles side by side, 719
        // px stacks them.
        const auto direction =
            event->size().width() >= kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Setting a direction makes the layout start over, so it is done when the threshold is
        // crossed and not on every resize.
        if (direction != m_box->direction())
            m_box->setDirection(direction);
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout* m_box;
};

} // namespace

GuardsCard::GuardsCard(EngineClient* client, QWidget* parent)
    : QWidget(parent), m_client(client), m_poll(new QTimer(this)), m_layout(new QVBoxLayout(this)) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_poll->setInterval(kPollMs);
    // Fresh only while on screen: a minimised window reads nothing and wakes for nothing, and
    // reads at once when shown.
    connect(m_poll, &QTimer::timeout, this, [this] { spawn(poll(), QStringLiteral("guards")); });
    // The signal can come without a change in visibility, so the last known state is compared:
    // just the step from hidden to shown reads at once and starts the timer.
    connect(&Motion::instance(), &Motion::changed, this, [this] {
        const bool onScreen = Motion::instance().tickersOn();
        if (onScreen && !m_onScreen) {
            spawn(poll(), QStringLiteral("guards"));
            m_poll->start();
        } else if (!onScreen) {
            m_poll->stop();
        }
        m_onScreen = onScreen;
    });
    // The first read happens even when the card starts off screen. The card stays empty until it
    // succeeds, because refresh() builds nothing without both answers.
    spawn(load(), QStringLiteral("guards"));
    // The handler above hears of later changes alone, so the starting state is taken here.
    m_onScreen = Motion::instance().tickersOn();
    if (m_onScreen)
        m_poll->start();
}

GuardsCard::~GuardsCard() = default;

bool GuardsCard::polling() const {
    return m_poll->isActive();
}

void GuardsCard::pollForTests() {
    spawn(poll(), QStringLiteral("guards"));
}

// Names at most three and counts the rest: five names give the first three, then " and 2 more". An
// empty list falls back to a general phrase, so the status line still reads as a sentence.
QString GuardsCard::protectedList(const QStringList& names) {
    if (names.isEmpty())
        return QStringLiteral("your browsers");
    if (names.size() <= 3)
        return names.join(QStringLiteral(", "));
    return names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           QString::number(names.size() - 3) + QStringLiteral(" more");
}

// Gives the raw entries with "guard_kind" added, since the two guards' items are merged into one
// list. The list is empty before the first load and when the answer does not parse.
QList<QJsonObject> GuardsCard::recentItems() const {
    QList<QJsonObject> items;
    if (!m_guards)
        return items;
    try {
        for (const GuardEntry& entry : dashboard::GuardsAnswer::fromJson(*m_guards).recent) {
            QJsonObject e = entry.entry;
            e.insert(QStringLiteral("guard_kind"),
                     entry.credential ? QStringLiteral("credential") : QStringLiteral("attack"));
            items << e;
        }
    } catch (const ModelError&) {
    }
    return items;
}

// Reads both documents, stores them together and redraws if something differs. The card may be
// destroyed during either wait, so no member is touched after them until `self` has been checked.
QCoro::Task<> GuardsCard::load() {
    QPointer self(this);
    // Numbered when the read starts, not when it ends, so that answers arriving out of order can
    // be told apart.
    const int seq = ++m_guardsRead;
    // Both reads run at once; each is awaited so neither is left running on its own.
    auto guardsTask = m_client->guards();
    auto settingsTask = m_client->settings();
    std::optional<QJsonObject> guards;
    std::optional<QJsonObject> settings;
    // Each failure is caught on its own, so an error in the first read does not skip the wait for
    // the second.
    try {
        guards = co_await std::move(guardsTask);
    } catch (const EngineException&) {
    }
    try {
        settings = co_await std::move(settingsTask);
    } catch (const EngineException&) {
    }
    if (!self)
        co_return;
    // Either one failing leaves both as they were.
    if (!guards || !settings) {
        emit loadFailed();
        co_return;
    }
    // Compared before the moves below empty the local copies. On the first load the members hold
    // nothing, so this is true and the card gets built.
    const bool changed = m_guards != guards || m_settings != settings;
    // If this is read 4 and a poll numbered 5 has already stored its answer, 4 > 5 is false and
    // the older guards are dropped. The settings are still taken, as poll() does not read them.
    if (seq > m_newestGuards) {
        m_newestGuards = seq;
        m_guards = std::move(guards);
    }
    m_settings = std::move(settings);
    if (changed)
        refresh();
    // Sent after every successful read, whether or not anything changed.
    emit loaded();
}

// The regular read. It leaves the settings alone, so a setting changed elsewhere shows up at the
// next load(), which runs after each action.
QCoro::Task<> GuardsCard::poll() {
    // Until both documents have arrived, each poll tries the whole load again.
    if (!m_guards || !m_settings) {
        co_await load();
        co_return;
    }
    QPointer self(this);
    const int seq = ++m_guardsRead;
    try {
        QJsonObject guards = co_await m_client->guards();
        // `self` comes first, because the counter belongs to a card that may be gone by now.
        if (!self || seq < m_newestGuards)
            co_return;
        m_newestGuards = seq;
        // An unchanged answer causes no redraw, which keeps a quiet poll cheap.
        if (m_guards != guards) {
            m_guards = std::move(guards);
            refresh();
        }
        emit loaded();
    } catch (const EngineException&) {
        // The last good answer stays on screen; a failed poll is merely signalled.
        if (self)
            emit loadFailed();
    }
}

// Runs one user action from lock to unlock. The parameters are taken by value because the
// coroutine outlives the call that starts it: its frame must own the strings and also the
// callable, whose captures the action's own coroutine uses while it waits.
QCoro::Task<> GuardsCard::run(QString key, std::function<QCoro::Task<>()> action, QString message) {
    QPointer self(this);
    // Any non-empty key locks the controls; refresh() asks just whether it is empty. The redraw
    // still uses the old settings, so a switch takes its new value after the reload.
    m_busy = key;
    refresh();
    // The toast belongs to the window, held weakly: it can still appear when the card has gone but
    // the window remains, and is skipped when the window has gone too.
    QPointer<QWidget> context(window());
    std::exception_ptr other;
    try {
        co_await action();
        if (context && !message.isEmpty())
            showToast(context, message);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    } catch (...) {
        // Kept for later, since a coroutine cannot await inside a catch block and the card must be
        // unlocked before the error travels on.
        other = std::current_exception();
    }
    // Reloads after a failure as well, so the card shows what the engine holds and not what was
    // asked for.
    if (self)
        co_await load();
    // Checked again because the card may have been destroyed during the reload. Unlocking after it
    // means the controls come back with the fresh values already stored.
    if (self) {
        m_busy.clear();
        refresh();
        emit actionEnded();
    }
    if (other)
        std::rethrow_exception(other);
}

// Sends a document with just the one changed key. The key also serves as the busy key.
void GuardsCard::set(const QString& key, bool value, const QString& message) {
    // A copy for the action to capture in place of `this`, so the save does not reach through a
    // card that may be destroyed while it runs.
    EngineClient* client = m_client;
    spawn(run(
              key,
              [client, key, value]() -> QCoro::Task<> {
                  QJsonObject changes;
                  changes.insert(key, value);
                  co_await client->saveSettings(changes);
              },
              message),
          QStringLiteral("guards"));
}

// Sends the user's answer for one waiting item. The message for a removal depends on the guard: a
// credential catch is reported as quarantined, an attack as stopped.
void GuardsCard::decide(const QString& kind, const QString& id, bool remove) {
    EngineClient* client = m_client;
    const QString decision = remove ? QStringLiteral("remove") : QStringLiteral("allow");
    QString message = QStringLiteral("Allowed. Talvix won't stop it again.");
    if (remove)
        message = kind == QLatin1String("credential") ? QStringLiteral("Stopped and moved to Quarantine.")
                                                      : QStringLiteral("The program was stopped.");
    spawn(run(
              id + u'-' + decision,
              [client, kind, id, decision]() -> QCoro::Task<> {
                  auto deciding = client->guardDecide(kind, id, decision);
                  co_await std::move(deciding);
              },
              message),
          QStringLiteral("guards"));
}

// Creates the widgets without any data; refresh() calls this when there is no content and fills
// them straight after. Widgets stored in members here must also be cleared in refresh() where the
// content is dropped.
void GuardsCard::build() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    QLabel* title = plainLabel(QStringLiteral("Behaviour protection"), 19, 650);
    title->setFont(AppTheme::brand(650, {.letterSpacing = -0.3, .size = 19}).font);
    header->addWidget(title, 1);
    header->addWidget(themedLabel(QStringLiteral("Stop threats myself"), 13, 400, &ShieldColors::muted));
    header->addSpacing(10);
    // The initial value is a placeholder that refresh() replaces right after the build.
    m_autoBlock = new TalvixSwitch(true);
    m_autoBlock->setObjectName(QStringLiteral("autoBlock"));
    header->addWidget(m_autoBlock);
    column->addLayout(header);
    column->addSpacing(4);
    column->addWidget(themedLabel(
        QStringLiteral("Catches malware by what it does, even when no virus database knows it yet."), 14, 400,
        &ShieldColors::muted, true));
    column->addSpacing(16);

    m_credential = new Tile(QStringLiteral("key"), QStringLiteral("Credential Guard"),
                            QStringLiteral("Keeps password stealers away from the passwords, cookies and "
                                           "crypto wallets your browsers and apps have saved."),
                            [this](bool v) {
                                set(QStringLiteral("credential_guard"), v,
                                    v ? QStringLiteral("Credential Guard is on.")
                                      : QStringLiteral("Credential Guard is off."));
                            });
    m_credential->setObjectName(QStringLiteral("credentialTile"));
    m_attack = new Tile(QStringLiteral("gpp_maybe"), QStringLiteral("Attack Blocker"),
                        QStringLiteral("Stops ransomware deleting your backups, fake \"paste this command\" "
                                       "pages, macro documents and attempts to switch protection off."),
                        [this](bool v) {
                            set(QStringLiteral("behavior_guard"), v,
                                v ? QStringLiteral("Attack Blocker is on.")
                                  : QStringLiteral("Attack Blocker is off."));
                        });
    m_attack->setObjectName(QStringLiteral("attackTile"));
    column->addWidget(new TilePair(m_credential, m_attack));

    // The recent list keeps its place below the tiles; it is hidden while nothing is in it.
    m_recent = new QWidget;
    auto* recent = new QVBoxLayout(m_recent);
    recent->setContentsMargins(0, 18, 0, 0);
    recent->setSpacing(0);
    auto* recentHeader = new QHBoxLayout;
    recentHeader->addWidget(plainLabel(QStringLiteral("Recent"), 14, 700), 1);
    m_clear = cardButton(CardButtonLook::text, QStringLiteral("Clear"), QStringLiteral("cleaning_services"));
    m_clear->setObjectName(QStringLiteral("clear"));
    EngineClient* client = m_client;
    connect(m_clear, &QPushButton::clicked, this, [this, client] {
        // Clearing takes the same path as the other actions, so the list is updated by the reload
        // and not by removing rows here.
        spawn(run(
                  QStringLiteral("clear"), [client]() -> QCoro::Task<> { co_await client->clearGuards(); },
                  QStringLiteral("Cleared. Anything still waiting for you stays.")),
              QStringLiteral("guards"));
    });
    recentHeader->addWidget(m_clear);
    recent->addLayout(recentHeader);
    recent->addSpacing(4);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    recent->addLayout(m_rowsLayout);
    column->addWidget(m_recent);

    // Setting m_content marks the card as built, which keeps refresh() from building it again.
    m_content = new GlassPanel(body, QMargins(24, 22, 24, 22));
    m_layout->addWidget(m_content);
}

// Matches the rows to the items: the first callback makes a row for an item, the second brings a
// row up to date. Both kind strings must stay the ones decide() compares and sends.
void GuardsCard::showRecent(const QList<GuardEntry>& recent, bool busy) {
    m_rows = keepRows(
        m_rowsLayout, m_rows, recent,
        [this](const GuardEntry& item, const QString&) {
            return new Row(this, item.credential ? QStringLiteral("credential") : QStringLiteral("attack"),
                           item.id);
        },
        [busy](Row* row, const GuardEntry& item, const QString&) { row->setItem(item, busy); });
    // Hides the header and the Clear button along with the list.
    m_recent->setVisible(!m_rows.isEmpty());
}

// Brings the widgets in line with the stored answers and the busy state. It can be called at any
// time: without both answers it does nothing, and repeated calls update the same widgets.
void GuardsCard::refresh() {
    if (!m_guards || !m_settings)
        return;
    std::optional<dashboard::GuardsAnswer> guards;
    const dashboard::GuardSettings settings = dashboard::GuardSettings::fromJson(*m_settings);
    bool showable = true;
    try {
        guards = dashboard::GuardsAnswer::fromJson(*m_guards);
    } catch (...) {
        // Recorded on the first failure alone. A broken answer that keeps changing would otherwise
        // add an entry with every poll.
        showable = false;
        if (!m_broken)
            CrashLog::recordCurrent(QStringLiteral("drawing"));
    }
    if (!showable) {
        if (!m_broken) {
            dropContent(m_layout, m_content);
            // These pointers lead into the content just dropped, so they are cleared with it; the
            // rows in particular would otherwise be handed to the next showRecent().
            m_rows.clear();
            m_autoBlock = nullptr;
            m_credential = m_attack = nullptr;
            m_recent = nullptr;
            m_clear = nullptr;
            m_rowsLayout = nullptr;
            // The notice takes the place of the panel in m_content, so it is dropped the same way
            // once an answer can be shown again.
            m_content = new CouldNotShow;
            m_layout->addWidget(m_content);
            m_broken = true;
        }
        return;
    }
    // Removes the notice. m_content has to be null afterwards, because that is what makes the
    // panel get built anew below.
    if (m_broken)
        dropContent(m_layout, m_content);
    m_broken = false;
    if (!m_content)
        build();

    // One running action locks every control of the card, not just the one that started it.
    const bool busy = !m_busy.isEmpty();
    const bool autoBlock = settings.autoBlock;
    m_autoBlock->setValue(autoBlock);
    if (busy)
        m_autoBlock->setOnChanged({});
    else
        m_autoBlock->setOnChanged([this](bool v) {
            set(QStringLiteral("guard_auto_block"), v,
                v ? QStringLiteral("Talvix pauses or stops attacks the moment it sees them.")
                  : QStringLiteral("Talvix only warns you; you decide every time."));
        });

    // The switch takes the setting, the text takes the running state. With two protected browsers
    // the line reads "Guarding " and both names; with none listed it reads "Guarding your
    // browsers".
    m_credential->setState(settings.credentialGuard,
                           guards->credentialRunning
                               ? QStringLiteral("Guarding ") + protectedList(guards->protecting)
                               : QStringLiteral("Off"),
                           busy);
    m_attack->setState(settings.behaviorGuard,
                       guards->attackRunning ? QStringLiteral("Watching every new program (") +
                                                   guards->rules + QStringLiteral(" attack patterns)")
                                             : QStringLiteral("Off"),
                       busy);
    m_clear->setEnabled(!busy);
    showRecent(guards->recent, busy);

    // Follows the screen from top to bottom: the header switch, the two tiles, Clear, then Allow
    // and Remove of each row. It is set again on each refresh because rows come and go.
    QList<QWidget*> order{m_autoBlock, m_credential->guardSwitch(), m_attack->guardSwitch(), m_clear};
    for (Row* row : std::as_const(m_rows))
        order << row->controls();
    placeInTabOrder(this, order);
}

} // namespace talvix
