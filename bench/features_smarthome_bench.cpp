// The Smart Home page against the demo engine: the first full frame once its four answers are in
// (chart included), CPU at rest once the chart has grown, one grow frame and one pointer move of
// the spectrum chart over 80 networks, and 500 devices with issues shown and scrolled.
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/smarthome/device_list.h"
#include "features/smarthome/home_monitor_card.h"
#include "features/smarthome/smart_home_page.h"
#include "features/smarthome/wifi_channel_chart.h"
#include "kit/app_theme.h"
#include "kit/pause_when_hidden.h"
#include "page_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace talvix;
using namespace talvix::smarthome;
using bench::cpuSeconds;
using bench::pump;

namespace {

// Drives real widgets without ever entering the application's own event loop: posted events run
// when a benchmark pumps or processes them, and frames are drawn on request. Two fixtures carry
// the setup, a page connected to an engine and a chart with fixed inputs, while the device
// benchmark builds its own scroll area. Where a loop also contains setup, the figure to read is a
// named counter and not the loop's time. The page's bases are constructed in the order listed, so
// status and window exist before the constructor body uses them.
struct Page : bench::ThemeFirst, bench::EngineRig, bench::PageWindow {
    SmartHomePage* page = nullptr;
    // Taken after the answers have arrived, so the wait for the engine is not part of it.
    double firstFrameMs = 0;

    explicit Page(bool dark = true) : ThemeFirst(dark), EngineRig(withStatus), PageWindow({1240, 800}, 300) {
        page = new SmartHomePage(*status);
        window->layout()->addWidget(page);
        bool loaded = false;
        QObject::connect(page, &SmartHomePage::loaded, [&] { loaded = true; });
        while (!loaded)
            pump(5);
        // The frame after the answers: laid out and painted, the chart included.
        firstFrameMs = bench::drawFrame(window.get());
    }
};

// The page is built and destroyed inside the loop, so the benchmark's own time includes startup
// and the wait for the answers. The counter is assigned, not summed: with three iterations it
// shows the third.
void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        Page p;
        state.counters["first_frame_ms"] = p.firstFrameMs;
    }
}

void BM_AtRest(benchmark::State& state) {
    // Argument 1 selects the dark theme, 0 the light one.
    Page p(state.range(0) == 1);
    pump(1500); // the chart has grown
    for (auto _ : state)
        state.counters["cpu_percent"] = bench::cpuPercentOver(3000);
}

QList<SpectrumEntry> eightyNetworks() {
    QList<SpectrumEntry> out;
    for (int i = 0; i < 80; ++i) {
        SpectrumEntry e;
        e.ssid = QStringLiteral("Network %1").arg(i);
        e.bssid = QStringLiteral("ap-%1").arg(i);
        e.band = QStringLiteral("2.4 GHz");
        // Channels cycle through 1 to 13, so each is shared by six or seven networks. Levels run
        // from -45 down to -92: entry 7 gives 49 % 48 = 1, so -46. The one marked as mine, entry
        // 40, lands on channel 2 at -85.
        e.channel = 1 + i % 13;
        e.dbm = -45 - (i * 7) % 48;
        e.mine = i == 40;
        out << e;
    }
    return out;
}

// The spectrum chart over 80 networks, shown, and the image its frames are drawn into.
struct Chart {
    SpectrumPlot plot;
    SpectrumInputs in;
    QImage target;

    Chart() {
        plot.resize(700, SpectrumPlot::kHeight);
        plot.show();
        in.visible = eightyNetworks();
        in.best = 11;
        // Sized from the plot, so the resize must come first. Allocating it here keeps that cost
        // out of the timed loops.
        target = QImage(plot.size(), QImage::Format_ARGB32_Premultiplied);
    }
};

void BM_ChartGrowFrame(benchmark::State& state) {
    Chart chart;
    double grow = 0.1;
    for (auto _ : state) {
        // Each frame gets a different value, climbing by 0.01 to about 0.95 and then restarting at
        // 0.1. It stays below 1, so no frame is timed with the chart fully grown.
        grow = grow >= 0.95 ? 0.1 : grow + 0.01;
        chart.in.grow = grow;
        chart.plot.setInputs(chart.in);
        chart.plot.render(&chart.target);
    }
}

void BM_ChartPointerMove(benchmark::State& state) {
    Chart chart;
    chart.in.grow = 1;
    chart.plot.setInputs(chart.in);
    chart.plot.render(&chart.target); // the cached layers
    int x = 100;
    for (auto _ : state) {
        // Steps 100, 103 and so on up to 652, then back to 100, which stays within the plot's
        // width of 700.
        x = x >= 650 ? 100 : x + 3;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 200), QPointF(x, 200), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent returns after the move has been handled, so the render that follows already
        // reflects the new position.
        QCoreApplication::sendEvent(&chart.plot, &move);
        chart.plot.render(&chart.target);
    }
}

QList<HomeDevice> devices(int n) {
    QList<HomeDevice> out;
    for (int i = 0; i < n; ++i) {
        HomeDevice d;
        d.name = QStringLiteral("Device %1").arg(i);
        // Splitting at 250 keeps both octets in range and the addresses distinct: device 499 gets
        // 1 and 249 as its last two.
        d.ip = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
        d.kind = i % 2 ? QStringLiteral("camera") : QStringLiteral("tv");
        d.isNew = i % 7 == 0;
        d.issues << DeviceIssue{QStringLiteral("Telnet"),
                                QStringLiteral("23"),
                                QStringLiteral("anyone on your network can try to log in"),
                                {QStringLiteral("Open its settings."), QStringLiteral("Switch Telnet off.")},
                                QStringLiteral("http://10.0.0.1/")};
        out << d;
    }
    return out;
}

void BM_FiveHundredDevices(benchmark::State& state) {
    QScrollArea area;
    area.resize(1000, 800);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* model = new DeviceListModel(content);
    auto* list = new DeviceListView(model);
    column->addWidget(list);
    column->addStretch(1);
    // The scroll area takes ownership of content, and with it the model and the list. The layout
    // has to be in place before this call, or content would not show up.
    area.setWidget(content);
    area.show();
    pump(50);
    const QList<HomeDevice> many = devices(500);
    QImage frame(area.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Emptying the list and letting that settle makes each round start from no rows. It
        // happens before the timer starts, so shown_ms leaves it out.
        model->setDevices({});
        pump(5);
        QElapsedTimer shown;
        shown.start();
        model->setDevices(many);
        // Runs the layout work posted by the model change, so the render draws the new rows in
        // their places.
        QCoreApplication::processEvents();
        area.render(&frame);
        state.counters["shown_ms"] = double(shown.nsecsElapsed()) / 1e6;
        // Scrolling: one frame per step of 40 px, the slowest counts.
        bench::Timings scroll;
        // Sixty steps cover up to 2400 px. The bar clamps at its maximum, so the list must be
        // taller than that for each step to move.
        for (int step = 0; step < 60; ++step) {
            scroll.time([&] {
                area.verticalScrollBar()->setValue(area.verticalScrollBar()->value() + 40);
                QCoreApplication::processEvents();
                area.render(&frame);
            });
        }
        scroll.reportWorst(state, "scroll_frame");
        area.verticalScrollBar()->setValue(0);
    }
}

BENCHMARK(BM_FirstFrame)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtRest)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartGrowFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartPointerMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveHundredDevices)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Installed before a benchmark creates its first widget.
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
