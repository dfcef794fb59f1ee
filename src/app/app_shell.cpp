/*
 * Builds the main window's widgets and keeps them in step with the controllers. Sidebar clicks,
 * page hooks and scan starts all end in showPage, which stores the index, has rebuildPage put a
 * newly made page into the switcher and then calls refreshFrame. Change signals from the status,
 * scan, account, theme and activity objects lead to refreshFrame too, which rereads them and hands
 * the result to the header, sidebar, patrol and backdrop. The cleanup focus is read while a page
 * is being made, so it has to be set or cleared before showPage runs.
 */
#include "app/app_shell.h"

#include "app/page_switcher.h"
#include "app/sidebar.h"
#include "app/stand_in_page.h"
#include "app/talvix_app.h"
#include "core/activity.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "core/engine/status_controller.h"
#include "core/theme/theme_controller.h"
#include "features/account/account_page.h"
#include "features/account/account_service.h"
#include "features/cleanup/cleanup_page.h"
#include "features/dashboard/dashboard_page.h"
#include "features/help/help_dialogs.h"
#include "features/internet/internet_security_page.h"
#include "features/performance/performance_page.h"
#include "features/privacy/privacy_page.h"
#include "features/quarantine/quarantine_page.h"
#include "features/recovery/recovery_page.h"
#include "features/scan/scan_page.h"
#include "features/settings/settings_page.h"
#include "features/smarthome/smart_home_page.h"
#include "features/threats/threats_page.h"
#include "kit/app_theme.h"
#include "kit/command_header.h"
#include "kit/could_not_show.h"
#include "kit/free_memory.h"
#include "kit/pattern_background.h"
#include "kit/scenes/mongoose_patrol.h"

#include <QResizeEvent>
#include <QTimer>

