// Core figures: status parsing, a large quarantine list, and a status round trip against the demo
// engine on loopback. Run with: build/bench/core_bench (configure with -DTALVIX_BENCH=ON).
#include "core/engine/engine_client.h"
#include "core/engine/models.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace talvix;

namespace {

struct DemoEngine {
    QTemporaryDir home;
    QProcess process;
    quint16 port = 0;

    DemoEngine() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        qputenv("TALVIX_HOME", home.path().toUtf8());
        process.start(QStringLiteral(TALVIX_TEST_ENGINE),
                      {"agent", "--port", QString::number(port), "--speed", "0"});
        process.waitForStarted();
        for (int i = 0; i < 100 && !QFile::exists(home.filePath("api.token")); ++i) {
            QThread::msleep(50);
        }
        QThread::msleep(200);
    }
    ~DemoEngine() {
        process.terminate();
        process.waitForFinished(5000);
    }
};

DemoEngine& engine() {
    static DemoEngine instance;
    return instance;
}

template <class T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<> { result = co_await std::move(task); }();
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return *result;
}

QJsonObject statusDocument() {
    EngineClient::TestOptions options;
    options.port = engine().port;
    auto client = EngineClient::forTests(options);
    return await(client->statusJson());
}

void BM_EngineStatusFromJson(benchmark::State& state) {
    const QJsonObject doc = statusDocument();
    for (auto _ : state) {
        benchmark::DoNotOptimize(EngineStatus::fromJson(doc));
    }
}
BENCHMARK(BM_EngineStatusFromJson)->Unit(benchmark::kMicrosecond);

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
        list.reserve(parsed.size());
        for (const QJsonValue& v : parsed) {
            list.append(QuarantineItem::fromJson(v.toObject()));
        }
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_QuarantineList10k)->Unit(benchmark::kMillisecond);

void BM_StatusRoundTrip(benchmark::State& state) {
    EngineClient::TestOptions options;
    options.port = engine().port;
    auto client = EngineClient::forTests(options);
    await(client->statusJson());
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(client->statusJson()));
    }
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
