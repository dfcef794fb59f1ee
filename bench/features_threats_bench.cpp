// The long lists of the threats and quarantine pages: 10,000 rows from the answer to the first
// frame, and one scroll step (a frame) in the middle of them.

#include "core/engine/models.h"
#include "features/quarantine/quarantine_list.h"
#include "features/threats/threat_list.h"

#include <QApplication>
#include <QJsonArray>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace talvix;

namespace {

// Measures two list views through the same two templates, one that forces a layout and grabs the
// visible part, and one that scrolls around the middle. Made-up rows go into a model, the view
// reads them from there, and the grabbed pixmap is the finished frame. The first-frame benchmarks
// create model and view inside the loop, while the scroll benchmarks fill the model once
// beforehand.
constexpr int kRows = 10000;

QList<QJsonObject> threats() {
    QList<QJsonObject> list;
    for (int i = 0; i < kRows; ++i) {
        QJsonObject explanation;
        explanation["sentence"] =
            QStringLiteral("This installer also puts programs on your computer that you did not "
                           "ask for, such as toolbars (%1).")
                .arg(i);
        QJsonObject result;
        // Json objects are copied by value, so explanation must be complete before it goes into
        // result, and result before it goes into t.
        result["explanation"] = explanation;
        QJsonObject t;
        t["id"] = QStringLiteral("thr-%1").arg(i);
        t["path"] = QStringLiteral("C:\\Users\\Sam\\Downloads\\folder %1\\setup-%1.exe").arg(i);
        // Every third row, starting with row 0, is suspicious and the rest are malicious.
        t["verdict"] = i % 3 ? "malicious" : "suspicious";
        t["name"] = "PUA.Win32.Bundler";
        // One letter from a to f repeated 64 times, which has the shape of a hex digest. Row 7
        // gets all b; only six different values occur, so id is what tells rows apart.
        t["sha256"] = QString(64, QChar(u'a' + i % 6));
        t["found_at"] = "2025-03-05T14:07:00Z";
        t["source"] = "quick";
        t["result"] = result;
        list.append(t);
    }
    return list;
}

QList<QuarantineItem> items() {
    QList<QuarantineItem> list;
    // The fields are filled by position and all four are strings, so a swapped pair would still
    // compile.
    for (int i = 0; i < kRows; ++i)
        list.append({QStringLiteral("q-%1").arg(i),
                     QStringLiteral("C:\\Users\\Sam\\Downloads\\file-%1.exe").arg(i),
                     QStringLiteral("Trojan.Test.%1").arg(i), QStringLiteral("2025-03-05T14:07:00Z")});
    return list;
}

template <class View> void firstFrame(View& view) {
    // Lays the rows out now instead of leaving it to a later event, so the grab includes that
    // cost.
    view.doItemsLayout();
    QPixmap frame = view.viewport()->grab();
    benchmark::DoNotOptimize(frame);
}

// The model must hold its rows before this is called: the first frame, drawn untimed, gives the
// bar the range from which the middle is taken.
template <class View> void scrollStep(benchmark::State& state, View& view) {
    view.resize(1000, 800);
    view.show();
    firstFrame(view);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    int step = 0;
    for (auto _ : state) {
        // Offsets go from 0 to 39 * 24 = 936 and then start over, so the view stays near the
        // middle however many iterations run.
        bar->setValue(bar->maximum() / 2 + (step++ % 40) * 24);
        QPixmap frame = view.viewport()->grab();
        benchmark::DoNotOptimize(frame);
    }
}

void BM_ThreatsFirstFrame(benchmark::State& state) {
    const QList<QJsonObject> answer = threats();
    for (auto _ : state) {
        ThreatListModel model;
        // Declared after the model, so it is destroyed first and never outlives the rows it shows.
        ThreatListView view(&model);
        view.resize(1000, 800);
        view.show();
        // The view is already visible when the rows arrive, and the list itself was built before
        // the loop.
        model.setThreats(answer);
        firstFrame(view);
    }
}

void BM_ThreatsScrollFrame(benchmark::State& state) {
    ThreatListModel model;
    ThreatListView view(&model);
    model.setThreats(threats());
    scrollStep(state, view);
}

void BM_QuarantineFirstFrame(benchmark::State& state) {
    const QList<QuarantineItem> answer = items();
    for (auto _ : state) {
        QuarantineListModel model;
        QuarantineListView view(&model);
        view.resize(1000, 800);
        view.show();
        model.setItems(answer);
        firstFrame(view);
    }
}

void BM_QuarantineScrollFrame(benchmark::State& state) {
    QuarantineListModel model;
    QuarantineListView view(&model);
    model.setItems(items());
    scrollStep(state, view);
}

} // namespace

BENCHMARK(BM_ThreatsFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreatsScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarantineFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarantineScrollFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
