/*
 * Reads the Wi-Fi, the known networks, the devices and the settings from the engine and shows them
 * in the picker, the monitor card and the analyser. Actions that need the engine run as
 * coroutines: they change the members and then call refresh(), which hands the state to the
 * widgets. m_selectedId is the network the page is about and m_currentId the one in use; they may
 * differ, and a scan covers only the latter. Work that should go on or still report after the page
 * is gone holds QPointers and tests them after awaiting; other awaits are wrapped in alive().
 */
#include "features/smarthome/smart_home_page.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/status_controller.h"
#include "core/now.h"
#include "core/platform/shell_links.h"
#include "features/smarthome/home_monitor_card.h"
#include "features/smarthome/network_picker.h"
#include "features/smarthome/smarthome_texts.h"
#include "features/smarthome/wifi_analyzer.h"
#include "kit/engine_poll.h"
#include "kit/modal_overlay.h"
#include "kit/permissions_panel.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"
#include "kit/spinner.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace talvix {

using namespace smarthome;

namespace {

const QString kPlace = QStringLiteral("smart-home page");
const QString kHomeMonitor = QStringLiteral("home_monitor");
const QString kForgetText =
    QStringLiteral("Talvix will stop looking for devices on this network and forget the "
                   "ones it has seen. You can turn it back on any time.");
// Zero means the page's built-in delay, here and for g_repollMs.
int g_retryMs = 0;

QString monitorMessage(bool on) {
    if (on)
        return QStringLiteral("Home network monitor on. You will hear about new devices.");
    return QStringLiteral("Home network monitor off.");
}
int g_repollMs = 0;

} // namespace

SmartHomePage::SmartHomePage(StatusController& status, QWidget* parent)
    : QWidget(parent), m_client(&status.client()) {
    setObjectName(QStringLiteral("smartHomePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* stackHolder = new QWidget;
    m_stack = new QStackedLayout(stackHolder);
    outer->addWidget(stackHolder);

    // Loading: a centred spinner, and the failure sentence under it while the first load retries.
    auto* loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new Spinner(32, 3), 0, Qt::AlignHCenter);
    loadingColumn->addSpacing(14);
    m_loadingText = themedLabel(QString(), 13.5, QFont::Normal, &ShieldColors::muted, true);
    m_loadingText->setObjectName(QStringLiteral("loadingText"));
    m_loadingText->setAlignment(Qt::AlignHCenter);
    m_loadingText->setMaximumWidth(520);
    // Centred by the row, not by an aligned layout item: that one would lose the label's height for
    // its width and cut the sentence to one line.
    auto* textRow = new QHBoxLayout;
    textRow->addStretch(1);
    textRow->addWidget(m_loadingText, 3);
    textRow->addStretch(1);
    loadingColumn->addLayout(textRow);
    // With one part of the free height above and two below, the spinner stands above the middle.
    loadingColumn->addStretch(2);
    m_stack->addWidget(loading);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);
    column->addWidget(themedLabel(
        QStringLiteral("The security of your smart devices starts with the security of your home Wi-Fi."), 14,
        QFont::Normal, &ShieldColors::muted, true));
    column->addSpacing(18);
    QLabel* heading = brandTitle(QStringLiteral("Your network"), 18, 650);
    column->addWidget(heading);
    column->addSpacing(10);
    // Its callback loads everything again, and that load also decides anew whether the panel is
    // shown.
    m_locationPanel = new PermissionsPanel(m_client, QSet<QString>{QStringLiteral("location")}, true,
                                           [this] { startLoad(); });
    column->addWidget(m_locationPanel);
    m_picker = new NetworkPicker;
    connect(m_picker, &NetworkPicker::networkPicked, this,
            [this](const QString& id) { spawn(select(id), kPlace); });
    connect(m_picker, &NetworkPicker::forgetPicked, this, [this] {
        // The same condition enables the "More" button in refresh(); it is tested again because
        // the selection may have changed since the menu opened.
        if (selectedNet() && selectedNet()->home)
            spawn(forget(), kPlace);
    });
    column->addWidget(m_picker);
    column->addSpacing(16);
    MonitorActions actions;
    actions.scan = [this] { spawn(scan(), kPlace); };
    actions.approve = [this] { spawn(approve(), kPlace); };
    actions.setMonitor = [this](bool on) { spawn(setMonitor(on), kPlace); };
    actions.fold = [this](const QString& key) { toggleIssue(key); };
    // Nothing of the page is captured, and a link that adminLinkAllowed() turns down is silently
    // ignored.
    actions.openLink = [](const QString& link) {
        if (adminLinkAllowed(link))
            spawn(openLink(link), kPlace);
    };
    m_monitor = new HomeMonitorCard(std::move(actions));
    column->addWidget(m_monitor);
    column->addSpacing(16);
    m_analyzer = new WifiAnalyzer(m_client, [this] { spawn(rescanWifi(), kPlace); });
    column->addWidget(m_analyzer);
    column->addStretch(1);
    setSeeThroughContent(m_scroll, content);
    m_stack->addWidget(m_scroll);
    m_stack->setCurrentIndex(0);

    // The timer fires once. Each load that finds the engine still scanning starts it again, so the
    // polling ends by itself with the scan.
    m_repoll = new EnginePoll(
        g_repollMs > 0 ? g_repollMs : kRepollMs, [this] { startLoad(); }, this);
    m_repoll->setSingleShot(true);
    m_retry = new ReadAgain(
        *m_client,
        [this] {
            // Once a load has succeeded there is nothing left to retry.
            if (!m_wifi)
                startLoad();
        },
        this, g_retryMs > 0 ? g_retryMs : kRetryMs);
    // Both calls have to come last: refresh() touches the widgets made above, and load() uses
    // m_repoll and m_retry.
    refresh();
    startLoad();
}

