/*
 * Shows two cards fed by the engine, one for the apps that start with the computer and one for
 * quiet mode, resource gauges and the apps using the most memory. load() reads both answers
 * together, apply() parses them into m_startup and m_overview, and rebuild() brings the widgets in
 * line with these two. User actions go to the engine, then change that state or read it anew, and
 * end in rebuild() again. A stacked layout holds the pages: the spinner at first, then the cards,
 * or a notice when an answer cannot be parsed. Rows are reused in place, so focus and Tab order
 * survive a refresh.
 */
#include "features/performance/speed_cards.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/format/format.h"
#include "features/performance/performance_parts.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/elided_label.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/framed_list.h"
#include "kit/icon_view.h"
#include "kit/modal_overlay.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/tab_order.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace talvix {

using namespace performance;

namespace {

// The footprint gauge is full at 1 GiB, so 268435456 bytes fill a quarter of it.
constexpr double kGiB = 1073741824.0;

// Tells whether the start-up rows can stay as they are. Order counts too: the same apps in another
// order are a different list.
bool sameApps(const QList<StartupApp>& a, const QList<StartupApp>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].raw != b[i].raw || a[i].enabled != b[i].enabled)
            return false;
    return true;
}

// Compares exactly the fields that HeavyRow::set() shows or acts on. A field newly shown there
// must be added here, or its changes would not reach the screen.
bool sameHeavy(const QList<HeavyApp>& a, const QList<HeavyApp>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].count != b[i].count || a[i].memory != b[i].memory ||
            a[i].closable != b[i].closable)
            return false;
    return true;
}

ElidedLabel* nameLine(const QString& text) {
    auto* name = new ElidedLabel(text);
    QFont f = name->font();
    setPixelSizeF(f, 14);
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    return name;
}

