// One full repaint of a 1240 by 800 window with the backdrop and eight glass panels, and the
// first picture of the dashboard's state shield (its glow masks are made then).
#include "kit_views.h"

#include "kit/state_shield.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <benchmark/benchmark.h>

using namespace talvix;

namespace {

// Argument 0: dark theme (no card shadows), 1: light theme (blurred shadows under every card).
void BM_FullRepaint(benchmark::State& state) {
    AppTheme::instance().setDark(state.range(0) == 0, false);
    auto window = bench::kitWindow(false);
    window->show();
    QCoreApplication::processEvents();
    QImage target(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&target); // first paint renders the mesh and the shadow images once
    for (auto _ : state) {
        window->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The same while the window is being resized: the backdrop is composed anew each time.
void BM_RepaintWhileResizing(benchmark::State& state) {
    auto window = bench::kitWindow(false);
    window->show();
    QCoreApplication::processEvents();
    int step = 0;
    QImage target(QSize(1260, 800), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window->resize(1240 + (step++ % 2) * 20, 800);
        QCoreApplication::processEvents();
        window->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// A new shield of the dashboard's size painted once: the masks of its glows, then the frame.
void BM_StateShieldFirstPicture(benchmark::State& state) {
    QImage target(QSize(305, 305), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        StateShield shield(ProtectionState::protected_, 210);
        shield.resize(shield.sizeHint());
        shield.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateShieldFirstPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintWhileResizing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt's raster engine splits large image operations over the global thread pool; on a
    // small or virtual machine the hand-offs can cost more than they save.
    if (qEnvironmentVariableIsSet("KIT_BENCH_ONE_THREAD"))
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
