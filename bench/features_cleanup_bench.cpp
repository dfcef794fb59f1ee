// The junk cleaner against the demo engine: a deep result of 26 categories with 2,000 parts shown
// after the answer, with the memory it took; one tick re-totalled and repainted; CPU while the
// first scan's progress view polls (with and without motion), and at rest with a result in both
// themes; one ring repaint. The finder: 5,000 duplicate sets (15,000 files) shown after the
// answer, with the memory they took; a scroll frame of that list; "Pick extra copies" with its new
// total; CPU while a search is followed and at rest with a result.
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/file_finder_card.h"
#include "features/cleanup/finder_list.h"
#include "features/cleanup/junk_card.h"
#include "features/cleanup/junk_parts_pane.h"
#include "features/cleanup/junk_scan_progress.h"
#include "features/cleanup/uninstaller_card.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/motion.h"
#include "kit/pause_when_hidden.h"
#include "kit/segmented_switch.h"
#include "page_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

using namespace talvix;
using namespace talvix::cleanup;
using bench::cpuSeconds;
using bench::pump;
using bench::residentMb;

namespace {

// Runs the event loop until `done` (10 s at most), then draws a frame of `window`; gives the
// milliseconds since `clock` started.
double untilDrawn(QWidget* window, const QElapsedTimer& clock, const std::function<bool()>& done) {
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    bench::drawFrame(window);
    return double(clock.nsecsElapsed()) / 1e6;
}

// The cleanup page on its own in the window; the window goes first, then requests still out
// finish while their client is there.
struct PageRig : bench::ThemeFirst, bench::EngineRig, bench::PageWindow {
    explicit PageRig(bool dark) : ThemeFirst(dark), EngineRig(withStatus), PageWindow({1240, 800}, 300) {
        window->layout()->setContentsMargins(0, 0, 0, 0);
    }
};

struct Page : PageRig {
    CleanupPage* page = nullptr;
    JunkCard* card = nullptr;