namespace talvix {
namespace {

// One factory serves every shell in the process. It is empty until a test sets it, and createPage
// takes an empty one as a sign to build the real pages.
AppShell::PageFactory& testFactory() {
    static AppShell::PageFactory factory;
    return factory;
}

bool listed(int index) {
    return index >= 0 && index < destinations().size();
}

} // namespace

AppShell::AppShell(ThemeController& theme, AccountService& account, std::unique_ptr<EngineClient> client,
                   QWidget* parent)
    : QWidget(parent), m_theme(theme), m_account(account),
      m_client(client ? std::move(client) : std::make_unique<EngineClient>()), m_page(startPage()) {
    m_status = new StatusController(*m_client, this);
    m_scan = new ScanController(*m_client, this);
    // The hooks are filled before rebuildPage below, because createPage hands them to the first
    // page. The indices in them are positions in destinations().
    m_hooks.onScan = [this](QString kind) { startScan(std::move(kind)); };
    m_hooks.onOpenInternet = [this] { showPage(2); };
    m_hooks.onNavigate = [this](int index) { showPage(index); };
    m_hooks.openCleanup = [this](QString section) { openCleanup(std::move(section)); };

    m_backdrop = new PatternBackground(shield().brand, this);
    // In a window sized already, the backdrop's picture is made on another core while the rest
    // is built.
    if (parent) {
        m_backdrop->setGeometry(parent->contentsRect());
        m_backdrop->composeAhead();
    }
    m_header = new CommandHeader(Sidebar::kPanelWidth, titleFor(m_page), hintFor(m_page), m_status->state(),
                                 std::nullopt, false, &m_theme, this);
    m_header->setActions(
        [this] { spawn(showHelp(this), QStringLiteral("help")); },
        [this] { spawn(showAbout(this, m_header->engineVersion()), QStringLiteral("about")); });
    m_sidebar = new Sidebar([this](int index) { select(index); }, this);
    m_switcher = new PageSwitcher(this);
    m_settled = new QTimer(this);
    m_settled->setSingleShot(true);
    m_settled->setInterval(kSettledMs);
    connect(m_settled, &QTimer::timeout, this, [] { returnFreedMemory(); });
    m_patrol = new MongoosePatrol(
        false, [this] { spawn(m_theme.setMascot(false), QStringLiteral("theme")); },
        QStringLiteral("Talvix is working…"), this);

    // The adopt listener comes first, so the frame below sees the scan it takes over.
    connect(m_status, &StatusController::changed, this, &AppShell::adoptRunningScans);
    connect(m_status, &StatusController::changed, this, &AppShell::refreshFrame);
    connect(m_scan, &ScanController::changed, this, &AppShell::refreshFrame);
    connect(&m_account, &AccountService::changed, this, &AppShell::refreshFrame);
    connect(&m_theme, &ThemeController::changed, this, &AppShell::refreshFrame);
    connect(&activity(), &ActivityMonitor::changed, this, &AppShell::refreshFrame);
    connect(&AppTheme::instance(), &AppTheme::changed, this, &AppShell::refreshFrame);

    // The page is made first and the frame filled after it. boot comes last, when the listeners
    // are connected and the widgets they update exist.
    rebuildPage();
    refreshFrame();
    spawn(m_status->boot(), QStringLiteral("status"));
}

AppShell::~AppShell() {
    // Both controllers hold a reference to the engine client. They are child objects, which the
    // QWidget base deletes only after the member m_client is gone, so they are disposed here while
    // the client still exists.
    m_scan->dispose();
    m_status->dispose();
}

// " 7 " gives 7, and empty text or "abc" gives 0. The range is not checked here: -3 or 42 passes
// through, and createPage answers it with the settings page.
int AppShell::parseStartPage(const QByteArray& value) {
    bool ok = false;
    const int page = value.trimmed().toInt(&ok);
    return ok ? page : 0;
}

int AppShell::startPage() {
    return parseStartPage(qgetenv("TALVIX_START_PAGE"));
}

QString AppShell::accountHint() {
    return QStringLiteral("Your Talvix account, sign-in and devices");
}

QString AppShell::titleFor(int index) {
    // The account page's index, 99, lies outside the list, so it is tested before the lookup.
    if (index == kAccountPage)
        return QStringLiteral("Account");
    return listed(index) ? destinations().at(index).label : QString();
}

QString AppShell::hintFor(int index) {
    if (index == kAccountPage)
        return accountHint();
    return listed(index) ? destinations().at(index).hint : QString();
}

void AppShell::setPageFactoryForTests(PageFactory factory) {
    testFactory() = std::move(factory);
}

QWidget* AppShell::pageView() const {
    return m_switcher->page();
}

void AppShell::select(int index) {
    // Cleared before showPage, since a Cleanup page made there takes the focus as it is at that
    // moment.
    m_cleanupFocus.reset();
    showPage(index);
}

void AppShell::showPage(int index) {
    // Asking for the page already shown keeps its widget, with whatever state it holds, and only
    // refreshes the frame.
    if (m_page == index) {
        refreshFrame();
        return;
    }
    m_page = index;
    rebuildPage();
    refreshFrame();
}

void AppShell::startScan(QString kind) {
    // The scan page opens at once; a failed start is the scan controller's to show.
    spawn(m_scan->start(std::move(kind)), QStringLiteral("scan"));
    showPage(1);
}

void AppShell::openCleanup(QString section) {
    // Stored first, because createPage passes it to the Cleanup page that showPage is about to
    // build.
    m_cleanupFocus = std::move(section);
    showPage(5);
}

// Makes a new widget on each call, without a parent; the switcher takes ownership in rebuildPage.
// A test factory comes before everything else, so it also answers for the account and unlisted
// indices.
QWidget* AppShell::createPage(int index) {
    if (testFactory())
        return testFactory()(index, *this);
    if (index == kAccountPage)
        return new AccountPage(m_account);
    if (index == 0)
        return new DashboardPage(status(), hooks().onScan, hooks().onOpenInternet, hooks().onNavigate);
    if (index == 1)
        return new ScanPage(scan());
    if (index == 2)
        return new InternetSecurityPage(status());
    if (index == 3)
        return new PrivacyPage(status());
    if (index == 4)
        return new SmartHomePage(status());
    if (index == 5)
        return new CleanupPage(status(), m_cleanupFocus);
    if (index == 6)
        return new PerformancePage(status(), hooks().openCleanup);
    if (index == 7)
        return new ThreatsPage(status());
    if (index == 8)
        return new QuarantinePage(client());
    if (index == 9)
        return new RecoveryPage(status());
    // An index outside the list, such as -3 or 42 from the start page variable, ends up at
    // Settings. The account index has already been answered above.
    if (!listed(index) || index == kSettingsPage)
        return new SettingsPage(client(), m_theme);
    return new StandInPage(titleFor(index), hintFor(index));
}

void AppShell::rebuildPage() {
    const int index = m_page;
    m_switcher->setPage(index, buildOrNotice([this, index] { return createPage(index); }));
    // Once the page has settled (its entrance and first answers), what building it and the page
    // before took for a moment goes back to the system.
    m_settled->start();
}

void AppShell::adoptRunningScans() {
    const auto& status = m_status->status();
    // Before the first status is known the controller is given an empty list.
    spawn(m_scan->adopt(status ? status->runningScans : QStringList()), QStringLiteral("scan"));
}

// Works everything out afresh from the controllers instead of applying a change, so any signal may
// call it, in any order and more than once.
void AppShell::refreshFrame() {
    const ProtectionState state = m_status->state();
    // colorRole gives a pointer to a member of the palette, and the colour is read from the
    // palette in use now. That is why a theme change has to come through here too.
    const QColor stateColor = shield().*state.colorRole();
    const auto& status = m_status->status();
    const bool scanning = m_scan->running();

    m_backdrop->setTint(stateColor);

    m_header->setTitle(titleFor(m_page));
    m_header->setSubtitle(hintFor(m_page));
    m_header->setState(state);
    m_header->setEngineVersion(status ? std::optional(status->version) : std::nullopt);
    m_header->setBusy(scanning);

    Sidebar::Frame frame;
    frame.page = m_page;
    frame.scanning = scanning;
    // With no status yet the count is 0, which the sidebar shows as no badge.
    frame.threatsOpen = status ? int(status->threatsOpen) : 0;
    frame.email = m_account.email();
    frame.stateColor = stateColor;
    // Only the words change for a pause; the colour still comes from the protection state.
    frame.stateText = status && status->paused ? QStringLiteral("Protection paused") : state.label();
    m_sidebar->setFrame(frame);

    // The mascot setting rules out the patrol altogether. With it on, either a scan or one counted
    // activity is enough.
    m_patrol->setActive(m_theme.mascot() && (scanning || activity().count() > 0));
    m_patrol->setTooltip(scanning ? QStringLiteral("Scanning your computer…")
                                  : QStringLiteral("Talvix is working…"));
}

void AppShell::place() {
    const QRect all = rect();
    m_backdrop->setGeometry(all);
    const int headerHeight = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, all.width(), headerHeight);
    // For an 800 by 600 window and a header 60 high, the body starts at 60 and is 540 high. The
    // clamps here and below keep sizes from going negative in a window smaller than its parts.
    const QRect body(0, headerHeight, all.width(), std::max(0, all.height() - headerHeight));
    m_sidebar->setGeometry(body.left(), body.top(), m_sidebar->width(), body.height());
    m_switcher->setGeometry(body.left() + m_sidebar->width(), body.top(),
                            std::max(0, body.width() - m_sidebar->width()), body.height());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added before the strip's
    // height is taken off. The strip then ends flush with the window's lower edge.
    m_patrol->setStrip(QRect(kPatrolLeft, body.bottom() + 1 - kPatrolHeight,
                             std::max(0, body.width() - kPatrolLeft), kPatrolHeight));
    // The stacking order matters: backdrop under everything, patrol over the page, and its hit
    // area, when there is one, on top so that it gets the mouse.
    m_backdrop->lower();
    m_patrol->raise();
    if (m_patrol->hitArea())
        m_patrol->hitArea()->raise();
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace talvix
