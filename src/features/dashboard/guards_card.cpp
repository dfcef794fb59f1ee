#include "features/dashboard/guards_card.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"
#include "core/format/engine_time.h"
#include "core/format/format.h"
#include "core/format/guard_catch_texts.h"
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
#include "kit/talvix_switch.h"
#include "kit/toast.h"

#include <QBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

namespace talvix {

namespace {

constexpr int kRecentMax = 5;
constexpr int kSideBySideFrom = 720;

bool settingOn(const QJsonObject& settings, const char* key) {
    return settings.value(QLatin1String(key)) != QJsonValue(false);
}

// The guards document can be shown only with both guards and an "id" and "action" text on every
// entry.
void check(const QJsonObject& guards) {
    for (const char* guard : {"credential_guard", "attack_blocker"}) {
        if (!guards.value(QLatin1String(guard)).isObject())
            throw ModelError(std::string("the guards document has no \"") + guard + "\"");
    }
    const auto entries = [](const QJsonObject& guard, const char* key) {
        for (const QJsonValue& v : guard.value(QLatin1String(key)).toArray()) {
            const QJsonObject e = v.toObject();
            if (!v.isObject() || !e.value("id").isString() || !e.value("action").isString())
                throw ModelError(std::string("a guard entry in \"") + key +
                                 "\" without a text \"id\" or \"action\"");
        }
    };
    entries(guards.value("credential_guard").toObject(), "catches");
    entries(guards.value("attack_blocker").toObject(), "alerts");
}

// One guard: its icon, title, description and switch, and what the engine reports of it.
class GuardTile : public QWidget {
public:
    GuardTile(const QString& icon, const QString& title, const QString& description, bool on,
              const QString& status, bool busy, std::function<void(bool)> onChanged) {
        const ShieldColors& c = shield();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(0);
        auto* top = new QHBoxLayout;
        top->setSpacing(12);
        auto* square = new IconSquare(42, 13, icon, 22);
        square->setLook(withAlpha(c.neutral, 0.3), Qt::white, on);
        top->addWidget(square);
        top->addWidget(plainLabel(title, 16, 700), 1);
        m_switch = new TalvixSwitch(on, busy ? std::function<void(bool)>() : std::move(onChanged));
        top->addWidget(m_switch);
        column->addLayout(top);
        column->addSpacing(12);
        QLabel* text = plainLabel(description, 13.5, 400, c.muted, true);
        setLineHeight(text, 1.45);
        column->addWidget(text);
        column->addStretch(1);
        column->addSpacing(12);
        auto* statusRow = new QHBoxLayout;
        statusRow->setSpacing(8);
        auto* dot = new IconSquare(8, 4, {}, 0);
        dot->setLook(on ? c.safe : c.warning, Qt::transparent);
        statusRow->addWidget(dot);
        m_status = new ElidedLabel(status);
        m_status->setObjectName(QStringLiteral("guardStatus"));
        QFont f = m_status->font();
        setPixelSizeF(f, 12.5);
        m_status->setFont(f);
        m_status->setColor(withAlpha(AppTheme::instance().foreground(), 0.85));
        statusRow->addWidget(m_status, 1);
        column->addLayout(statusRow);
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
    TalvixSwitch* m_switch;
    ElidedLabel* m_status;
};

// The two tiles side by side (equal heights) from 720 px of width, else one above the other.
class TilePair : public QWidget {
public:
    TilePair(QWidget* first, QWidget* second) {
        m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(12);
        m_box->addWidget(first, 1);
        m_box->addWidget(second, 1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const auto direction =
            event->size().width() >= kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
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
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_poll->setInterval(kPollMs);
    // Fresh only while on screen: a minimised window reads nothing and wakes for nothing, and
    // reads at once when shown.
    connect(m_poll, &QTimer::timeout, this, [this] { spawn(poll(), QStringLiteral("guards")); });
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
    spawn(load(), QStringLiteral("guards"));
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

QString GuardsCard::protectedList(const QStringList& names) {
    if (names.isEmpty())
        return QStringLiteral("your browsers");
    if (names.size() <= 3)
        return names.join(QStringLiteral(", "));
    return names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           QString::number(names.size() - 3) + QStringLiteral(" more");
}

QList<QJsonObject> GuardsCard::recentItems() const {
    QList<QJsonObject> items;
    if (!m_guards)
        return items;
    for (const QJsonValue& v : m_guards->value("credential_guard").toObject().value("catches").toArray()) {
        QJsonObject e = v.toObject();
        e.insert(QStringLiteral("guard_kind"), QStringLiteral("credential"));
        items << e;
    }
    for (const QJsonValue& v : m_guards->value("attack_blocker").toObject().value("alerts").toArray()) {
        QJsonObject e = v.toObject();
        e.insert(QStringLiteral("guard_kind"), QStringLiteral("attack"));
        items << e;
    }
    std::stable_sort(items.begin(), items.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return textForm(a.value("at")) > textForm(b.value("at"));
    });
    if (items.size() > kRecentMax)
        items.resize(kRecentMax);
    return items;
}

QCoro::Task<> GuardsCard::load() {
    QPointer self(this);
    const int seq = ++m_guardsRead;
    // Both reads run at once; each is awaited so neither is left running on its own.
    auto guardsTask = m_client->guards();
    auto settingsTask = m_client->settings();
    std::optional<QJsonObject> guards;
    std::optional<QJsonObject> settings;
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
    const bool changed = m_guards != guards || m_settings != settings;
    if (seq > m_newestGuards) {
        m_newestGuards = seq;
        m_guards = std::move(guards);
    }
    m_settings = std::move(settings);
    if (changed)
        rebuild();
    emit loaded();
}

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
        if (!self || seq < m_newestGuards)
            co_return;
        m_newestGuards = seq;
        if (m_guards != guards) {
            m_guards = std::move(guards);
            rebuild();
        }
        emit loaded();
    } catch (const EngineException&) {
        if (self)
            emit loadFailed();
    }
}

QCoro::Task<> GuardsCard::run(QString key, std::function<QCoro::Task<>()> action, QString message) {
    QPointer self(this);
    m_busy = key;
    rebuild();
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
        other = std::current_exception();
    }
    if (self)
        co_await load();
    if (self) {
        m_busy.clear();
        rebuild();
        emit actionEnded();
    }
    if (other)
        std::rethrow_exception(other);
}

void GuardsCard::set(const QString& key, bool value, const QString& message) {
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

void GuardsCard::rebuild() {
    dropContent(m_layout, m_content);
    m_broken = false;
    if (!m_guards || !m_settings)
        return;
    const QJsonObject guards = *m_guards;
    const QJsonObject settings = *m_settings;
    m_content = buildOrNotice([&]() -> QWidget* {
        check(guards);
        const ShieldColors& c = shield();
        const bool busy = !m_busy.isEmpty();
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setSpacing(0);
        QLabel* title = plainLabel(QStringLiteral("Behaviour protection"), 19, 650);
        title->setFont(AppTheme::brand(650, {.letterSpacing = -0.3, .size = 19}).font);
        header->addWidget(title, 1);
        header->addWidget(plainLabel(QStringLiteral("Stop threats myself"), 13, 400, c.muted));
        header->addSpacing(10);
        const bool autoBlock = settingOn(settings, "guard_auto_block");
        auto* autoSwitch = new TalvixSwitch(autoBlock);
        autoSwitch->setObjectName(QStringLiteral("autoBlock"));
        if (!busy)
            autoSwitch->setOnChanged([this](bool v) {
                set(QStringLiteral("guard_auto_block"), v,
                    v ? QStringLiteral("Talvix pauses or stops attacks the moment it sees them.")
                      : QStringLiteral("Talvix only warns you; you decide every time."));
            });
        header->addWidget(autoSwitch);
        column->addLayout(header);
        column->addSpacing(4);
        column->addWidget(plainLabel(
            QStringLiteral("Catches malware by what it does, even when no virus database knows it yet."), 14,
            400, c.muted, true));
        column->addSpacing(16);

        const QJsonObject credential = guards.value("credential_guard").toObject();
        const QJsonObject attack = guards.value("attack_blocker").toObject();
        const bool credentialOn = settingOn(settings, "credential_guard");
        const bool attackOn = settingOn(settings, "behavior_guard");
        QStringList protecting;
        for (const QJsonValue& v : credential.value("protecting").toArray())
            protecting << textForm(v);
        auto* credentialTile = new GuardTile(
            QStringLiteral("key"), QStringLiteral("Credential Guard"),
            QStringLiteral("Keeps password stealers away from the passwords, cookies and crypto wallets your "
                           "browsers and apps have saved."),
            credentialOn,
            credential.value("running") == QJsonValue(true)
                ? QStringLiteral("Guarding ") + protectedList(protecting)
                : QStringLiteral("Off"),
            busy, [this](bool v) {
                set(QStringLiteral("credential_guard"), v,
                    v ? QStringLiteral("Credential Guard is on.")
                      : QStringLiteral("Credential Guard is off."));
            });
        credentialTile->setObjectName(QStringLiteral("credentialTile"));
        auto* attackTile = new GuardTile(
            QStringLiteral("gpp_maybe"), QStringLiteral("Attack Blocker"),
            QStringLiteral("Stops ransomware deleting your backups, fake \"paste this command\" pages, macro "
                           "documents and attempts to switch protection off."),
            attackOn,
            attack.value("running") == QJsonValue(true)
                ? QStringLiteral("Watching every new program (") + textForm(attack.value("rules")) +
                      QStringLiteral(" attack patterns)")
                : QStringLiteral("Off"),
            busy, [this](bool v) {
                set(QStringLiteral("behavior_guard"), v,
                    v ? QStringLiteral("Attack Blocker is on.") : QStringLiteral("Attack Blocker is off."));
            });
        attackTile->setObjectName(QStringLiteral("attackTile"));
        column->addWidget(new TilePair(credentialTile, attackTile));

        const QList<QJsonObject> recent = recentItems();
        if (!recent.isEmpty()) {
            column->addSpacing(18);
            auto* recentHeader = new QHBoxLayout;
            recentHeader->addWidget(plainLabel(QStringLiteral("Recent"), 14, 700), 1);
            QPushButton* clear = cardButton(CardButtonLook::text, QStringLiteral("Clear"),
                                            QStringLiteral("cleaning_services"));
            clear->setObjectName(QStringLiteral("clear"));
            clear->setEnabled(!busy);
            EngineClient* client = m_client;
            connect(clear, &QPushButton::clicked, this, [this, client] {
                spawn(run(
                          QStringLiteral("clear"),
                          [client]() -> QCoro::Task<> { co_await client->clearGuards(); },
                          QStringLiteral("Cleared. Anything still waiting for you stays.")),
                      QStringLiteral("guards"));
            });
            recentHeader->addWidget(clear);
            column->addLayout(recentHeader);
            column->addSpacing(4);
            for (const QJsonObject& item : recent)
                column->addWidget(recentRow(item));
        }
        return new GlassPanel(body, QMargins(24, 22, 24, 22));
    });
    m_broken = qobject_cast<CouldNotShow*>(m_content) != nullptr;
    m_layout->addWidget(m_content);
}

QWidget* GuardsCard::recentRow(const QJsonObject& item) {
    const ShieldColors& c = shield();
    const QString kind = item.value("guard_kind").toString();
    const bool credential = kind == QLatin1String("credential");
    const QString action = item.value("action").toString();
    const QString id = item.value("id").toString();
    const auto text = [&](const char* key) { return textForm(item.value(QLatin1String(key))); };
    const QString title = guardCatchTitle(credential, item);
    QString detail;
    if (credential && text("kind") == QLatin1String("staged")) {
        detail = text("product") + QStringLiteral(": ") + text("path");
    } else if (credential) {
        const QJsonValue exe = item.value("exe");
        detail = exe.isUndefined() || exe.isNull() ? QString() : textForm(exe);
    } else {
        detail = text("process") + QStringLiteral(": ") + text("why");
    }
    QString line = guardActionText(action, QStringLiteral("Paused, waiting for you"));
    if (const auto at = timeAsWritten(text("at")))
        line += QStringLiteral(" · ") + clock(*at);
    if (!detail.isEmpty())
        line += QStringLiteral(" · ") + detail;
    const QColor color = action == QLatin1String("allowed") ? c.muted : c.danger;

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("recentRow"));
    holder->setProperty("itemId", id);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 8);
    auto* box = new RoundedBox(withAlpha(color, 0.08), 14);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(0);
    row->addWidget(new IconView(QStringLiteral("block"), 22, color), 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new ElidedLabel(title);
    titleLabel->setObjectName(QStringLiteral("recentTitle"));
    QFont tf = titleLabel->font();
    tf.setWeight(QFont::DemiBold);
    titleLabel->setFont(tf);
    texts->addWidget(titleLabel);
    QLabel* lineLabel = plainLabel(line, 12.5, 400, c.muted, true);
    lineLabel->setObjectName(QStringLiteral("recentLine"));
    setLineHeight(lineLabel, 1.35);
    lineLabel->setMaximumHeight(QFontMetrics(lineLabel->font()).lineSpacing() * 2 + 8);
    texts->addWidget(lineLabel);
    row->addLayout(texts, 1);
    if (action == QLatin1String("paused") || (!credential && action == QLatin1String("reported"))) {
        const bool busy = !m_busy.isEmpty();
        row->addSpacing(8);
        QPushButton* allow = cardButton(CardButtonLook::text, QStringLiteral("Allow"));
        QPushButton* remove = cardButton(CardButtonLook::filled, QStringLiteral("Remove"), {}, 18, c.danger);
        allow->setEnabled(!busy);
        remove->setEnabled(!busy);
        EngineClient* client = m_client;
        const QString removed = credential ? QStringLiteral("Stopped and moved to Quarantine.")
                                           : QStringLiteral("The program was stopped.");
        connect(allow, &QPushButton::clicked, this, [this, client, kind, id] {
            spawn(run(
                      id + QStringLiteral("-allow"),
                      [client, kind, id]() -> QCoro::Task<> {
                          const QString decision = QStringLiteral("allow");
                          auto deciding = client->guardDecide(kind, id, decision);
                          co_await std::move(deciding);
                      },
                      QStringLiteral("Allowed. Talvix won't stop it again.")),
                  QStringLiteral("guards"));
        });
        connect(remove, &QPushButton::clicked, this, [this, client, kind, id, removed] {
            spawn(run(
                      id + QStringLiteral("-remove"),
                      [client, kind, id]() -> QCoro::Task<> {
                          const QString decision = QStringLiteral("remove");
                          auto deciding = client->guardDecide(kind, id, decision);
                          co_await std::move(deciding);
                      },
                      removed),
                  QStringLiteral("guards"));
        });
        row->addWidget(allow);
        row->addWidget(remove);
    }
    return holder;
}

} // namespace talvix
