#include "app/talvix_app.h"

#include "app/app_shell.h"
#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/licence_notices.h"
#include "core/theme/theme_controller.h"
#include "features/account/account_service.h"
#include "kit/app_theme.h"
#include "kit/brand_art.h"
#include "kit/frameless_resize.h"
#include "kit/free_memory.h"
#include "kit/fresh_image.h"
#include "kit/pause_when_hidden.h"
#include "kit/shadow.h"
#include "kit/window_setup.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QLocale>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef TALVIX_STALKERWARE_PROJECT_URL
#define TALVIX_STALKERWARE_PROJECT_URL "https://github.com/AssoEchap/stalkerware-indicators"
#endif
#ifndef TALVIX_CC_BY_URL
#define TALVIX_CC_BY_URL "https://creativecommons.org/licenses/by/4.0/"
#endif

namespace talvix {
namespace {

// While the window is hidden or minimised nothing is painted: the shared picture caches are let
// go (the views drop their own as they hide) and the freed memory is handed back to the system.
class OffScreenRelease : public QObject {
public:
    explicit OffScreenRelease(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Hide ||
            (event->type() == QEvent::WindowStateChange && window->isMinimized()))
            // After the views below have had their hide events.
            QMetaObject::invokeMethod(this, &OffScreenRelease::release, Qt::QueuedConnection);
        return false;
    }

private:
    void release() {
        const auto* window = static_cast<QWidget*>(parent());
        if (window->isVisible() && !window->isMinimized())
            return; // back on screen already
        clearShadowCache();
        clearBrandPixmaps();
        returnFreedMemory();
    }
};

} // namespace

QString stalkerwareAttribution() {
    return QStringLiteral(
               "Talvix's list of known stalkerware apps comes from the Stalkerware Indicators project "
               "by Echap (%1), licensed under the Creative Commons Attribution 4.0 International "
               "licence (%2). Only package and app names are used.")
        .arg(QStringLiteral(TALVIX_STALKERWARE_PROJECT_URL), QStringLiteral(TALVIX_CC_BY_URL));
}

QStringList licenceParagraphs(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Blank lines and rules of dashes part the paragraphs; the licence's own line breaks, indents
    // and rules are dropped.
    QStringList paragraphs;
    QStringList lines;
    const auto flush = [&] {
        if (!lines.isEmpty())
            paragraphs << lines.join(u' ');
        lines.clear();
    };
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString trimmed = line.simplified();
        if (trimmed.isEmpty() || trimmed.count(u'-') == trimmed.size())
            flush();
        else
            lines << trimmed;
    }
    flush();
    return paragraphs;
}

namespace {

QString qtSourceLink(const QString& version) {
    // Qt's archive keeps every release's source under its minor version: 6.4/6.4.2/.
    const QString minor = version.section(u'.', 0, 1);
    return QStringLiteral("https://download.qt.io/archive/qt/%1/%2/submodules/").arg(minor, version);
}

} // namespace

QList<LicenceNotice> bundledAssetNotices() {
    // The Qt that runs, which is the one shipped beside the app: Qt stays in its shared libraries.
    const QString qt = QString::fromLatin1(qVersion());
    return {
        {QStringLiteral("Sora typeface (SIL Open Font License 1.1)"),
         licenceParagraphs(QStringLiteral(":/assets/fonts/OFL.txt"))},
        {QStringLiteral("Roboto typeface, copyright 2015 Google Inc. (Apache License 2.0)"),
         licenceParagraphs(QStringLiteral(":/assets/fonts/Roboto-LICENSE.txt"))},
        {QStringLiteral("Material Icons, Google (Apache License 2.0)"),
         licenceParagraphs(QStringLiteral(":/assets/icons/LICENSE"))},
        {QStringLiteral("Qt %1 (Qt Core, Qt Gui, Qt Network, Qt Widgets, Qt Svg), The Qt Company Ltd. and "
                        "other contributors (GNU Lesser General Public License v3)")
             .arg(qt),
         {QStringLiteral("Talvix Antivirus uses the Qt libraries under the terms of the GNU Lesser General "
                         "Public License version 3 (LGPL-3.0), whose text is below, with the GNU General "
                         "Public License version 3 that it supplements."),
          QStringLiteral(
              "Qt is not changed and is not built into Talvix: it is loaded from Qt's own "
              "shared libraries, which you may replace with a build of Qt %1 of your own, changed or not.")
              .arg(qt.section(u'.', 0, 1)),
          QStringLiteral("The complete source code of the Qt version this copy runs, Qt %1 (its qtbase and "
                         "qtsvg modules), can be downloaded from %2.")
              .arg(qt, qtSourceLink(qt))}},
        {QStringLiteral("QCoro, copyright 2021-2022 Daniel Vrátil (MIT License)"),
         licenceParagraphs(QStringLiteral(":/assets/licences/QCoro-LICENSE.txt"))},
        {QStringLiteral("libsodium, copyright 2013-2017 Frank Denis (ISC License)"),
         licenceParagraphs(QStringLiteral(":/assets/licences/libsodium-LICENSE.txt"))},
        {QStringLiteral("GNU Lesser General Public License, version 3"),
         licenceParagraphs(QStringLiteral(":/assets/licences/LGPL-3.txt"))},
        {QStringLiteral("GNU General Public License, version 3"),
         licenceParagraphs(QStringLiteral(":/assets/licences/GPL-3.txt"))},
    };
}

