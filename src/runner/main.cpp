/*
 * Starts the process, opens the main window and runs the event loop. The allocator and event loop
 * calls come before QApplication; the single-instance check comes before it on Windows and after
 * it elsewhere. A process whose role is not First returns an exit code before any window is made.
 * Otherwise the window is prepared, the start-up coroutine is spawned to fill it, and app.exec()
 * runs until the application quits.
 */
#include "app/event_loop.h"
#include "app/talvix_app.h"
#include "core/async.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#ifdef Q_OS_WIN
#include "runner/win32/dwm_look.h"

#include "runner/win32/process_setup.h"
#include "runner/win32/single_instance.h"
#include <QAbstractNativeEventFilter>
#include <windows.h>
#else
#include "app/single_instance.h"
#endif

namespace {

// TALVIX_TRACE_START=1: prints the wall-clock time once the shell's first frame (its title bar) is painted,
// for the start-up benchmark.
class FirstFrameTrace : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter sees the events of all its objects. The header
        // is recognised by its class name as text, so renaming that class must change this string
        // too.
        if (!m_seen && event->type() == QEvent::Paint && watched->inherits("talvix::CommandHeader")) {
            m_seen = true;
            talvix::traceStartUp("paint");
            // After this paint has reached the screen.
            QTimer::singleShot(0, this, [this] {
                std::fprintf(stderr, "talvix: first frame %lld\n",
                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stderr);
                qApp->removeEventFilter(this);
            });
        }
        // False lets the event go on to its receiver; the filter just watches.
        return false;
    }

private:
    bool m_seen = false;
};

// The main window: the shell fills it; the app's own set-up gives it its look and place.
QWidget* makeMainWindow() {
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Talvix Antivirus"));
    // The window has no parent, so this attribute is what frees it: closing deletes it, and the
    // pointer must not be used after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
#ifdef Q_OS_WIN
    const talvix::win32::WindowGeometry g = talvix::win32::kInitialGeometry;
#else
    // The same numbers as win32::kInitialGeometry, whose header is included on Windows alone; keep
    // the two in step.
    struct {
        int x = 10, y = 10, width = 1280, height = 720;
    } g;
#endif
    // Logical pixels: Qt scales them for the screen.
    window->setGeometry(g.x, g.y, g.width, g.height);
    return window;
}

#ifdef Q_OS_WIN
// The title bar follows the user's app theme while the app runs, not only at start.
class ThemeFollower : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* msg = static_cast<const MSG*>(message);
        if (talvix::win32::isThemeChangeMessage(msg->message))
            talvix::win32::applySystemTheme(msg->hwnd);
        // False passes the message on to Qt, which still has to handle it.
        return false;
    }
};
#endif

#ifndef Q_OS_WIN
void bringToFront(QWidget* window) {
    // show() would leave a minimised window minimised, while showNormal() would undo a maximised
    // one, so each case has its own call.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
#endif

} // namespace

int main(int argc, char** argv) {
    talvix::traceStartUp("main");
    talvix::setUpAllocator();
    talvix::chooseEventLoop(argc, argv);
#ifdef Q_OS_WIN
    talvix::win32::SingleInstance instance;
    if (instance.role() != talvix::win32::InstanceRole::First)
        return talvix::win32::exitCodeFor(instance.role());
    talvix::win32::attachDiagnosticsConsole();
    // Declared before `app` and so destroyed after it, which keeps COM initialised for the whole
    // life of QApplication.
    talvix::win32::ComApartment com;
#endif
    QApplication app(argc, argv);
    talvix::forgetEventLoopChoice();
    QApplication::setApplicationName(QStringLiteral("Talvix Antivirus"));
    QApplication::setOrganizationName(QStringLiteral("Talvix Labs"));
    talvix::traceStartUp("qapplication");
#ifndef Q_OS_WIN
    talvix::SingleInstance instance;
    const talvix::SingleInstance::Role role = instance.claim();
    if (role != talvix::SingleInstance::Role::First)
        return talvix::SingleInstance::exitCode(role);
    talvix::traceStartUp("single-instance");
#endif

    if (qEnvironmentVariable("TALVIX_TRACE_START") == QLatin1String("1"))
        app.installEventFilter(new FirstFrameTrace(&app));
    QWidget* window = makeMainWindow();
#ifdef Q_OS_WIN
    // Asking for the id creates the native window, so the frame settings are in place before it is
    // first shown.
    window->winId();
    talvix::win32::applySystemTheme(reinterpret_cast<void*>(window->winId()));
    talvix::win32::applyRoundedCorners(reinterpret_cast<void*>(window->winId()));
    // Qt does not take ownership of a native event filter; being static, it outlives `app`.
    static ThemeFollower themeFollower;
    app.installNativeEventFilter(&themeFollower);
#else
    // With `window` as context the connection ends when the window is deleted, so the lambda
    // cannot run on a dead pointer.
    QObject::connect(&instance, &talvix::SingleInstance::showRequested, window,
                     [window] { bringToFront(window); });
#endif
    // The lambda takes the window as a parameter, not a capture: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    talvix::spawn([](QWidget* w) -> QCoro::Task<> { co_await talvix::startTalvix(w); }(window),
                  QStringLiteral("start-up"));
    return app.exec();
}
