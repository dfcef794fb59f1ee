#pragma once

// The real app for end-to-end tests: started as the runner starts it, with a client on the app's
// port that finds the demo engine where the app would find its engine (next to the program).
//
//   TestHome home;
//   DemoEngineProcess engine(engineOnAppPort(5, &home)); // or EngineEndsWithTest: the app starts one
//   AppUnderTest run;
//   QVERIFY(run.ready());
//   ThreatsPage* page = pageOf<ThreatsPage>(run.shell);
//
// Needs TALVIX_TEST_ENGINE, the demo engine's path (set for every e2e test).

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h" // awaitTask
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QTest>
#include <csignal>

namespace talvix::test {

// The folder the app's engine search starts from: the one holding "engine/talvixw".
inline QString programDir() {
    QDir dir = QFileInfo(QStringLiteral(TALVIX_TEST_ENGINE)).dir();
    dir.cdUp();
    return dir.path();
}

inline TalvixAntivirusApp* startAppUnderTest(QWidget* window) {
    StartUpOptions options;
    options.makeClient = [] {
        EngineClient::TestOptions t;
        t.port = EngineClient::kPort;
        t.programDir = programDir();
        return EngineClient::forTests(t);
    };
    return awaitTask(startTalvix(window, options));
}

// The app in a window of `size`, started against whichever engine answers on the
// app's port; `shell` is null when it did not come up.
struct AppUnderTest {
    QWidget window;
    TalvixAntivirusApp* app = nullptr;
    AppShell* shell = nullptr;

    explicit AppUnderTest(QSize size = {1400, 900}) {
        window.resize(size);
        app = startAppUnderTest(&window);
        shell = app ? app->shell() : nullptr;
    }
    // The app came up and its shell read the engine's status within `ms`.
    bool ready(int ms = 20000) const {
        return shell && QTest::qWaitFor([this] { return shell->status().status().has_value(); }, ms);
    }
};

// A demo engine the test starts on the app's port before the app, as after a log-on, so the app
// finds it there; its data in `home`, or in a fresh folder.
inline DemoEngineProcess::Options engineOnAppPort(quint64 seed, const TestHome* home = nullptr,
                                                  double speed = 1) {
    DemoEngineProcess::Options options;
    options.port = EngineClient::kPort;
    options.seed = seed;
    options.speed = speed;
    if (home)
        options.home = home->path();
    return options;
}

// The pid in the engine's "agent.pid", 0 when there is none.
inline qint64 enginePid(const TestHome& home) {
    QFile file(home.file("agent.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

// The app starts its engine detached, so it outlives the app; the test ends it.
inline void endEngine(const TestHome& home) {
    const qint64 pid = enginePid(home);
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 5000);
}

// Ends the app's engine when the test leaves its scope, also after a failed check: an engine left
// running holds the port and answers the next test's app. Declare it right after the TestHome.
class EngineEndsWithTest {
public:
    explicit EngineEndsWithTest(const TestHome& home) : m_home(home) {}
    ~EngineEndsWithTest() {
        const qint64 pid = enginePid(m_home);
        if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
            return;
        ::kill(pid_t(pid), SIGTERM);
        if (!QTest::qWaitFor([pid] { return ::kill(pid_t(pid), 0) != 0; }, 5000))
            ::kill(pid_t(pid), SIGKILL);
    }
    EngineEndsWithTest(const EngineEndsWithTest&) = delete;
    EngineEndsWithTest& operator=(const EngineEndsWithTest&) = delete;

private:
    const TestHome& m_home;
};

// The page the shell shows, once it is there (a page may sit inside a wrapper).
template <class Page> Page* pageOf(AppShell* shell) {
    Page* page = nullptr;
    (void)QTest::qWaitFor([&] {
        QWidget* view = shell->pageView();
        page = view ? (qobject_cast<Page*>(view) ? qobject_cast<Page*>(view) : view->findChild<Page*>())
                    : nullptr;
        return page != nullptr;
    });
    return page;
}

} // namespace talvix::test