// One start-up app: its name, what it does at start-up and its switch. It is given another app's
// data in place, so a switch the user just turned keeps the focus.
class StartupRow : public QWidget {
public:
    // Builds the row without an app; its switch has no handler until set() gives it one.
    explicit StartupRow(std::function<void(const StartupApp&, bool)> onToggle)
        : m_onToggle(std::move(onToggle)) {
        setObjectName(QStringLiteral("startupApp"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(12);
        layout->addWidget(new IconView(QStringLiteral("apps"), 22, &ShieldColors::accent));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_name = nameLine(QString());
        texts->addWidget(m_name);
        m_subtitle = textLabel(QString(), 12, 400);
        m_subtitle->setObjectName(QStringLiteral("startupSubtitle"));
        texts->addWidget(m_subtitle);
        layout->addLayout(texts, 1);
        m_switch = new TalvixSwitch(false);
        m_switch->setObjectName(QStringLiteral("startupSwitch"));
        layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    }
    void set(const StartupApp& app) {
        // The engine's own id for the app, taken from the raw object and kept as a property on the
        // row.
        setProperty("appId", app.raw.value(QLatin1String("id")).toVariant());
        m_name->setText(app.shownName);
        const ColoredText subtitle = startupSubtitle(app);
        if (m_subtitle->text() != subtitle.text)
            m_subtitle->setText(subtitle.text);
        setLabelColor(m_subtitle, subtitle.color);
        m_switch->setValue(app.enabled);
        // The handler is replaced with each app and holds its own copies of the app and the
        // callback. A reused row therefore reports the app it shows now, and the handler does not
        // reach back into the row.
        m_switch->setOnChanged([onToggle = m_onToggle, app](bool v) { onToggle(app, v); });
    }
    QWidget* focusTarget() const { return m_switch; }

private:
    std::function<void(const StartupApp&, bool)> m_onToggle;
    ElidedLabel* m_name;
    QLabel* m_subtitle;
    TalvixSwitch* m_switch;
};

// One of the apps using the most memory: its name and process count, its memory, and its close
// button unless it may not be closed. Given another app's data in place.
class HeavyRow : public QWidget {
public:
    // Builds the row without an app. The parts to the right of the name have fixed places, so the
    // memory figures line up from row to row.
    explicit HeavyRow(std::function<void(const QString&)> onClose) : m_onClose(std::move(onClose)) {
        setObjectName(QStringLiteral("heavyApp"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(10);
        auto* name = new QHBoxLayout;
        name->setSpacing(0);
        m_name = new ElidedLabel;
        m_name->setObjectName(QStringLiteral("heavyName"));
        name->addWidget(m_name, 0);
        m_count = textLabel(QString(), 11.5, 500, &ShieldColors::muted);
        m_count->setObjectName(QStringLiteral("heavyCount"));
        name->addWidget(m_count);
        name->addStretch(1);
        layout->addLayout(name, 1);
        m_memory = textLabel(QString(), 13, 700);
        m_memory->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_memory->setFixedWidth(80);
        layout->addWidget(m_memory);
        m_close = new QToolButton;
        m_close->setObjectName(QStringLiteral("closeApp"));
        m_close->setAutoRaise(true);
        m_close->setCursor(Qt::PointingHandCursor);
        // Connected once and reads m_app at the moment of the click, so set() needs to change just
        // the name when the row is reused.
        connect(m_close, &QToolButton::clicked, this, [this] { m_onClose(m_app); });
        layout->addWidget(m_close);
        // Where an app may not be closed, its memory stays in line with the others'.
        m_noClose = new QWidget;
        m_noClose->setFixedWidth(30);
        layout->addWidget(m_noClose);
        // The icon is a pixmap already drawn in one colour, so it has to be made again when the
        // theme changes.
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { paintCloseIcon(); });
    }
    void set(const HeavyApp& app) {
        m_app = app.name;
        m_name->setText(app.name);
        const QString count = processCount(app.count);
        m_count->setText(count);
        // The count text is empty for an app with a single process, and its label is then hidden.
        m_count->setVisible(!count.isEmpty());
        m_memory->setText(formatBytes(qint64(app.memory)));
        m_close->setToolTip(plainToolTip(QStringLiteral("Close ") + app.name));
        m_close->setVisible(app.closable);
        m_noClose->setVisible(!app.closable);
        paintCloseIcon();
    }
    QWidget* focusTarget() const { return m_close; }

private:
    // Draws the icon at the row's current pixel ratio, so that it is sharp on a scaled screen.
    void paintCloseIcon() {
        m_close->setIcon(QIcon(iconPixmap(QStringLiteral("close"), 18, shield().muted, IconStyle::Outlined,
                                          devicePixelRatioF())));
    }

    std::function<void(const QString&)> m_onClose;
    QString m_app;
    ElidedLabel* m_name;
    QLabel* m_count;
    QLabel* m_memory;
    QToolButton* m_close;
    QWidget* m_noClose;
};

// Keeps `count` rows in `layout`, the first ones as they are: more are made with `make`, the extra
// ones go. Gives the rows in order.
template <class Row, class Make>
QList<Row*> keepRowCount(QVBoxLayout* layout, qsizetype count, Make make, bool* made) {
    // `made` is set to true when a row is added and is otherwise left alone, so the caller must
    // start it at false. Going from 7 rows to 10 makes 3 and sets it; going back to 7 drops the
    // last 3 and does not.
    QList<Row*> rows;
    // The cast skips layout items that are not rows of this kind.
    for (int i = 0; i < layout->count(); ++i)
        if (auto* row = dynamic_cast<Row*>(layout->itemAt(i)->widget()))
            rows << row;
    while (rows.size() > count) {
        Row* gone = rows.takeLast();
        // Taken out of the layout and hidden right away, since deleteLater() leaves the widget
        // alive until the event loop runs again.
        layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    while (rows.size() < count) {
        *made = true;
        Row* row = make();
        layout->addWidget(row);
        rows << row;
    }
    return rows;
}

} // namespace

// Starts with the spinner page alone and begins the first read. The cards themselves are made by
// build() once there is something to show.
SpeedCards::SpeedCards(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    // Repeats the first load until there is a list of start-up apps; after that a call does
    // nothing. It is made before load() is started, which reports to it.
    m_retry = new ReadAgain(
        *client,
        [this] {
            if (!m_startup)
                spawn(load(), QStringLiteral("speed cards"));
        },
        this, kRetryMs);
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->setContentsMargins(0, 24, 0, 24);
    auto* spinner = new Spinner(28, 3);
    spinner->setObjectName(QStringLiteral("speedSpinner"));
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    spawn(load(), QStringLiteral("speed cards"));
}

SpeedCards::~SpeedCards() = default;

// Reads both answers and applies them together or not at all, so one failed request leaves both
// cards as they were.
QCoro::Task<> SpeedCards::load() {
    const int seq = ++m_loadsStarted;
    std::optional<QString> failed;
    QJsonArray startup;
    QJsonObject overview;
    // Both at once; both awaited, whichever fails.
    auto startupTask = alive(this, m_client->startupApps());
    auto overviewTask = alive(this, m_client->speedOverview());
    try {
        // Each await has its own try, so an error in the first does not skip the wait for the
        // second.
        startup = co_await std::move(startupTask);
    } catch (const EngineException& e) {
        failed = e.message();
    }
    try {
        overview = co_await std::move(overviewTask);
    } catch (const EngineException& e) {
        failed = e.message();
    }
    if (failed) {
        // Sent for a failed later load as well as for a failed first one.
        emit loadFailed();
        // A first load is tried again; a later failure keeps what is shown.
        if (!m_startup)
            m_retry->failed();
        co_return;
    }
    // A later load has already been applied, so this answer is out of date. If load 3 is on
    // screen, the answer of load 2 is dropped, as 2 < 3.
    if (seq < m_newestApplied)
        co_return;
    m_newestApplied = seq;
    // The engine has answered, and that ends the retrying even if apply() cannot read the answer.
    // In that case the notice is shown and loaded() is not sent.
    m_retry->succeeded();
    if (apply(startup, overview))
        emit loaded();
}

// Parses both answers before a widget is touched. Returns false when a parse failed and the notice
// has taken the cards' place.
bool SpeedCards::apply(const QJsonArray& startup, const QJsonObject& overview) {
    try {
        m_startup = startupAppsFrom(startup);
        m_overview = SpeedOverview::fromJson(overview);
    } catch (const ModelError&) {
        showNotice();
        return false;
    }
    rebuild();
    return true;
}

// Swaps the cards for the notice. The pointers are cleared because deleteLater() will remove the
// widgets behind them, and a null m_cards is how rebuild() knows that it has to call build().
void SpeedCards::showNotice() {
    if (m_cards) {
        m_stack->removeWidget(m_cards);
        m_cards->deleteLater();
        m_cards = nullptr;
        m_startupCard = m_quietCard = nullptr;
    }
    QWidget* notice =
        buildOrNotice([]() -> QWidget* { throw ModelError("a speed answer without its keys"); });
    m_stack->addWidget(notice);
    m_stack->setCurrentWidget(notice);
}

// Creates both cards with their fixed texts and adds them to the stack. Values, colours and rows
// are left to rebuild(), which must follow, and which also brings the page to the front.
void SpeedCards::build() {
    m_cards = new QWidget;
    auto* column = new QVBoxLayout(m_cards);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* startupBody = new QWidget;
    auto* startupLayout = new QVBoxLayout(startupBody);
    startupLayout->setContentsMargins(0, 0, 0, 0);
    startupLayout->setSpacing(0);
    auto* rows = new QWidget;
    m_startupRows = new QVBoxLayout(rows);
    m_startupRows->setContentsMargins(0, 0, 0, 0);
    m_startupRows->setSpacing(2);
    startupLayout->addWidget(rows);
    // The button just flips the flag and asks for a rebuild; its own label and visibility are
    // brought up to date by sync() in rebuildStartupRows().
    m_startupAll = new ShowAllButton(kStartupRows, false, [this] {
        m_showAllStartup = !m_showAllStartup;
        rebuild();
    });
    m_startupAll->setObjectName(QStringLiteral("startupShowAll"));
    startupLayout->addWidget(m_startupAll, 0, Qt::AlignLeft);
    FeatureCardOptions startupOptions;
    startupOptions.body = startupBody;
    startupOptions.status = QString();
    m_startupCard = new FeatureCard(
        QStringLiteral("rocket_launch"), QStringLiteral("Startup apps"),
        QStringLiteral(
            "Every app that starts with Windows slows down your start-up. Turn off the ones you don't "
            "need straight away; you can turn them back on any time."),
        startupOptions);
    column->addWidget(m_startupCard);

    // Starts as off merely as a placeholder; rebuild() sets it from the overview.
    m_quietSwitch =
        new TalvixSwitch(false, [this](bool v) { spawn(setQuiet(v), QStringLiteral("speed cards")); });
    m_quietSwitch->setObjectName(QStringLiteral("quietSwitch"));
    auto* quietBody = new QWidget;
    auto* quietLayout = new QVBoxLayout(quietBody);
    quietLayout->setContentsMargins(0, 0, 0, 0);
    quietLayout->setSpacing(10);
    auto* gauges = new QHBoxLayout;
    gauges->setSpacing(18);
    m_footprint = new Gauge(QStringLiteral("Talvix uses"));
    m_memory = new Gauge(QStringLiteral("Memory in use"));
    m_processor = new Gauge(QStringLiteral("Processor"));
    for (Gauge* g : {m_footprint, m_memory, m_processor})
        gauges->addWidget(g, 1);
    quietLayout->addLayout(gauges);
    // Always part of the layout, and shown by rebuild() while memory is almost full.
    m_memoryFull =
        textLabel(QStringLiteral("Your memory is almost full, which slows everything down. Close apps "
                                 "you aren't using, starting with the biggest below."),
                  12.5, 500, &ShieldColors::warning, true);
    m_memoryFull->setObjectName(QStringLiteral("memoryFull"));
    quietLayout->addWidget(m_memoryFull);
    quietLayout->addSpacing(4);
    quietLayout->addWidget(textLabel(QStringLiteral("Using the most memory"), 13, 600, &ShieldColors::muted));
    auto* heavy = new QWidget;
    m_heavyRows = new QVBoxLayout(heavy);
    m_heavyRows->setContentsMargins(0, 0, 0, 0);
    m_heavyRows->setSpacing(2);
    quietLayout->addWidget(heavy);
    m_heavyAll = new ShowAllButton(kHeavyRows, true, [this] {
        m_showAllHeavy = !m_showAllHeavy;
        rebuild();
    });
    m_heavyAll->setObjectName(QStringLiteral("heavyShowAll"));
    quietLayout->addWidget(m_heavyAll, 0, Qt::AlignLeft);
    auto* refresh =
        new CardButton(CardButtonLook::text, QStringLiteral("Refresh"), QStringLiteral("refresh"));
    // Reads the overview alone, so the gauges and the heavy apps are renewed while the start-up
    // list stays as it is.
    connect(refresh, &QPushButton::clicked, this,
            [this] { spawn(refreshOverview(), QStringLiteral("speed cards")); });
    FeatureCardOptions quietOptions;
    quietOptions.trailing = m_quietSwitch;
    quietOptions.body = quietBody;
    quietOptions.actions = {refresh};
    quietOptions.status = QString();
    m_quietCard = new FeatureCard(
        QStringLiteral("speed"), QStringLiteral("Light and quiet"),
        QStringLiteral(
            "Talvix keeps out of your way: during games, full-screen video and presentations, and on "
            "battery, it holds back notifications and scheduled scans. Threats are still stopped and "
            "always reported."),
        quietOptions);
    column->addWidget(m_quietCard);
    m_stack->addWidget(m_cards);
}

// Brings the whole page in line with m_startup and m_overview, and does nothing until both are
// there. It can be called after any change to them, since rows that already match are left alone.
void SpeedCards::rebuild() {
    if (!m_startup || !m_overview)
        return;
    if (!m_cards)
        build();
    // Brings the cards to the front in place of the spinner or a notice.
    m_stack->setCurrentWidget(m_cards);
    const ShieldColors& c = shield();

    const ColoredText startup = startupStatus(*m_startup);
    m_startupCard->setStatus(startup.text);
    // The texts name a colour by its member in ShieldColors; here it is looked up in the current
    // theme.
    m_startupCard->setStatusColor(c.*startup.color);
    rebuildStartupRows();

    const SpeedOverview& o = *m_overview;
    m_quietSwitch->setValue(o.quietMode);
    const ColoredText quiet = quietStatus(o.quietMode, o.quietReason);
    m_quietCard->setStatus(quiet.text);
    m_quietCard->setStatusColor(c.*quiet.color);
    m_footprint->set(formatBytes(qint64(o.footprint)), fillOf(o.footprint, kGiB), &ShieldColors::safe);
    // The percentage is measured against 100: 73 reads as "73%" and fills 0.73 of the gauge.
    m_memory->set(percentText(o.memoryUsed), fillOf(o.memoryUsed, 100), memoryColor(o.memoryUsed));
    m_processor->set(percentText(o.processor), fillOf(o.processor, 100), &ShieldColors::accent);
    m_memoryFull->setVisible(memoryAlmostFull(o.memoryUsed));
    rebuildHeavyRows();
}

void SpeedCards::rebuildStartupRows() {
    const QList<StartupApp>& apps = *m_startup;
    // Done before the early return, so the button follows the count and the flag even when the
    // rows stay untouched.
    m_startupAll->sync(apps.size(), m_showAllStartup);
    // Without a change in the apps or in the show-all state, the rows are left alone.
    if (m_rowsBuilt && m_startupShownAll == m_showAllStartup && sameApps(apps, m_startupShown))
        return;
    m_startupShown = apps;
    m_startupShownAll = m_showAllStartup;
    // With 10 apps this is 7 while the list is cut and 10 when all are shown; with 4 apps it is 4
    // either way.
    const qsizetype shown = m_showAllStartup ? apps.size() : std::min<qsizetype>(apps.size(), kStartupRows);
    // In place: a row deleted under a focused switch would pass the focus on along the chain, and
    // the page would scroll after it.
    bool made = false;
    const QList<StartupRow*> rows = keepRowCount<StartupRow>(
        m_startupRows, shown,
        [this] {
            // The row passes the app it was last given, and toggleStartup() takes it by value, so
            // a later change to the row does not affect a toggle under way.
            return new StartupRow([this](const StartupApp& app, bool v) {
                spawn(toggleStartup(app, v), QStringLiteral("speed cards"));
            });
        },
        &made);
    QList<QWidget*> switches;
    for (qsizetype i = 0; i < shown; ++i) {
        rows[i]->set(apps[i]);
        switches.append(rows[i]->focusTarget());
    }
    // Rows made after the window was shown would come last in the Tab order.
    if (made)
        placeInTabOrder(m_startupRows->parentWidget(), switches);
    m_rowsBuilt = true;
}

void SpeedCards::rebuildHeavyRows() {
    const QList<HeavyApp>& heavy = m_overview->heavy;
    m_heavyAll->sync(heavy.size(), m_showAllHeavy);
    // The row count matters as well: newly built cards have no rows yet, so they are filled even
    // if the list equals the one shown before.
    if (m_heavyShownAll == m_showAllHeavy && sameHeavy(heavy, m_heavyShown) && m_heavyRows->count() > 0)
        return;
    m_heavyShown = heavy;
    m_heavyShownAll = m_showAllHeavy;
    // The same cut as for the start-up apps, here at 6 rows.
    const qsizetype shown = m_showAllHeavy ? heavy.size() : std::min<qsizetype>(heavy.size(), kHeavyRows);
    bool made = false;
    const QList<HeavyRow*> rows = keepRowCount<HeavyRow>(
        m_heavyRows, shown,
        [this] {
            return new HeavyRow(
                [this](const QString& name) { spawn(close(name), QStringLiteral("speed cards")); });
        },
        &made);
    QList<QWidget*> closers;
    for (qsizetype i = 0; i < shown; ++i) {
        rows[i]->set(heavy[i]);
        // A row whose app may not be closed hides its button, so it has nothing to offer in the
        // Tab order.
        if (heavy[i].closable)
            closers.append(rows[i]->focusTarget());
    }
    if (made)
        placeInTabOrder(m_heavyRows->parentWidget(), closers);
}

// Sends the switch to the engine first and changes the list after it has agreed. The request is
// awaited without tying it to this widget, hence the two pointers: the toast can still appear in
// the window after the cards are gone.
QCoro::Task<> SpeedCards::toggleStartup(StartupApp app, bool enabled) {
    QPointer self(this);
    QPointer<QWidget> context(window());
    try {
        co_await m_client->setStartupApp(app.raw, enabled);
        if (self && m_startup) {
            for (StartupApp& a : *m_startup) {
                // The list may have been read anew during the await, so the app is looked up
                // again. An entry that no longer equals the one that was toggled is newer and is
                // left as it came.
                if (a.raw.value(QLatin1String("id")) == app.raw.value(QLatin1String("id")) &&
                    a.raw == app.raw) {
                    a.enabled = enabled;
                    // The raw object is what the next toggle sends and what the next lookup
                    // compares, so it has to carry the new state along with `enabled`.
                    a.raw.insert(QStringLiteral("enabled"), enabled);
                }
            }
            rebuild();
        }
        if (context)
            showToast(context, startupToast(app, enabled));
    } catch (const EngineException& e) {
        // The switch keeps its old place: the list did not change.
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    // Sent after a failure as well as after a success, as long as the cards still exist.
    if (self)
        emit actionEnded();
}

// Shows the new state at once and saves it afterwards, unlike toggleStartup(), which waits for the
// engine. Without an overview there is no state to change, and nothing is sent.
QCoro::Task<> SpeedCards::setQuiet(bool value) {
    if (!m_overview)
        co_return;
    m_overview->quietMode = value;
    rebuild();
    try {
        const QJsonObject change{{QStringLiteral("quiet_mode"), value}};
        co_await alive(this, m_client->saveSettings(change));
        // Reads the overview again, as the status line also depends on the reason the engine
        // gives. This read handles its own engine errors, so the catch below deals with a failed
        // save.
        co_await refreshOverview();
    } catch (const EngineException& e) {
        if (m_overview) {
            // Puts the switch back: turning it on sets true before the save, and a refusal returns
            // it to false.
            m_overview->quietMode = !value;
            rebuild();
            showToast(window(), e.message(), ToastKind::error);
        }
    }
    emit actionEnded();
}

// Renews m_overview alone. These reads have their own running number, separate from that of
// load().
QCoro::Task<> SpeedCards::refreshOverview() {
    const int seq = ++m_overviewsStarted;
    try {
        const QJsonObject answer = co_await alive(this, m_client->speedOverview());
        // When two refreshes overlap, the one started last wins, whichever answers first.
        if (seq < m_newestOverview)
            co_return;
        m_newestOverview = seq;
        try {
            m_overview = SpeedOverview::fromJson(answer);
        } catch (const ModelError&) {
            // An answer that cannot be parsed replaces both cards with the notice, though just the
            // overview was read.
            showNotice();
            co_return;
        }
        rebuild();
    } catch (const EngineException&) {
        // Silent.
    }
}

// Asks first, then closes the app by name. The name is taken by value because the row it came from
// may show another app, or be gone, by the time the user answers.
QCoro::Task<> SpeedCards::close(QString name) {
    QPointer self(this);
    QPointer<QWidget> context(window());
    // Built before the await: GCC cannot keep literal texts inside a co_await expression.
    const QString title = QStringLiteral("Close ") + name + QLatin1Char('?');
    const QString message = QStringLiteral("Anything you haven't saved in it will be lost.");
    const QString action = QStringLiteral("Close it");
    const bool yes = co_await alive(this, confirm(this, title, message, action));
    // Saying no leaves everything as it was, and actionEnded() is not sent.
    if (!yes)
        co_return;
    try {
        co_await m_client->closeApp(name);
        // The toast goes out also once the cards are gone; the reload only while they live.
        if (context)
            showToast(context, name + QStringLiteral(" is closed."));
        // A full load renews the heavy apps and the gauges, where the closed app should no longer
        // count. It catches its own engine errors, so the error toast below is about the closing
        // itself.
        if (self)
            co_await load();
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (self)
        emit actionEnded();
}

} // namespace talvix
