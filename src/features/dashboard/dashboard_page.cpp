/*
 * Builds the dashboard and turns the status controller's state into what its views show and what
 * can be pressed. Its change signal leads to apply(), which feeds the hero first and then the
 * banner, the alert card and the lower part; those three are made when the status calls for them.
 * A press comes back through a callback into a small action method, then start() and run(), which
 * set the busy flag, call apply(), await the engine steps and refresh the controller. While that
 * flag is set, tiles() leaves the callbacks that start such an action empty. Callbacks and
 * coroutines can outlive the page, so they hold QPointers and copies.
 */
#include "features/dashboard/dashboard_page.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/protection_state.h"
#include "core/engine/status_controller.h"
#include "core/format/format.h"
#include "features/dashboard/advisor_card.h"
#include "features/dashboard/guards_card.h"
#include "features/dashboard/ransomware_alert_card.h"
#include "features/dashboard/startup_items_card.h"
#include "features/dashboard/status_hero.h"
#include "features/dashboard/weekly_report_card.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/entrance_fade.h"
#include "kit/permissions_panel.h"
#include "kit/scroll_to.h"
#include "kit/toast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace talvix {
namespace {

// When an update takes the focused control away (hidden, disabled or rebuilt), Qt hands the
// focus to the next control and scrolls to it. The user's place is kept instead: the focus
// rests on the page and the scroll position stays. Tab and Shift+Tab move and scroll as usual.
class StillScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // Qt passes a focus move up the parent chain, so a request from a control inside the content
    // arrives here before the window sees it. A focused control that is still visible and enabled
    // means a real Tab press, which goes on to the base class.
    bool focusNextPrevChild(bool next) override {
        QWidget* focused = QApplication::focusWidget();
        if (focused && widget() && widget()->isAncestorOf(focused) &&
            (!focused->isVisible() || !focused->isEnabled())) {
            // The content widget takes the focus itself, so no other control gets it and nothing
            // scrolls. Returning true tells Qt that the move is done.
            widget()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return QScrollArea::focusNextPrevChild(next);
    }
};

// A holder that places its one child `gap` px below what comes before it.
QWidget* gapBox(int gap) {
    // The box starts hidden because a layout skips hidden widgets: an empty slot then takes no
    // room, not even its top margin. Whoever fills the box must also show it, and hide it again
    // when the content goes.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, gap, 0, 0);
    layout->setSpacing(0);
    box->hide();
    return box;
}

// buildOrNotice() hands back a plain widget, so the cast decides by type whether the wanted card
// was made. The result is null when it was not, and callers must check for that.
template <class T> T* build(const std::function<T*()>& make) {
    QWidget* made = buildOrNotice([&] { return make(); });
    return qobject_cast<T*>(made);
}

// Turns on what is off, using the same three tests as somethingOff(); the two must stay in step,
// or the fix would be offered with nothing to do. With real-time on, the shield off and a fresh
// database, the one call made is setShield(true). A step that throws ends the coroutine, so the
// later steps are not tried. The status is taken by value because the coroutine reads it again
// after each wait.
QCoro::Task<> fixSteps(EngineClient* client, EngineStatus status) {
    if (!status.realtimeRunning)
        co_await client->setRealtime(true);
    if (!status.shieldRunning)
        co_await client->setShield(true);
    if (ProtectionState::databaseStale(status))
        co_await client->update();
}

// An answer that restored nothing is turned into an exception, so that run() shows this sentence
// as an error instead of the success toast. A missing or non-numeric "restored" counts as 0 and
// ends the same way.
QCoro::Task<> restoreSteps(EngineClient* client) {
    const QJsonObject answer = co_await client->restoreFiles();
    if (answer.value(QLatin1String("restored")).toInteger(0) == 0)
        throw EngineException(QStringLiteral("No damaged files needed restoring."));
}

// The list is a by-value parameter and so lives in the coroutine frame; the loop holds references
// into it across each wait.
QCoro::Task<> endRemoteSteps(EngineClient* client, QList<RemoteTool> tools) {
    // One after the other; the first failure ends the loop and those ended stay ended.
    for (const RemoteTool& tool : tools) {
        // Tools that are present but not in a session are left running.
        if (tool.inSession())
            co_await client->endRemoteTool(tool.pid);
    }
}

// Adapts a task with a result to the plain task that run() expects. The result is dropped, but an
// exception still comes out of the co_await and reaches the handlers in run(). Taking the task by
// value keeps it alive until it has finished.
QCoro::Task<> discard(QCoro::Task<QJsonValue> task) {
    co_await std::move(task);
}

// The same adapter for engine calls that answer with a JSON object.
QCoro::Task<> discardObject(QCoro::Task<QJsonObject> task) {
    co_await std::move(task);
}

// The alert card may ask for a refresh after the controller is gone; the task then finishes
// without doing anything.
QCoro::Task<> refreshIf(QPointer<StatusController> controller) {
    if (controller)
        co_await controller->refresh();
}

// Holds just the one changed key, for example {"usb_autoscan": true}, so the request names no
// other setting and cannot carry an old value for one.
QJsonObject oneSetting(const QString& key, bool value) {
    QJsonObject changes;
    changes.insert(key, value);
    return changes;
}

} // namespace

