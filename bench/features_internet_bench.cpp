// The internet security page against the demo engine: its first full frame once the five answers
// are in, CPU at rest (also with every card on screen), a status change applied in place, 2,000
// blocked events grouped, 2,000 apps online shown, and 1,000 firewall rules or macOS apps reloaded
// in place and scrolled.
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "demo_engine.h"
#include "event_loop.h"
#include "features/internet/blocked_panel.h"
#include "features/internet/connections_panel.h"
#include "features/internet/firewall_panel.h"
#include "features/internet/internet_security_page.h"
#include "features/internet/mac_app_list.h"
#include "features/internet/rule_list.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/pause_when_hidden.h"
#include "page_rig.h"
#include "window_reading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

using namespace talvix;
using namespace talvix::internet;

namespace {

struct Rig : bench::EngineRig, bench::PageWindow {
    Rig() : EngineRig(withStatus) { bench::waitFor(status->refresh()); }
    // A page whose five reads have arrived, drawn once.
    InternetSecurityPage* open() {
        auto* page = new InternetSecurityPage(*status, window.get());
        window->layout()->addWidget(page);
        bool loaded = false;
        const QMetaObject::Connection once =
            QObject::connect(page, &InternetSecurityPage::loaded, page, [&loaded] { loaded = true; });
        bench::waitUntil([&] { return loaded; });
        QObject::disconnect(once);
        window->repaint();
        return page;
    }
};

void BM_InternetFirstFrame(benchmark::State& state) {
    Rig rig;
    delete rig.open(); // fonts, icons and the first connection made once
    bench::Timings frames;
    for (auto _ : state) {
        InternetSecurityPage* page = nullptr;
        frames.time([&] { page = rig.open(); });
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    frames.report(state, "first_frame");
}

void BM_InternetAtRest(benchmark::State& state) {
    Rig rig;
    rig.open();
    bench::pump(2000); // entrances and the extension set-up
    for (auto _ : state)
        bench::report(state,
                      bench::measureWindow(rig.window.get(), &rig.gate, bench::WindowState::shown, 10));
}

// A window tall enough that every card, the network monitor too, is on screen.
void BM_InternetWholePageAtRest(benchmark::State& state) {
    Rig rig;
    rig.window->resize(1240, 2600);
    rig.open();
    bench::pump(2000);
    for (auto _ : state)
        bench::report(state,
                      bench::measureWindow(rig.window.get(), &rig.gate, bench::WindowState::shown, 10));
}

// A new status: the header count and the web card take it in place, and what changed is drawn
// (the window paints only the parts marked for repaint, as it does on screen).
void BM_InternetStatusChange(benchmark::State& state) {
    Rig rig;
    rig.open();
    bench::pump(1000);
    bench::Timings updates;
    for (auto _ : state) {
        updates.time([&] {
            emit rig.status->changed();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        });
    }
    updates.report(state, "update");
    // For comparison: the whole window drawn again, as a theme change or an uncovered window is.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i)
        rig.window->repaint();
    state.counters["full_frame_ms_mean"] = double(clock.nsecsElapsed()) / 1e6 / 20;
}

// One answer of 2,000 events: grouped once and the four rows set; painting groups nothing.
void BM_GroupTwoThousandEvents(benchmark::State& state) {
    QList<BlockedEvent> events;
    for (int i = 0; i < 2000; ++i)
        events.append({QStringLiteral("https://bad-%1.example.com/page/%2").arg(i % 300).arg(i), i % 3 == 0,
                       QStringLiteral("phishing")});
    QWidget window;
    window.resize(600, 400);
    auto* panel = new BlockedPanel(&window);
    panel->resize(600, 400);
    window.show();
    bench::pump(100);
    bench::Timings grouped;
    for (auto _ : state) {
        grouped.time([&] { panel->setEvents(events); });
        benchmark::DoNotOptimize(panel->groups().size());
    }
    grouped.report(state, "grouped");
}

// One answer of 2,000 apps online: parsed as the client does, handed to the monitor (10 rows) and
// drawn.
void BM_MonitorTwoThousandApps(benchmark::State& state) {
    QJsonArray answer;
    for (int i = 0; i < 2000; ++i) {
        QJsonArray remotes;
        for (int r = 0; r < 1 + i % 6; ++r)
            remotes.append(QStringLiteral("10.%1.%2.%3:443").arg(i / 250).arg(i % 250).arg(r));
        QJsonArray malicious;
        if (i % 500 == 7)
            malicious.append(remotes.first());
        answer.append(QJsonObject{{"pid", 1000 + i},
                                  {"name", QStringLiteral("App number %1").arg(i)},
                                  {"exe", QStringLiteral("C:\\Program Files\\App %1\\app.exe").arg(i)},
                                  {"connections", remotes.size() * 2},
                                  {"remotes", remotes},
                                  {"malicious", malicious}});
    }
    QWidget window;
    window.resize(1200, 800);
    auto* panel = new ConnectionsPanel(&window);
    panel->resize(1200, 800);
    window.show();
    bench::pump(100);
    // The glyphs of the rows are drawn once before: the page has drawn its cards by then.
    panel->setApps(QList<NetworkApp>{NetworkApp::fromJson(answer.first().toObject())});
    window.repaint();
    bench::Timings shown;
    for (auto _ : state) {
        shown.time([&] {
            QList<NetworkApp> apps;
            apps.reserve(answer.size());
            for (const QJsonValue& v : answer)
                apps.append(NetworkApp::fromJson(v.toObject()));
            panel->setApps(apps);
            window.repaint();
        });
        benchmark::DoNotOptimize(panel->rows().size());
    }
    shown.report(state, "shown");
}

// The firewall card in its half of the page's scrolled column, as at 1240 x 800.
struct FirewallRig {
    QWidget window;
    QScrollArea* area;
    FirewallCard* card;

    FirewallRig() {
        window.resize(1000, 800);
        area = new QScrollArea(&window);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->resize(window.size());
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(24, 0, 24, 24);
        line->setSpacing(16);
        line->addWidget(new QWidget, 1);
        card = new FirewallCard(nullptr, [](std::function<QCoro::Task<>()>, QString) {});
        line->addWidget(card, 1, Qt::AlignTop);
        area->setWidget(content);
        window.show();
        bench::pump(100);
    }
};

const QJsonObject& windowsState() {
    static const QJsonObject state{
        {"supported", true},
        {"enabled", true},
        {"mac", false},
        {"profiles", QJsonObject{{"domain", true}, {"private", true}, {"public", true}}},
        {"talvix", QJsonObject{{"created", true}, {"active", true}}}};
    return state;
}

// The rules answer as the engine sends it; `turnedOff` is the one rule switched off this time.
QByteArray rulesAnswer(int count, int turnedOff) {
    QJsonArray rules;
    for (int i = 0; i < count; ++i)
        rules.append(
            QJsonObject{{"name", QStringLiteral("Rule %1").arg(i)},
                        {"enabled", i != turnedOff},
                        {"action", i % 3 ? "Block" : "Allow"},
                        {"direction", i % 2 ? "Outbound" : "Inbound"},
                        {"program", i % 4 ? QStringLiteral("C:\\Games\\game%1.exe").arg(i) : QString()},
                        {"port", i % 5 ? QString::number(1000 + i) : QString()},
                        {"protocol", i % 2 ? "TCP" : "UDP"}});
    return QJsonDocument(rules).toJson(QJsonDocument::Compact);
}

QByteArray macAnswer(int count, int blocked) {
    QJsonArray apps;
    for (int i = 0; i < count; ++i)
        apps.append(QJsonObject{{"name", QStringLiteral("App %1").arg(i)},
                                {"path", QStringLiteral("/Applications/App %1.app").arg(i)},
                                {"allowed", i != blocked},
                                {"system", i % 4 == 0}});
    QJsonObject state{{"supported", true}, {"mac", true},        {"enabled", true},
                      {"stealth", false},  {"block_all", false}, {"apps", apps}};
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

// What the page does with a new rules answer: each element taken as an object, then the card.
void applyRules(FirewallCard* card, const QByteArray& answer) {
    QList<QJsonObject> rules;
    for (const QJsonValue& v : QJsonDocument::fromJson(answer).array())
        rules.append(v.toObject());
    card->setState(windowsState(), rules);
}

void applyMac(FirewallCard* card, const QByteArray& answer) {
    card->setState(QJsonDocument::fromJson(answer).object(), {});
}

// 1,000 rules (or macOS apps, all shown) read again with one of them changed: parsed, set into
// the rows the card already has, and the visible part drawn.
void reloadInPlace(benchmark::State& state, bool mac) {
    FirewallRig rig;
    const QByteArray answers[] = {mac ? macAnswer(1000, 1) : rulesAnswer(1000, 1),
                                  mac ? macAnswer(1000, 2) : rulesAnswer(1000, 2)};
    const auto apply = [&](const QByteArray& a) { mac ? applyMac(rig.card, a) : applyRules(rig.card, a); };
    apply(answers[0]);
    if (mac)
        rig.card->macForm()->showAllButton()->click();
    bench::pump(200);
    rig.window.repaint();
    const auto rowsNow = [&] {
        return mac ? rig.card->macForm()->apps()->itemCount() : rig.card->windowsForm()->rules()->itemCount();
    };
    bench::Timings reloads;
    for (auto _ : state) {
        reloads.time([&] {
            apply(answers[(reloads.runs + 1) % 2]);
            QCoreApplication::sendPostedEvents(); // the layout's own pass
            rig.area->viewport()->repaint();
        });
    }
    state.counters["rows"] = double(rowsNow());
    reloads.report(state, "reload");
}

void BM_FirewallThousandRulesReload(benchmark::State& state) {
    reloadInPlace(state, false);
}

void BM_MacThousandAppsReload(benchmark::State& state) {
    reloadInPlace(state, true);
}

// One scroll step through the card with 1,000 rows, drawn.
void scrollFrames(benchmark::State& state, bool mac) {
    FirewallRig rig;
    if (mac) {
        applyMac(rig.card, macAnswer(1000, 1));
        rig.card->macForm()->showAllButton()->click();
    } else {
        applyRules(rig.card, rulesAnswer(1000, 1));
    }
    bench::pump(200);
    rig.window.repaint();
    QScrollBar* bar = rig.area->verticalScrollBar();
    bench::Timings frames;
    for (auto _ : state) {
        frames.time([&] {
            bar->setValue((frames.runs * 97) % std::max(1, bar->maximum()));
            rig.area->viewport()->repaint();
        });
    }
    frames.report(state, "frame");
}

void BM_FirewallThousandRulesScrollFrame(benchmark::State& state) {
    scrollFrames(state, false);
}

void BM_MacThousandAppsScrollFrame(benchmark::State& state) {
    scrollFrames(state, true);
}

BENCHMARK(BM_InternetFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InternetAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_InternetWholePageAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_InternetStatusChange)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupTwoThousandEvents)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonitorTwoThousandApps)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirewallThousandRulesReload)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacThousandAppsReload)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirewallThousandRulesScrollFrame)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacThousandAppsScrollFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