SmartHomePage::~SmartHomePage() = default;

EnginePoll* SmartHomePage::retryTimer() const {
    return &m_retry->retryPoll();
}

// The constructor reads these values, so they affect only pages created afterwards.
void SmartHomePage::setDelaysForTests(int retryMs, int repollMs) {
    g_retryMs = retryMs;
    g_repollMs = repollMs;
}

void SmartHomePage::startLoad() {
    spawn(load(), kPlace);
}

QString SmartHomePage::loadingText() const {
    return m_loadingText->text();
}

// Null when nothing is chosen or the list lacks the id. The pointer leads into m_networks, which a
// load replaces, so it must not be kept across an await.
const KnownNetwork* SmartHomePage::selectedNet() const {
    if (!m_selectedId)
        return nullptr;
    for (const KnownNetwork& n : m_networks)
        if (n.id == *m_selectedId)
            return &n;
    return nullptr;
}

QString SmartHomePage::nameOf(const QString& id) const {
    for (const KnownNetwork& n : m_networks)
        if (n.id == id)
            return n.shownName();
    return id;
}

// Two empty optionals compare equal, so without the first test a PC with no network and no choice
// would count as being on the selected one.
bool SmartHomePage::onSelected() const {
    return m_selectedId && m_selectedId == m_currentId;
}

QCoro::Task<> SmartHomePage::load() {
    // The number orders overlapping loads. If load 2 is applied first, m_newestApplied is 2 and
    // load 1 is dropped when it arrives; if load 1 comes first, both are applied in turn.
    const int seq = ++m_loadsStarted;
    // All three requests are made before the first await, so they run side by side instead of one
    // after another.
    auto wifiTask = alive(this, m_client->homeWifi());
    auto networksTask = alive(this, m_client->homeNetworks());
    auto settingsTask = alive(this, m_client->settings());
    std::optional<QString> failure;
    QJsonObject wifiJson;
    QJsonObject networksJson;
    QJsonObject settingsJson;
    try {
        wifiJson = co_await std::move(wifiTask);
    } catch (const EngineException& e) {
        failure = e.message();
    }
    // Each answer has its own try block, so one failure does not leave the other tasks unawaited.
    // value_or() keeps the first failure's message.
    try {
        networksJson = co_await std::move(networksTask);
    } catch (const EngineException& e) {
        failure = failure.value_or(e.message());
    }
    try {
        settingsJson = co_await std::move(settingsTask);
    } catch (const EngineException& e) {
        failure = failure.value_or(e.message());
    }
    const NetworksAnswer networks = NetworksAnswer::fromJson(networksJson);
    const std::optional<QString> chosenBefore = m_selectedId;
    // (No conditional expressions in these coroutines: the compiler mishandles their temporaries.)
    std::optional<QString> selected = m_selectedId;
    // While nothing is chosen the page takes the network in use. A stored choice stays, even when
    // the PC moves to another network.
    if (!selected)
        selected = networks.current;
    // An empty query asks for the network in use; an id is sent only for a different one.
    std::optional<QString> query;
    if (selected != networks.current)
        query = selected;
    QJsonObject devicesJson;
    if (!failure) {
        try {
            devicesJson = co_await alive(this, m_client->homeDevices(query));
        } catch (const EngineException& e) {
            failure = e.message();
        }
    }
    // Overlapping loads: an answer or failure older than one already applied is dropped.
    if (seq < m_newestApplied)
        co_return;
    m_newestApplied = seq;
    if (failure) {
        // Nothing but the error is stored, so the lists of the last good load remain.
        m_error = failure;
        refresh();
        // Only the first load is retried; a later failure keeps what is shown.
        if (!m_wifi)
            m_retry->failed();
        co_return;
    }
    const DevicesAnswer devices = DevicesAnswer::fromJson(devicesJson);
    m_wifi = WifiAnswer::fromJson(wifiJson);
    m_networks = networks.networks;
    m_showLocationPanel = networks.locationPanel;
    m_currentId = networks.current;
    // A network picked while the load ran stays picked; its own answer brings its devices.
    if (m_selectedId == chosenBefore) {
        m_selectedId = selected;
        m_devices = devices;
    }
    m_homeMonitor = homeMonitorOn(settingsJson);
    m_error.reset();
    m_retry->succeeded();
    // This is a scan the engine reports, apart from those the page counts in m_scans.
    if (devices.scanning)
        m_repoll->start();
    refresh();
    emit loaded();
}