// Lays out the fixed frame from top to bottom: permissions, startup card, hero, then three boxes
// for content that depends on the status. The controller is kept by reference, and the page reads
// it whenever it is fed.
DashboardPage::DashboardPage(StatusController& status, std::function<void(QString)> onScan,
                             std::function<void()> onOpenInternet, std::function<void(int)> onNavigate,
                             QWidget* parent)
    : QWidget(parent), m_status(status), m_onScan(std::move(onScan)),
      m_onOpenInternet(std::move(onOpenInternet)), m_onNavigate(std::move(onNavigate)) {
    m_scroll = new StillScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(24, 0, 24, 24);
    m_layout->setSpacing(0);

    EngineClient* client = &engine();
    m_permissions = new PermissionsPanel(
        client, QSet<QString>{QStringLiteral("notifications"), QStringLiteral("full_disk")}, true);
    m_layout->addWidget(m_permissions);
    // This pointer stays null when the card could not be built, so users of startupCard() must
    // check it.
    m_startup = build<StartupCard>([client] { return new StartupCard(client); });
    if (m_startup)
        m_layout->addWidget(m_startup);

    m_hero = new StatusHero;
    m_layout->addWidget(new EntranceFade(m_hero, 0));

    // The boxes hold the places in the column. A banner or alert card made much later still lands
    // between the hero and the rest, without any counting of layout positions.
    m_bannerBox = gapBox(18);
    m_layout->addWidget(m_bannerBox);
    m_alertBox = gapBox(18);
    m_layout->addWidget(m_alertBox);
    // This gap is 0 because applyRest() puts its own 18 px at the top of the content it builds.
    m_restBox = gapBox(0);
    m_layout->addWidget(m_restBox);
    // Takes up the spare height, so a short page stays at the top instead of spreading out.
    m_layout->addStretch(1);

    setSeeThroughContent(m_scroll, content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // The controller may already have a status, whose signal came before this connection. The
    // direct call to apply() shows it at once instead of waiting for the next change.
    connect(&status, &StatusController::changed, this, &DashboardPage::apply);
    apply();
}

DashboardPage::~DashboardPage() = default;

// Defined here and not in the header because turning a QPointer into a raw pointer needs the
// complete type, which the header merely declares. The result is null while no threats are open.
ThreatsBanner* DashboardPage::banner() const {
    return m_banner;
}

ShieldAlertCard* DashboardPage::alertCard() const {
    return m_alert;
}

// The engine client belongs to the controller's side; the page asks for it each time and keeps no
// pointer of its own.
EngineClient& DashboardPage::engine() const {
    return m_status.client();
}

// --- Texts ---

QString DashboardPage::fmt(qint64 n) {
    // Matches a digit that is followed by one or more full groups of three up to the end, and puts
    // a comma after it. In 1234567 these are the 1 (234567 follows) and the 4 (567 follows); 999
    // has no match and stays as it is. The expression is static so that it is compiled once.
    static const QRegularExpression groups(QStringLiteral("(\\d)(?=(\\d{3})+$)"));
    return QString::number(n).replace(groups, QStringLiteral("\\1,"));
}

QString DashboardPage::sizeText(qint64 bytes) {
    return formatBytes(bytes);
}

QString DashboardPage::pauseMessage(std::optional<int> minutes) {
    if (!minutes)
        return QStringLiteral("Protection is paused until you resume it.");
    // Just 60 is worded as an hour; other lengths stay in minutes, so 15 gives "15 minutes" and
    // 120 gives "120 minutes".
    if (*minutes == 60)
        return QStringLiteral("Protection is paused for 1 hour.");
    return QStringLiteral("Protection is paused for ") + QString::number(*minutes) +
           QStringLiteral(" minutes.");
}

// Decides whether the hero is offered the fix action. The tests match the steps in fixSteps(), so
// a true result means at least one step will run.
bool DashboardPage::somethingOff(const EngineStatus& status) {
    return !status.realtimeRunning || !status.shieldRunning || ProtectionState::databaseStale(status);
}

// --- Actions ---

QCoro::Task<> DashboardPage::run(std::function<QCoro::Task<>()> action, QString done,
                                 std::optional<QString> what) {
    // The page or the controller may be deleted during any co_await below, so after each wait they
    // are reached through these pointers and not through members.
    QPointer self(this);
    QPointer<StatusController> status(&m_status);
    // The flag and tag must be set before apply(), which reads them to withhold callbacks and to
    // show the running state. Doing both before the first wait closes the gap in which a second
    // press could come in.
    m_busy = true;
    m_what = what;
    apply();
    // The toast goes to the window taken now, so it shows even when the page is left meanwhile.
    QPointer<QWidget> host(window());
    // C++ does not allow co_await inside a catch handler, yet the refresh must still be awaited
    // after a failure. The exception is therefore parked here and thrown again at the end.
    std::exception_ptr other;
    try {
        // The action is a by-value parameter, so the function and its captures stay alive in this
        // coroutine's frame while its task runs, even after the view's callback has been replaced.
        co_await action();
        if (host)
            showToast(host, done, ToastKind::success);
    } catch (const EngineException& e) {
        if (host)
            showToast(host, e.message(), ToastKind::error);
    } catch (...) {
        other = std::current_exception();
    }
    // The controls come back before the refresh, so for a moment they show the status from before
    // the action. The refresh then brings in what the action changed.
    if (self) {
        m_busy = false;
        m_what.reset();
        apply();
    }
    if (status)
        co_await status->refresh();
    // The page is checked again because the refresh was another wait in which it may have been
    // deleted.
    if (self)
        emit actionEnded();
    if (other)
        std::rethrow_exception(other);
}

// Runs the action without anyone waiting for it: spawn() takes over the task, so callers return as
// soon as the first wait is reached.
void DashboardPage::start(std::function<QCoro::Task<>()> action, QString done, std::optional<QString> what) {
    spawn(run(std::move(action), std::move(done), std::move(what)), QStringLiteral("dashboard"));
}

// The status is captured by value, since the reference may point into the very callback that
// apply() replaces once the action starts. The tag "fix" is what apply() compares with to set the
// hero's fixing state.
void DashboardPage::fixAll(const EngineStatus& status) {
    EngineClient* client = &engine();
    start([client, status] { return fixSteps(client, status); }, QStringLiteral("All protection is on."),
          QStringLiteral("fix"));
}

void DashboardPage::restoreFiles() {
    EngineClient* client = &engine();
    start([client] { return restoreSteps(client); },
          QStringLiteral("Your files are back. Damaged copies were kept as .encrypted files."));
}

void DashboardPage::endRemote(const EngineStatus& status) {
    EngineClient* client = &engine();
    // The copy is made before start() for the same reason as in fixAll(): the reference may not
    // survive the first apply(). The tools handled are thus those known when the button was fed,
    // not those found at the moment of the press.
    const QList<RemoteTool> tools = status.remoteTools;
    start([client, tools] { return endRemoteSteps(client, tools); },
          QStringLiteral("Remote session ended. Nobody can control this PC now."));
}

// No minutes means a pause without an end, and the toast is worded from the same value that goes
// to the engine.
void DashboardPage::pause(std::optional<int> minutes) {
    EngineClient* client = &engine();
    start([client, minutes] { return discard(client->pause(minutes)); }, pauseMessage(minutes));
}

void DashboardPage::resume() {
    EngineClient* client = &engine();
    start([client] { return discard(client->resume()); }, QStringLiteral("Protection is back on."));
}

// The tag "update" makes tiles() show the database tile with a turning icon while this runs.
void DashboardPage::updateDatabase() {
    EngineClient* client = &engine();
    start([client] { return discardObject(client->update()); }, QStringLiteral("Virus database updated."),
          QStringLiteral("update"));
}

// Switches run without a tag: the page is busy, but neither the hero's fixing state nor the
// database tile's spinner comes on.
void DashboardPage::setSwitch(std::function<QCoro::Task<>()> action, QString done) {
    start(std::move(action), std::move(done));
}

// --- Tiles ---

QList<TileData> DashboardPage::tiles(const EngineStatus& s) {
    // The order of this list is fixed and its length does not depend on the status, because
    // applyRest() matches new data to existing tiles by position. A tile that has nothing to offer
    // must still be in the list.
    EngineClient* client = &engine();
    const bool idle = !m_busy;
    QPointer self(this);
    // Gives the callback when idle and an empty function of the same type when busy. FeatureTile
    // disables a button whose function is empty, so the label stays readable while the press is
    // blocked.
    const auto when = [idle](auto callback) { return idle ? callback : decltype(callback)(); };
    QList<TileData> list;

    TileData realtime;
    realtime.icon = QStringLiteral("shield_moon");
    realtime.title = QStringLiteral("Real-time protection");
    realtime.subtitle = s.realtimeRunning
                            ? QStringLiteral("Checking new files in ") +
                                  QString::number(s.realtimePaths.size()) + QStringLiteral(" folders")
                            : QStringLiteral("New files are not checked");
    realtime.value = s.realtimeRunning;
    // The inner lambda is no coroutine itself; it passes its captures on as arguments, so the
    // coroutine it starts does not depend on the lambda staying alive. The page is checked first,
    // as the tile's callback holds no ownership of it.
    realtime.onChanged = when(std::function<void(bool)>([self, client](bool v) {
        if (self)
            self->setSwitch([client, v] { return discard(client->setRealtime(v)); },
                            v ? QStringLiteral("Real-time protection on.")
                              : QStringLiteral("Real-time protection off."));
    }));
    list << realtime;

    TileData shieldTile;
    shieldTile.icon = QStringLiteral("lock_person");
    shieldTile.title = QStringLiteral("Ransomware shield");
    if (s.shieldRunning) {
        shieldTile.subtitle = QStringLiteral("Guarding ") + QString::number(s.shieldFolders.size()) +
                              QStringLiteral(" folders");
        // Alerts are added to the count, as in "Guarding 4 folders - 2 alerts"; with the shield
        // off they are not mentioned here.
        if (!s.shieldAlerts.isEmpty())
            shieldTile.subtitle +=
                QStringLiteral(" - ") + QString::number(s.shieldAlerts.size()) + QStringLiteral(" alerts");
    } else {
        shieldTile.subtitle = QStringLiteral("Documents and photos are not guarded");
    }
    shieldTile.value = s.shieldRunning;
    shieldTile.onChanged = when(std::function<void(bool)>([self, client](bool v) {
        if (self)
            self->setSwitch([client, v] { return discard(client->setShield(v)); },
                            v ? QStringLiteral("Ransomware shield on.")
                              : QStringLiteral("Ransomware shield off."));
    }));
    list << shieldTile;

    TileData rollback;
    rollback.icon = QStringLiteral("restore_page");
    rollback.title = QStringLiteral("Ransomware rollback");
    rollback.subtitle =
        s.rollbackRunning
            ? fmt(s.rollbackFiles) + QStringLiteral(" files kept safe (") + sizeText(s.rollbackBytes) + u')'
            : QStringLiteral("Turn on the ransomware shield to keep safe copies");
    // This tile has no value, so it shows no switch; the warning flag alone colours its icon.
    rollback.warn = !s.rollbackRunning;
    // The button exists only after an attack. Without a label the tile hides its button
    // altogether.
    if (s.lastAttack) {
        rollback.actionLabel = QStringLiteral("Restore files");
        rollback.actionIcon = QStringLiteral("restore");
        rollback.onAction = when(std::function<void()>([self] {
            if (self)
                self->restoreFiles();
        }));
    }
    list << rollback;

    TileData usb;
    usb.icon = QStringLiteral("usb");
    usb.title = QStringLiteral("USB auto-scan");
    usb.subtitle =
        s.usbAutoscan ? QStringLiteral("Drives are scanned when plugged in") : QStringLiteral("Off");
    usb.value = s.usbAutoscan;
    usb.onChanged = when(std::function<void(bool)>([self, client](bool v) {
        if (self)
            self->setSwitch(
                [client, v] {
                    return discardObject(client->saveSettings(oneSetting(QStringLiteral("usb_autoscan"), v)));
                },
                v ? QStringLiteral("USB auto-scan on.") : QStringLiteral("USB auto-scan off."));
    }));
    list << usb;

    TileData database;
    database.icon = QStringLiteral("storage");
    database.title = QStringLiteral("Virus database");
    database.subtitle =
        fmt(s.yaraRules) + QStringLiteral(" rules, ") + fmt(s.signatures) + QStringLiteral(" signatures");
    database.warn = ProtectionState::databaseStale(s);
    // A tag that is not set compares unequal to any text, so no separate check is needed. In this
    // branch onAction stays empty, which disables the button while its icon turns.
    if (m_what == QLatin1String("update")) {
        database.actionLabel = QStringLiteral("Updating…");
        database.actionIcon = QStringLiteral("sync");
        database.actionSpinning = true;
    } else {
        database.actionLabel = QStringLiteral("Update now");
        database.actionIcon = QStringLiteral("sync");
        database.onAction = when(std::function<void()>([self] {
            if (self)
                self->updateDatabase();
        }));
    }
    list << database;

    TileData schedule;
    schedule.icon = QStringLiteral("event_repeat");
    schedule.title = QStringLiteral("Scheduled scan");
    schedule.subtitle =
        s.nextScan ? QStringLiteral("Next quick scan ") + shortTime(*s.nextScan) : QStringLiteral("Off");
    schedule.actionLabel = QStringLiteral("Full scan");
    schedule.actionIcon = QStringLiteral("travel_explore");
    // Starting a scan does not go through run(), so this button is not held back by the busy flag.
    // The function is copied and checked when pressed, since the page may have been given an empty
    // one.
    schedule.onAction = [onScan = m_onScan] {
        if (onScan)
            onScan(QStringLiteral("full"));
    };
    list << schedule;

    TileData quarantine;
    quarantine.icon = QStringLiteral("inventory_2");
    quarantine.title = QStringLiteral("Quarantine");
    quarantine.subtitle = s.quarantineCount != 0
                              ? QString::number(s.quarantineCount) + QStringLiteral(" threats isolated")
                              : QStringLiteral("No threats isolated");
    list << quarantine;

    TileData web;
    web.icon = QStringLiteral("public");
    web.title = QStringLiteral("Web protection");
    // Web protection has three states: on with an active extension, on without one, and off. The
    // middle one also sets the warning flag, so the tile keeps its warning colour although its
    // switch is on.
    const bool extension = s.web.extensionActive();
    if (s.web.enabled && extension)
        web.subtitle = QString::number(s.web.blockedToday) + QStringLiteral(" dangerous sites blocked today");
    else if (s.web.enabled)
        web.subtitle = QStringLiteral("Add the browser extension to finish setup");
    else
        web.subtitle = QStringLiteral("Phishing and malware sites are not blocked");
    web.value = s.web.enabled;
    web.onChanged = when(std::function<void(bool)>([self, client](bool v) {
        if (self)
            self->setSwitch(
                [client, v] {
                    return discardObject(
                        client->saveSettings(oneSetting(QStringLiteral("web_protection"), v)));
                },
                v ? QStringLiteral("Web protection on.") : QStringLiteral("Web protection off."));
    }));
    web.warn = s.web.enabled && !extension;
    web.actionLabel = QStringLiteral("Internet Security");
    web.onAction = m_onOpenInternet;
    list << web;

    TileData wifi;
    wifi.icon = QStringLiteral("wifi_password");
    wifi.title = QStringLiteral("Wi-Fi & firewall");
    wifi.subtitle = QStringLiteral("Check your network, firewall and which apps are online");
    wifi.actionLabel = QStringLiteral("Check");
    wifi.onAction = m_onOpenInternet;
    list << wifi;

    TileData password;
    password.icon = QStringLiteral("password");
    password.title = QStringLiteral("Password breach check");
    password.subtitle = QStringLiteral("Find out if your passwords were leaked");
    password.actionLabel = QStringLiteral("Check");
    password.onAction = m_onOpenInternet;
    list << password;

    // Makes a callback for one page index. It copies the navigation function, so the result does
    // not refer back to this page.
    const auto navigate = [onNavigate = m_onNavigate](int index) {
        return std::function<void()>([onNavigate, index] {
            if (onNavigate)
                onNavigate(index);
        });
    };

    TileData privacy;
    privacy.icon = QStringLiteral("privacy_tip");
    privacy.title = QStringLiteral("Privacy guard");
    privacy.subtitle =
        s.remoteSession()
            ? QStringLiteral("Someone is controlling this PC remotely")
            : QStringLiteral("Remote-access alarm, camera and microphone watch, extension check");
    privacy.warn = s.remoteSession();
    privacy.actionLabel = QStringLiteral("Open");
    privacy.onAction = navigate(3);
    list << privacy;

    TileData home;
    home.icon = QStringLiteral("home");
    home.title = QStringLiteral("Smart Home");
    // An open question about the network comes before any counts. After that, 8 devices with 0
    // issues read as none at risk, 8 with 2 issues as "8 devices, 2 with a risky service open",
    // and 0 devices fall through to the invitation.
    if (s.homeAsk)
        home.subtitle =
            QStringLiteral("Is ") + *s.homeAsk + QStringLiteral(" your network? Say so to see its devices");
    else if (s.homeDevices != 0 && s.homeIssues < 1)
        home.subtitle =
            QString::number(s.homeDevices) + QStringLiteral(" devices on your network, none at risk");
    else if (s.homeDevices != 0)
        home.subtitle = QString::number(s.homeDevices) + QStringLiteral(" devices, ") +
                        QString::number(s.homeIssues) + QStringLiteral(" with a risky service open");
    else
        home.subtitle = QStringLiteral("See the devices on your home Wi-Fi");
    home.warn = s.homeIssues > 0;
    home.actionLabel = QStringLiteral("Open");
    home.onAction = navigate(4);
    list << home;

    return list;
}

// --- Feeding the views ---

void DashboardPage::apply() {
    ++m_applied;
    // Both names refer to the controller's own status and are meant for this call alone. Anything
    // a callback needs later must be copied out, as the snapshot below is.
    const std::optional<EngineStatus>& current = m_status.status();
    const EngineStatus* status = current ? &*current : nullptr;
    QPointer self(this);

    // Starting an action feeds the views anew and so replaces the callback that is running: each
    // callback hands its captures to the action before anything else happens.
    HeroInputs in;
    in.status = current;
    in.state = m_status.state();
    // While booting, the progress sentence takes the place of the controller's error, and no start
    // action is offered further down.
    if (m_status.booting())
        in.message = QStringLiteral("Starting protection...");
    else
        in.message = m_status.error();
    in.busy = m_busy;
    in.fixing = m_what == QLatin1String("fix");
    const bool idle = !m_busy;
    if (status) {
        in.onScan = [onScan = m_onScan] {
            if (onScan)
                onScan(QStringLiteral("quick"));
        };
        in.onFullScan = [onScan = m_onScan] {
            if (onScan)
                onScan(QStringLiteral("full"));
        };
        const EngineStatus snapshot = *status;
        // A pause is a chosen state and is not offered for fixing. While the fix itself runs, the
        // action stays set although the page is busy, so the hero keeps it together with the
        // fixing state.
        if (!status->paused && somethingOff(*status) && (idle || m_what == QLatin1String("fix"))) {
            in.onFix = [self, snapshot] {
                if (self)
                    self->fixAll(snapshot);
            };
        }
        if (idle) {
            in.onPause = [self](std::optional<int> minutes) {
                if (self)
                    self->pause(minutes);
            };
            in.onEndRemote = [self, snapshot] {
                if (self)
                    self->endRemote(snapshot);
            };
            // With alerts present, the hero gets no restore action; applyAlerts() shows the alert
            // card in that case.
            if (status->lastAttack && status->shieldAlerts.isEmpty()) {
                in.onRestore = [self] {
                    if (self)
                        self->restoreFiles();
                };
            }
        }
    }
    // Starting needs no status, since it is what brings one in. It holds the controller and not
    // the page, so it also works on when the page has gone.
    if (!m_status.booting()) {
        in.onStart = [controller = QPointer<StatusController>(&m_status)] {
            if (controller)
                spawn(controller->boot(), QStringLiteral("status"));
        };
    }
    if (idle) {
        in.onResume = [self] {
            if (self)
                self->resume();
        };
    }
    m_hero->setInputs(std::move(in));

    // These three get a null pointer when there is no status, and each takes its content down or
    // hides it in that case.
    applyBanner(status);
    applyAlerts(status);
    applyRest(status);
}

void DashboardPage::applyBanner(const EngineStatus* status) {
    const bool wanted = status && status->threatsOpen > 0;
    if (!wanted) {
        // Its fade goes with it: a fade left behind would show a banner already gone.
        if (m_banner)
            delete m_banner->parentWidget();
        m_bannerBox->hide();
        return;
    }
    if (!m_banner) {
        m_banner = new ThreatsBanner(int(status->threatsOpen), [onNavigate = m_onNavigate] {
            if (onNavigate)
                onNavigate(7);
        });
        m_bannerBox->layout()->addWidget(new EntranceFade(m_banner, 0));
    }
    // For a banner that was kept, this is the update; one just made already has this count.
    m_banner->setCount(int(status->threatsOpen));
    m_bannerBox->show();
}

void DashboardPage::applyAlerts(const EngineStatus* status) {
    const bool wanted = status && !status->shieldAlerts.isEmpty();
    if (!wanted) {
        // The card lives only while alerts exist; its fade goes with it.
        if (m_alert)
            delete m_alert->parentWidget();
        m_alertBox->hide();
        return;
    }
    if (!m_alert) {
        EngineClient* client = &engine();
        // The alerts are copied for the new card, which must not depend on the status of this one
        // call.
        const QList<QJsonObject> alerts = status->shieldAlerts;
        const auto onScan = [onScan = m_onScan] {
            if (onScan)
                onScan(QStringLiteral("quick"));
        };
        const auto onRefresh = [controller = QPointer<StatusController>(&m_status)] {
            return refreshIf(controller);
        };
        QWidget* made = buildOrNotice([&] { return new ShieldAlertCard(client, alerts, onScan, onRefresh); });
        m_alert = qobject_cast<ShieldAlertCard*>(made);
        m_alertBox->layout()->addWidget(new EntranceFade(made, 0));
    } else {
        // A card already on screen is fed in place, so it does not fade in anew each time the
        // status changes.
        m_alert->setAlerts(status->shieldAlerts);
    }
    m_alertBox->show();
}

void DashboardPage::applyRest(const EngineStatus* status) {
    if (!status) {
        // These members point into m_rest and die with it. As raw pointers they are not cleared by
        // Qt and must be reset by hand; m_rest itself is a QPointer and becomes null.
        delete m_rest;
        m_facts = nullptr;
        m_guards = nullptr;
        m_weekly = nullptr;
        m_advisor = nullptr;
        m_grid = nullptr;
        m_restBox->hide();
        return;
    }
    if (!m_rest) {
        EngineClient* client = &engine();
        auto* rest = new QWidget;
        auto* layout = new QVBoxLayout(rest);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addSpacing(18);
        // From here to the end of the block the lower part is built once. Later calls find m_rest
        // set and rely on m_facts and m_grid being valid.
        m_facts = new FactsStrip(*status);
        layout->addWidget(new EntranceFade(m_facts, 80));
        layout->addSpacing(18);
        // Whatever buildOrNotice() returns goes into the layout, while the member keeps it only if
        // it really is the card. guardsCard(), weeklyCard() and advisorCard() can therefore be
        // null with a status present.
        QWidget* guards = buildOrNotice([client] { return new GuardsCard(client); });
        m_guards = qobject_cast<GuardsCard*>(guards);
        layout->addWidget(new EntranceFade(guards, 100));
        layout->addSpacing(18);
        const auto onNavigate = m_onNavigate;
        QWidget* weekly =
            buildOrNotice([client, onNavigate] { return new WeeklyReportCard(client, onNavigate); });
        m_weekly = qobject_cast<WeeklyReportCard*>(weekly);
        layout->addWidget(new EntranceFade(weekly, 120));
        layout->addSpacing(18);
        QWidget* advisor = buildOrNotice([client] { return new AdvisorCard(client); });
        m_advisor = qobject_cast<AdvisorCard*>(advisor);
        layout->addWidget(new EntranceFade(advisor, 160));
        layout->addSpacing(26);

        QFont titleFont = AppTheme::instance().current().font();
        setPixelSizeF(titleFont, 16);
        titleFont.setWeight(QFont::DemiBold);
        auto* heading = new QLabel(QStringLiteral("Protection features"));
        heading->setFont(titleFont);
        heading->setContentsMargins(4, 0, 0, 0);
        const auto recolour = [heading] {
            QPalette p = heading->palette();
            p.setColor(QPalette::WindowText, AppTheme::instance().foreground());
            heading->setPalette(p);
        };
        recolour();
        // The heading is the connection's context object, so the connection ends when the heading
        // is deleted with the rest, and the captured pointer is not used after that.
        connect(&AppTheme::instance(), &AppTheme::changed, heading, recolour);
        layout->addWidget(heading);
        layout->addSpacing(12);

        QList<FeatureTile*> tiles;
        // The local list hides the method of the same name, which is why this-> is needed. The
        // returned list lives until the loop ends, so its elements can be moved out.
        for (TileData& data : this->tiles(*status))
            tiles << new FeatureTile(std::move(data));
        m_grid = new TileGrid(tiles);
        layout->addWidget(m_grid);

        m_rest = rest;
        m_restBox->layout()->addWidget(rest);
        // Showing the box once is enough: it is hidden again only in the branch that also deletes
        // m_rest.
        m_restBox->show();
        return;
    }
    // The widgets stay and get new contents, which keeps the scroll position, the focus and
    // running colour changes.
    m_facts->setStatus(*status);
    const QList<TileData> data = tiles(*status);
    const QList<FeatureTile*>& shown = m_grid->tiles();
    // Data and tiles are matched by index; the double bound guards against lists of different
    // length.
    for (int i = 0; i < shown.size() && i < data.size(); ++i)
        shown[i]->setData(data[i]);
}

} // namespace talvix
