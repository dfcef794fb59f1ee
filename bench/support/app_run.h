#pragma once

// The whole app for a benchmark, started as the runner starts it, against the demo engine on a
// free port:
//
//   bench::AppRun run(0);            // the dashboard first
//   run.shell()->select(7);
//   run.requests                     // engine requests sent so far
#include "app/app_shell.h"
#include "app/event_loop.h"
#include "app/talvix_app.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "kit/pause_when_hidden.h"

#include <QFile>
#include <QWidget>
#include <memory>

namespace talvix::bench {

// As the app's own start does before anything else is allocated.
inline void setUpAllocatorAsTheApp() {
    setUpAllocator();
    chooseEventLoop(0, nullptr);
}

// The engine of a run: its clock stands still and its data is seed 1's, unless BENCH_ENGINE_SPEED
// (1: as the app runs it) and BENCH_ENGINE_SEED say otherwise, to bring back one start's state.
inline DemoEngine::Options engineOptions() {
    DemoEngine::Options options;
    options.speed = qEnvironmentVariableIsSet("BENCH_ENGINE_SPEED")
                        ? qEnvironmentVariable("BENCH_ENGINE_SPEED").toDouble()
                        : 0;
    if (qEnvironmentVariableIsSet("BENCH_ENGINE_SEED"))
        options.seed = qEnvironmentVariable("BENCH_ENGINE_SEED").toULongLong();
    return options;
}

struct AppRun {
    DemoEngine engine{engineOptions()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TalvixAntivirusApp* app = nullptr;
    int requests = 0;

    explicit AppRun(int startPage, int settleMs = 3000) {
        qputenv("TALVIX_START_PAGE", QByteArray::number(startPage));
        window->setGeometry(10, 10, 1240, 800);
        StartUpOptions options;
        options.makeClient = [this] {
            EngineClient::TestOptions t;
            t.port = engine.port();
            // Every request the app sends passes here.
            t.adjustLimit = [this](std::chrono::milliseconds limit) {
                ++requests;
                return limit;
            };
            return EngineClient::forTests(t);
        };
        app = await(startTalvix(window.get(), options));
        app->gate()->focus(); // as if the user works in the window
        pump(settleMs);       // the first reads, entrances and the pages' first loads
    }

    AppShell* shell() const { return app->shell(); }
    PauseWhenHidden* gate() const { return app->gate(); }
};

// A field of /proc/self/smaps_rollup ("Pss", "Rss") in MB.
inline double memoryMb(const char* field) {
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

} // namespace talvix::bench
