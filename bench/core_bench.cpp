// Core figures: status parsing, a large quarantine list, and a status round trip against the demo
// engine on loopback. Run with: build/bench/core_bench (configure with -DTALVIX_BENCH=ON).
#include "core/engine/engine_client.h"
#include "core/engine/models.h"
#include "demo_engine.h"
#include "event_loop.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace talvix;

namespace {

// Built on the first call and then shared by the status parse and the round trip, so its start-up
// is paid once. That call comes from a running benchmark, after main has made the application
// object.
bench::DemoEngine& engine() {
    static bench::DemoEngine instance(0);
    return instance;
}

// Fetches one status reply before any timing; the client lives until await has returned the
// document.
QJsonObject statusDocument() {
    auto client = bench::clientFor(engine());
    return bench::await(client->statusJson());
}

void BM_EngineStatusFromJson(benchmark::State& state) {
    const QJsonObject doc = statusDocument();
    for (auto _ : state) {
        // Keeps the compiler from dropping a parse whose result nobody reads.
        benchmark::DoNotOptimize(EngineStatus::fromJson(doc));
    }
}
BENCHMARK(BM_EngineStatusFromJson)->Unit(benchmark::kMicrosecond);

// Times both steps from bytes to a typed list: parsing the JSON text, then converting each object.
// The 10,000 items are built once, outside the loop, with ids q-0 to q-9999 and sizes 48213 to
// 58212.
void BM_QuarantineList10k(benchmark::State& state) {
    QJsonArray items;
    for (int i = 0; i < 10000; ++i) {
        items.append(QJsonObject{{"id", QString("q-%1").arg(i)},
                                 {"original_path", QString("C:\\Users\\Ana\\Downloads\\file-%1.exe").arg(i)},
                                 {"threat_name", "Trojan.GenericKD.4821"},
                                 {"size", 48213 + i},
                                 {"quarantined_at", "2026-12-14T09:21:44.512+01:00"}});
    }
    const QByteArray body = QJsonDocument(items).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        const QJsonArray parsed = QJsonDocument::fromJson(body).array();
        QList<QuarantineItem> list;
        // One allocation up front keeps list regrowth out of the figure.
        list.reserve(parsed.size());
        for (const QJsonValue& v : parsed) {
            list.append(QuarantineItem::fromJson(v.toObject()));
        }
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_QuarantineList10k)->Unit(benchmark::kMillisecond);

void BM_StatusRoundTrip(benchmark::State& state) {
    auto client = bench::clientFor(engine());
    // An untimed request first, so costs that only the first one has stay out of the loop.
    bench::await(client->statusJson());
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::await(client->statusJson()));
    }
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Must exist before RunSpecifiedBenchmarks, as the benchmarks wait for replies on Qt's event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
