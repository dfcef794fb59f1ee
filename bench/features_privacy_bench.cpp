// The privacy page against the demo engine: its first full frame once the four answers are in,
// CPU at rest with its pulse dots, 5,000 paths from one dialog in the shredder (listing and
// scrolling), and typing into a 100 KB pasted message.
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/privacy/privacy_page.h"
#include "features/privacy/scam_shield_card.h"
#include "features/privacy/shredder_card.h"
#include "kit/app_theme.h"
#include "kit/entry_field.h"
#include "kit/file_dialogs.h"
#include "kit/pause_when_hidden.h"
#include "page_rig.h"
#include "window_reading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

using namespace talvix;

namespace {

struct Rig : bench::EngineRig, bench::PageWindow {
    Rig() : EngineRig(withStatus) {}
    // A page whose four reads have arrived, drawn once.
    PrivacyPage* open() {
        auto* page = new PrivacyPage(*status, window.get());
        window->layout()->addWidget(page);
        // complete() is a state and not a signal, so the wait also ends if the answers were in
        // before it began.
        bench::waitUntil([page] { return page->complete(); });
        // Drawn at once and not on a later event, so that a caller timing open() has the frame in
        // its figure.
        window->repaint();
        return page;
    }
    // Takes a card made without a parent: adding it to the layout makes the window its parent. The
    // pump lets it be shown and laid out before the caller measures.
    template <class Card> Card* show(Card* card) {
        window->layout()->addWidget(card);
        bench::pump(100);
        return card;
    }
};

void BM_PrivacyFirstFrame(benchmark::State& state) {
    Rig rig;
    delete rig.open(); // fonts, icons and the first connection made once
    PrivacyPage* page = nullptr;
    bench::timeFirstFrames(
        state, [&] { page = rig.open(); },
        [&] {
            delete page;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
}

void BM_PrivacyAtRest(benchmark::State& state) {
    Rig rig;
    rig.open();
    bench::pump(2000); // entrances, the trust card and the watched addresses
    for (auto _ : state)
        bench::report(state,
                      bench::measureWindow(rig.window.get(), &rig.gate, bench::WindowState::shown, 10));
}

QStringList manyPaths(int count) {
    QStringList paths;
    paths.reserve(count);
    // The running number is in the file name, so no two paths are equal, and a folder holds 100:
    // number 4999 is Scans\49\page-4999.pdf. The waits for a size of 5,000 rest on that, as a list
    // without duplicates would otherwise stop short.
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("C:\\Users\\Sam\\Documents\\Scans\\%1\\page-%2.pdf").arg(i / 100).arg(i);
    return paths;
}

// From the dialog's answer to the list laid out and drawn.
void BM_ShredderFiveThousandPaths(benchmark::State& state) {
    Rig rig;
    const QStringList paths = manyPaths(5000);
    // In place before the button is clicked: it answers a file dialog request with the whole list,
    // so no dialog has to be worked by hand. It keeps a reference to paths, which is declared
    // first and so outlives it.
    ScopedFileDialogHook hook([&](const FileDialogRequest&, FileDialogAnswer answer) { answer(paths); });
    bench::Timings listed;
    for (auto _ : state) {
        state.PauseTiming();
        // A new card starts from an empty list; on a used one the wait for 5,000 would be met
        // before anything was added.
        auto* card = rig.show(new ShredderCard(rig.client.get()));
        state.ResumeTiming();
        listed.time([&] {
            card->addFilesButton()->click();
            bench::waitUntil([card] { return card->paths().size() == 5000; });
            QCoreApplication::processEvents();
            rig.window->repaint();
        });
        state.PauseTiming();
        delete card;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    listed.report(state, "listed");
}

// One scroll step of the 5,000-path list and its frame.
void BM_ShredderScrollFrame(benchmark::State& state) {
    Rig rig;
    const QStringList paths = manyPaths(5000);
    ScopedFileDialogHook hook([&](const FileDialogRequest&, FileDialogAnswer answer) { answer(paths); });
    auto* card = rig.show(new ShredderCard(rig.client.get()));
    card->addFilesButton()->click();
    bench::waitUntil([card] { return card->paths().size() == 5000; });
    bench::pump(200);
    QScrollBar* bar = card->list()->verticalScrollBar();
    bench::Timings frames;
    for (auto _ : state) {
        frames.time([&] {
            // As runs goes 0, 1, 2 the bar goes to 0, 97, 194, and it wraps before the end: with a
            // maximum of 5,000, run 52 gives 5,044 and lands on 44. The lower bound of 1 keeps the
            // remainder defined when the list fits and the maximum is 0.
            bar->setValue((frames.runs * 97) % std::max(1, bar->maximum()));
            card->list()->viewport()->repaint();
        });
    }
    frames.reportWorst(state, "frame");
}

// One key typed into a 100 KB message: the edit, the field's growth and the frame.
void BM_ScamKeystroke100KB(benchmark::State& state) {
    Rig rig;
    auto* card = rig.show(new ScamShieldCard(rig.client.get()));
    QString text;
    // Whole messages are added, so the text ends at 102,400 characters or up to one message over.
    while (text.size() < 100 * 1024)
        text += QStringLiteral("Dear customer, your KYC is pending. Update at once or your account will be "
                               "blocked today. Call 9876543210 or pay to refund@okaxis.\n");
    card->entry()->setText(text);
    QPlainTextEdit* box = card->entry()->box();
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    bench::pump(300);
    bench::Timings keys;
    for (auto _ : state) {
        keys.time([&] {
            // The text "a" is what the box inserts; sendEvent hands the event over directly, so
            // the box has handled it when the call returns.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(box, &release);
            QCoreApplication::processEvents();
            rig.window->repaint();
        });
    }
    keys.report(state, "key");
}

BENCHMARK(BM_PrivacyFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrivacyAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ShredderFiveThousandPaths)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShredderScrollFrame)->Iterations(200)->Unit(benchmark::kMillisecond);
// The message is not reset between iterations: it grows by one letter in each, 100 in the end,
// next to nothing against its 102,400.
BENCHMARK(BM_ScamKeystroke100KB)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