void setUpAllocator() {
#if defined(__GLIBC__)
    // Pictures are painted on pool threads; with an allocation arena per thread their freed
    // memory stays resident in each arena (about 13 MB more). The app's threads never contend.
    mallopt(M_ARENA_MAX, 1);
    // glibc raises its mapping threshold after each big block freed, so window-sized pictures
    // soon come from the heap and stay resident after they go; a fixed threshold keeps every
    // picture from 256 kB up in pages of its own, returned when the picture is let go.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void traceStartUp(const char* phase) {
    static const bool on = qgetenv("TALVIX_TRACE_START") == "1";
    if (!on)
        return;
    std::fprintf(stderr, "talvix: at %s %lld\n", phase,
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stderr);
}

TalvixAntivirusApp::TalvixAntivirusApp(ThemeController& theme, AccountService& account, QWidget* window,
                                       std::unique_ptr<EngineClient> client)
    : QObject(window), m_theme(theme), m_account(account), m_gate(new PauseWhenHidden(this)) {
    QApplication::setApplicationDisplayName(QString());
    window->setWindowTitle(QStringLiteral("Talvix Antivirus"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The theme follows the controller's mode; a change re-themes every view over 450 ms and
    // leaves the shell's state alone.
    AppTheme::instance().follow(&theme);
    AppTheme::instance().install(qApp);
    m_gate->watch(window);
    new OffScreenRelease(window);
    // The window draws its own frame: its edges resize it.
    new FramelessResize(window);

    auto* layout = qobject_cast<QVBoxLayout*>(window->layout());
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Built in the window: nothing is restyled for a new parent, and the window's size is known.
    m_shell = new AppShell(theme, account, std::move(client), window);
    layout->addWidget(m_shell);
    m_shell->show(); // the window may be on screen already
}

QCoro::Task<TalvixAntivirusApp*> startTalvix(QWidget* window, StartUpOptions options) {
    // Licence notices are listed only when asked for.
    addLicenceNotices([] {
        QList<LicenceNotice> notices;
        notices.append(
            LicenceNotice{QStringLiteral("Stalkerware Indicators (Echap)"), {stalkerwareAttribution()}});
        notices += bundledAssetNotices();
        return notices;
    });
    CrashLog::install();
    ThemeController* theme = co_await ThemeController::load(qApp);
    traceStartUp("theme");
    try {
        if (options.setUpWindow)
            co_await options.setUpWindow(window);
        else
            setUpDesktopWindow(window);
        mapBackingStoreAhead(window);
    } catch (...) {
        CrashLog::recordCurrent(QStringLiteral("window"));
    }
    traceStartUp("window");
    AccountService* account =
        options.loadAccount ? co_await options.loadAccount() : co_await AccountService::load(qApp);
    account->startChecks();
    traceStartUp("account");
    auto* app =
        new TalvixAntivirusApp(*theme, *account, window, options.makeClient ? options.makeClient() : nullptr);
    // Whatever became of the set-up, the window shows the shell.
    if (!window->isVisible())
        window->show();
    traceStartUp("shell");
    co_return app;
}

} // namespace talvix