    explicit Page(bool dark = true) : PageRig(dark) {
        engine.post("/demo/scenario/junk-many-parts");
        page = new CleanupPage(*status, std::nullopt);
        window->layout()->addWidget(page);
        card = page->junk();
        pump(300);
    }
    // Runs a deep scan to its answer; gives the milliseconds from the answer to a drawn frame.
    double deepResult() {
        card->modePicker()->segment(QStringLiteral("Deep"))->tap();
        card->firstScanButton()->click();
        pump(300);
        engine.advance(41);
        QElapsedTimer clock;
        clock.start();
        return untilDrawn(window.get(), clock, [&] { return card->categories().has_value(); });
    }
};

void BM_ManyPartsShown(benchmark::State& state) {
    for (auto _ : state) {
        Page p;
        const double before = residentMb();
        state.counters["shown_ms"] = p.deepResult();
        p.card->pick(QStringLiteral("app_caches"));
        QCoreApplication::processEvents();
        pump(1000);
        state.counters["memory_mb"] = residentMb() - before;
        state.counters["categories"] = double(p.card->categories()->size());
        state.counters["parts"] = double(p.card->partsPane()->model()->itemCount());
    }
}

void BM_TickRepaint(benchmark::State& state) {
    Page p;
    p.deepResult();
    p.card->pick(QStringLiteral("app_caches"));
    pump(1200);
    int i = 0;
    for (auto _ : state) {
        // The tick, the new totals and the repaint of what they changed (the queued update).
        p.card->togglePart(QStringLiteral("app_caches"), QStringLiteral("app:%1:cache").arg(1 + i++ % 50));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void BM_WhileScanning(benchmark::State& state) {
    Motion::instance().setReducedMotion(state.range(0) == 1);
    Page p;
    p.card->firstScanButton()->click(); // the clock stands still: the scan never ends
    pump(500);
    p.engine.advance(1);
    for (auto _ : state) {
        state.counters["cpu_percent"] = bench::cpuPercentOver(6000);
    }
    state.counters["polls"] = p.card->progressView() ? p.card->progressView()->asked() : 0;
    Motion::instance().setReducedMotion(false);
}

void BM_AtRest(benchmark::State& state) {
    Page p(state.range(0) == 1);
    p.deepResult();
    pump(1500);
    for (auto _ : state) {
        state.counters["cpu_percent"] = bench::cpuPercentOver(6000);
    }
    state.counters["dark"] = state.range(0);
}

void BM_RingRepaint(benchmark::State& state) {
    ScanRing ring;
    ring.setIcon(QStringLiteral("public"));
    ring.setCaption(QStringLiteral("scanned"));
    QImage image(ring.size(), QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        ring.setProgress(0.35 + t / 10);
        ring.setClock(t);
        image.fill(Qt::transparent);
        ring.render(&image);
        t = t > 0.95 ? 0 : t + 0.01;
    }
}

// The cleanup page at the finder, in the duplicates mode of the 5,000-set engine.
struct Finder : PageRig {
    FileFinderCard* card = nullptr;

    Finder() : PageRig(true) {
        engine.post("/demo/scenario/finder-many");
        auto* page = new CleanupPage(*status, QStringLiteral("disk"));
        window->layout()->addWidget(page);
        card = qobject_cast<FileFinderCard*>(page->finder());
        pump(600);
        card->setMode(QStringLiteral("duplicates"));
    }
    // Runs the search to its end in the engine, then reads the job as the poll does; gives the
    // milliseconds from the read to a drawn frame of the shown sets.
    double shown() {
        engine.post("/speed/disk/duplicates");
        engine.advance(21);
        QElapsedTimer clock;
        clock.start();
        spawn(card->fetch(QStringLiteral("duplicates")));
        return untilDrawn(window.get(), clock, [&] { return card->job() && !card->job()->sets.isEmpty(); });
    }
};

void BM_FinderManySetsShown(benchmark::State& state) {
    for (auto _ : state) {
        Finder f;
        const double before = residentMb();
        state.counters["shown_ms"] = f.shown();
        pump(500);
        state.counters["memory_mb"] = residentMb() - before;
        state.counters["sets"] = double(f.card->job()->sets.size());
        state.counters["files"] = double(f.card->model()->itemCount());
    }
}

void BM_FinderScrollFrame(benchmark::State& state) {
    Finder f;
    f.shown();
    pump(300);
    FinderListView* list = f.card->list();
    QScrollBar* bar = list->verticalScrollBar();
    QImage frame(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int at = 0;
    for (auto _ : state) {
        at = (at + 120) % std::max(1, bar->maximum());
        bar->setValue(at);
        QCoreApplication::processEvents();
        list->viewport()->render(&frame);
    }
    state.counters["range_px"] = bar->maximum();
}

void BM_FinderPickExtraCopies(benchmark::State& state) {
    Finder f;
    f.shown();
    pump(300);
    for (auto _ : state) {
        // Picked, totalled into the move button and repainted.
        f.card->pickButton()->click();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        state.PauseTiming();
        state.counters["chosen"] = double(f.card->chosen().size());
        f.card->setMode(QStringLiteral("large"));
        f.card->setMode(QStringLiteral("duplicates"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// 0: following a search that runs (the engine's clock stands still); 1: at rest with a result.
void BM_FinderPolling(benchmark::State& state) {
    Finder f;
    if (state.range(0) == 0) {
        f.card->searchButton()->click();
        pump(500);
    } else {
        f.shown();
        pump(1500);
    }
    const int reads = f.card->reads(QStringLiteral("duplicates"));
    for (auto _ : state) {
        state.counters["cpu_percent"] = bench::cpuPercentOver(6000);
    }
    state.counters["reads"] = f.card->reads(QStringLiteral("duplicates")) - reads;
}

// The cleanup page with 400 programs in the uninstaller, all shown, scrolled to it.
struct ProgramsPage : PageRig {
    UninstallerCard* card = nullptr;

    ProgramsPage() : PageRig(true) {
        engine.post("/demo/scenario/programs-many");
        auto* page = new CleanupPage(*status, QStringLiteral("uninstall"));
        window->layout()->addWidget(page);
        card = qobject_cast<UninstallerCard*>(page->uninstaller());
        bench::waitUntil([&] { return card->programs().has_value(); }, 10000);
        card->setShowAll(true);
        pump(1200);
    }
};

void BM_ProgramSearchKeystroke(benchmark::State& state) {
    ProgramsPage p;
    QLineEdit* line = p.card->searchField()->line();
    line->setFocus();
    const QString typed = QStringLiteral("contoso");
    int i = 0;
    QImage frame(p.window->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // One key: the filter and order run, the list lays out and the window is drawn again.
        const QString key = i % 8 == 7 ? QString() : QString(typed.at(i % 8 % typed.size()));
        if (key.isEmpty())
            line->selectAll();
        QKeyEvent press(QEvent::KeyPress,
                        key.isEmpty() ? int(Qt::Key_Backspace) : int(key.at(0).toUpper().unicode()),
                        Qt::NoModifier, key);
        QCoreApplication::sendEvent(line, &press);
        ++i;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        p.window->render(&frame);
    }
    state.counters["programs"] = double(p.card->programs()->size());
}

void BM_ProgramsAtRest(benchmark::State& state) {
    ProgramsPage p;
    for (auto _ : state) {
        state.counters["cpu_percent"] = bench::cpuPercentOver(6000);
    }
}

} // namespace

BENCHMARK(BM_ProgramSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramsAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FinderManySetsShown)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinderScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinderPickExtraCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinderPolling)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ManyPartsShown)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileScanning)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AtRest)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RingRepaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
