// Account service figures: load() with a stored session (read and decrypt the store, restore),
// one session write (seal, temporary file, rename), and the service at rest: timer wake-ups and
// CPU over a few seconds, and the heap it holds. Run with: build/bench/features_account_bench
// (configure with -DTALVIX_BENCH=ON). Nothing here touches the user's real store.
#include "core/platform/protector.h"
#include "core/secure_store.h"
#include "features/account/account_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qcoro/qcorotask.h>
#include <sys/resource.h>

using namespace talvix;

namespace {

const QString kEntry = QStringLiteral("{\"token\":\"0123456789abcdef0123456789abcdef01234567\",\"email\":"
                                      "\"ana@example.com\",\"name\":\"Ana Lind\"}");

template <class T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<> { result = co_await std::move(task); }();
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return *result;
}

struct Home {
    QTemporaryDir dir;
    Home() {
        qputenv("TALVIX_HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("xdg").toUtf8());
    }
    QString storeFolder() const { return dir.filePath("store"); }
    std::shared_ptr<SecureStore> store() const {
        return std::make_shared<SecureStore>(storeFolder(), userProtector(storeFolder()));
    }
};

// Nothing listens on this port: the start-up sync fails at once and the service goes idle.
AccountService::TestOptions options(const Home& home) {
    AccountService::TestOptions o;
    o.baseUrl = QStringLiteral("http://127.0.0.1:9");
    o.store = home.store();
    return o;
}

void loadWithStoredSession(benchmark::State& state) {
    Home home;
    home.store()->write(SecureSessionVault::kKey, kEntry);
    for (auto _ : state) {
        AccountService* service = await(AccountService::loadForTests(options(home)));
        if (!service->signedIn()) {
            state.SkipWithError("the session was not restored");
        }
        delete service;
    }
}
BENCHMARK(loadWithStoredSession)->Unit(benchmark::kMillisecond);

void sessionWrite(benchmark::State& state) {
    Home home;
    auto store = home.store();
    for (auto _ : state) {
        if (!store->write(SecureSessionVault::kKey, kEntry)) {
            state.SkipWithError("the write failed");
        }
    }
}
BENCHMARK(sessionWrite)->Unit(benchmark::kMillisecond);

// Counts every timer event the application delivers.
struct TimerCounter : QObject {
    int timers = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++timers;
        }
        return false;
    }
};

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

void atRest(benchmark::State& state) {
    Home home;
    home.store()->write(SecureSessionVault::kKey, kEntry);
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t heapBefore = mallinfo2().uordblks;
        AccountService* service = await(AccountService::loadForTests(options(home)));
        service->startChecks();
        // The start-up sync runs out first; what follows is the service at rest.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        const std::size_t heapAfter = mallinfo2().uordblks;

        // Three seconds of an idle event loop; the one timer that ends it is not counted.
        TimerCounter counter;
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        qApp->installEventFilter(&counter);
        const double cpuBefore = cpuMs();
        loop.exec();
        const double cpu = cpuMs() - cpuBefore;
        qApp->removeEventFilter(&counter);
        counter.timers -= 1;
        state.counters["timer_events_in_3s"] = counter.timers;
        state.counters["cpu_ms_in_3s"] = cpu;
        state.counters["heap_held_kB"] = double(heapAfter - heapBefore) / 1024.0;
        state.counters["signed_in"] = service->signedIn() ? 1 : 0;
        int active = 0;
        for (QTimer* timer : service->findChildren<QTimer*>()) {
            active += timer->isActive() ? 1 : 0;
        }
        state.counters["active_timers"] = active; // the six-hour check alone
        delete service;
    }
}
BENCHMARK(atRest)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
