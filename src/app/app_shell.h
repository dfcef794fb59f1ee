#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace talvix {

class AccountService;
class CommandHeader;
class EngineClient;
class MongoosePatrol;
class PageSwitcher;
class PatternBackground;
class ScanController;
class Sidebar;
class StatusController;
class ThemeController;

// What the shell hands to the pages besides its controllers: the ways a page may move on.
struct PageHooks {
    std::function<void(QString kind)> onScan;         // start a scan and show the scan page
    std::function<void()> onOpenInternet;             // show Internet Security
    std::function<void(int index)> onNavigate;        // show a page, keeping the cleanup focus
    std::function<void(QString section)> openCleanup; // show Cleanup with that section in view
};

// The main window's content: title bar, sidebar, the current page, the walking mascot while work
// runs, and the backdrop tinted by the protection state. It owns the run's engine client, status
// controller and scan controller and hands them to the pages.
class AppShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAccountPage = 99;
    static constexpr int kSettingsPage = 10;
    static constexpr int kPatrolLeft = 244;
    static constexpr int kPatrolHeight = 64;
    // How long after a page change its memory has settled.
    static constexpr int kSettledMs = 4000;

    // `client` is for tests; the app passes none and the shell makes its own.
    AppShell(ThemeController& theme, AccountService& account, std::unique_ptr<EngineClient> client = {},
             QWidget* parent = nullptr);
    ~AppShell() override;

    // TALVIX_START_PAGE as an integer; 0 when missing or not one.
    static int startPage();
    static int parseStartPage(const QByteArray& value);
    // The header's title and hint for a page index (both empty for an unlisted index).
    static QString titleFor(int index);
    static QString hintFor(int index);
    // The hint line under "Account".
    static QString accountHint();

    int page() const { return m_page; }
    const std::optional<QString>& cleanupFocus() const { return m_cleanupFocus; }
    // What the sidebar does: show the page and clear the cleanup focus.
    void select(int index);

    EngineClient& client() const { return *m_client; }
    StatusController& status() const { return *m_status; }
    ScanController& scan() const { return *m_scan; }
    ThemeController& theme() const { return m_theme; }
    AccountService& account() const { return m_account; }
    const PageHooks& hooks() const { return m_hooks; }

    CommandHeader* header() const { return m_header; }
    Sidebar* sidebar() const { return m_sidebar; }
    PageSwitcher* switcher() const { return m_switcher; }
    MongoosePatrol* patrol() const { return m_patrol; }
    PatternBackground* backdrop() const { return m_backdrop; }
    // The page view shown now.
    QWidget* pageView() const;

    // Tests: build pages with this instead (it is given the index and the shell).
    using PageFactory = std::function<QWidget*(int index, AppShell& shell)>;
    static void setPageFactoryForTests(PageFactory factory);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startScan(QString kind);
    void openCleanup(QString section);
    void showPage(int index);
    QWidget* createPage(int index);
    void rebuildPage();
    void refreshFrame();
    void place();
    void adoptRunningScans();

    ThemeController& m_theme;
    AccountService& m_account;
    std::unique_ptr<EngineClient> m_client;
    StatusController* m_status;
    ScanController* m_scan;
    int m_page;
    std::optional<QString> m_cleanupFocus;
    PageHooks m_hooks;

    PatternBackground* m_backdrop;
    CommandHeader* m_header;
    Sidebar* m_sidebar;
    PageSwitcher* m_switcher;
    QTimer* m_settled; // a while after a page change
    MongoosePatrol* m_patrol;
};

} // namespace talvix
