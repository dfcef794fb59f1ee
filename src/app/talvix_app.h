#pragma once

#include "app/app_shell.h"
#include "core/licence_notices.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QWidget;

namespace talvix {

class AccountService;
class EngineClient;
class PauseWhenHidden;
class ThemeController;

// The app root: themes the application from the theme controller, puts one animation gate over
// everything and shows the shell in the main window.
class TalvixAntivirusApp : public QObject {
    Q_OBJECT
public:
    // `client` is for tests; the shell makes the app's own otherwise.
    TalvixAntivirusApp(ThemeController& theme, AccountService& account, QWidget* window,
                       std::unique_ptr<EngineClient> client = {});

    ThemeController& theme() const { return m_theme; }
    AccountService& account() const { return m_account; }
    AppShell* shell() const { return m_shell; }
    PauseWhenHidden* gate() const { return m_gate; }

private:
    ThemeController& m_theme;
    AccountService& m_account;
    PauseWhenHidden* m_gate;
    QPointer<AppShell> m_shell;
};

// What start-up may be given in place of the real steps (tests).
struct StartUpOptions {
    std::function<QCoro::Task<>(QWidget* window)> setUpWindow;
    std::function<std::unique_ptr<EngineClient>()> makeClient;
    // In place of AccountService::load (another account address).
    std::function<QCoro::Task<AccountService*>()> loadAccount;
};

// The start-up sequence, from a made application to the shell on screen in `window`. Never
// fails: each step that can fail is contained.
QCoro::Task<TalvixAntivirusApp*> startTalvix(QWidget* window, StartUpOptions options = {});

// The notices of the bundled fonts and icons and of the linked libraries, read from their licence
// files in the assets; a text's paragraphs are parted by its blank lines.
QList<LicenceNotice> bundledAssetNotices();
QStringList licenceParagraphs(const QString& resource);
// The attribution paragraph of the stalkerware list, as the licence notices show it.
QString stalkerwareAttribution();

// How the process allocates, set before anything else is: one arena, and big pictures in pages of
// their own that go back to the system when freed.
void setUpAllocator();

// With TALVIX_TRACE_START=1: "talvix: at PHASE EPOCH_MS" on stderr, for the start-up benchmark.
void traceStartUp(const char* phase);

} // namespace talvix