// The id is taken by value because the coroutine goes on after the caller's string may be gone.
QCoro::Task<> SmartHomePage::select(QString id) {
    m_selectedId = id;
    // The old devices go at once, or they would stand under the new network's name until the
    // answer comes.
    m_devices.reset();
    refresh();
    try {
        std::optional<QString> query;
        if (id != m_currentId)
            query = id;
        const QJsonObject answer = co_await alive(this, m_client->homeDevices(query));
        // Another network may have been picked during the wait; a late answer for the earlier one
        // must not replace its devices.
        if (m_selectedId == id) {
            m_devices = DevicesAnswer::fromJson(answer);
            refresh();
        }
    } catch (const EngineException& e) {
        showToast(window(), e.message(), ToastKind::error);
    }
    emit actionEnded();
}

// The engine call is not wrapped in alive(), so the result is still announced in the window when
// the page has been closed meanwhile.
QCoro::Task<> SmartHomePage::scan() {
    QPointer self(this);
    QPointer<QWidget> context(window());
    // The PC may change networks during the scan. Remembering where it began keeps the answer from
    // being shown as another network's devices.
    const std::optional<QString> scannedOn = m_currentId;
    // A count, not a flag, because scans can overlap: with two running, the end of the first
    // leaves 1 and the card still shows scanning.
    ++m_scans;
    refresh();
    try {
        const DevicesAnswer answer = DevicesAnswer::fromJson(co_await m_client->homeScan());
        // The scan covers the network in use: its answer is shown only while that one is chosen.
        if (self && onSelected() && m_currentId == scannedOn)
            m_devices = answer;
        if (context)
            showToast(context, foundMessage(answer));
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (self) {
        --m_scans;
        refresh();
        emit actionEnded();
    }
}

QCoro::Task<> SmartHomePage::approve() {
    QPointer self(this);
    QPointer<QWidget> context(window());
    // A second press while the approval is on its way is the same intent.
    if (!m_selectedId || m_approving)
        co_return;
    // Id, name and use are taken before the await, since the selection may change or the page may
    // go while the engine works.
    const QString id = *m_selectedId;
    QString name = nameOf(id);
    const bool inUse = id == m_currentId;
    // Stays set through the reload as well, and each path on which the page lives clears it, or
    // the button would do nothing from then on.
    m_approving = true;
    try {
        co_await m_client->approveHomeNetwork(id);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
        if (self) {
            m_approving = false;
            emit actionEnded();
        }
        co_return;
    }
    if (!self) {
        // For the network in use the sentence about the next connection would be wrong, so nothing
        // is said.
        if (context && !inUse)
            showToast(context, QStringLiteral("Talvix will check its devices next time you connect to it."),
                      ToastKind::success, name + QStringLiteral(" is marked as your network"));
        co_return;
    }
    // The reload comes before the scan, so the network already counts as the user's when the
    // scan's devices are shown.
    co_await alive(this, load());
    m_approving = false;
    if (onSelected()) {
        // scan() shows its own toast and emits actionEnded(), so this path must not emit it a
        // second time.
        co_await scan();
        co_return;
    }
    // The reload may have brought a different name.
    name = nameOf(id);
    if (context)
        showToast(context, QStringLiteral("Talvix will check its devices next time you connect to it."),
                  ToastKind::success, name + QStringLiteral(" is marked as your network"));
    emit actionEnded();
}

QCoro::Task<> SmartHomePage::forget() {
    QPointer self(this);
    QPointer<QWidget> context(window());
    if (!m_selectedId)
        co_return;
    // The question can stay open for long, so the network it names is fixed here, whatever is
    // selected by the time of the answer.
    const QString id = *m_selectedId;
    const QString name = nameOf(id);
    const QString title = QStringLiteral("Stop watching ") + name + QStringLiteral("?");
    const QString action = QStringLiteral("Stop watching");
    auto asking = confirm(this, title, kForgetText, action, true);
    const bool yes = co_await alive(this, std::move(asking));
    if (!yes) {
        emit actionEnded();
        co_return;
    }
    try {
        // Noted before the await, after which the page and its m_currentId may be gone.
        const bool inUse = id == m_currentId;
        EngineClient* client = m_client; // outlives the page: the scan after forgetting still goes
        co_await client->forgetHomeNetwork(id);
        if (inUse)
            co_await client->homeScan();
        // The reload follows the scan, so it reads what the engine holds after both steps.
        if (self)
            co_await alive(this, load());
        if (context)
            showToast(context, QStringLiteral("Talvix no longer watches ") + name + QStringLiteral("."));
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (self)
        emit actionEnded();
}

QCoro::Task<> SmartHomePage::setMonitor(bool on) {
    QPointer self(this);
    QPointer<QWidget> context(window());
    try {
        QJsonObject change;
        change.insert(kHomeMonitor, on);
        co_await m_client->saveSettings(change);
        // The stored value changes only after the engine has saved it. On a failure refresh()
        // hands the card the old value again.
        if (self)
            m_homeMonitor = on;
        if (context)
            showToast(context, monitorMessage(on));
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (self) {
        refresh();
        emit actionEnded();
    }
}

QCoro::Task<> SmartHomePage::rescanWifi() {
    m_wifiBusy = true;
    refresh();
    try {
        const QJsonObject answer = co_await alive(this, m_client->homeWifi());
        m_wifi = WifiAnswer::fromJson(answer);
    } catch (const EngineException& e) {
        // After a failure the previous Wi-Fi answer stays on show, and the busy state is still
        // cleared below.
        showToast(window(), e.message(), ToastKind::error);
    }
    m_wifiBusy = false;
    refresh();
    emit actionEnded();
}

// The page holds the open keys, so they survive when the card is given a new view.
void SmartHomePage::toggleIssue(const QString& key) {
    if (m_openIssues.contains(key))
        m_openIssues.remove(key);
    else
        m_openIssues.insert(key);
    refresh();
}

void SmartHomePage::refresh() {
    m_loadingText->setText(m_error ? *m_error + QStringLiteral(" Trying again…") : QString());
    m_loadingText->setVisible(m_error.has_value());
    // Without a Wi-Fi answer no load has succeeded yet, so only the loading page is shown. The
    // lines below rely on m_wifi being set.
    if (!m_wifi) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);
    m_locationPanel->setVisible(m_showLocationPanel);
    const KnownNetwork* net = selectedNet();
    // With no network selected `net` is null, and forgetting is switched off.
    m_picker->setData(m_networks, m_selectedId, net && net->home);

    MonitorView view;
    // The view gets its own copy of the network, so it does not depend on m_networks staying as it
    // is.
    view.network = net ? std::optional<KnownNetwork>(*net) : std::nullopt;
    view.onSelected = onSelected();
    view.devices = m_devices;
    view.kind = chooseMonitorCard(net, view.onSelected, m_devices);
    view.homeMonitor = m_homeMonitor;
    view.scanning = m_scans > 0;
    view.wifiSafe = m_wifi->connected && m_wifi->safe;
    view.openIssues = m_openIssues;
    view.now = now();
    m_monitor->show(view);

    m_analyzer->setWifi(*m_wifi);
    m_analyzer->setBusy(m_wifiBusy);
}

} // namespace talvix
