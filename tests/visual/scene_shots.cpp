// Shows one of the painted scenes, cards or dialogs of the kit in a small window, for
// screenshots (tools/shoot) and for the CPU figures of bench/scene_cpu.sh.
//
//   scene_shots MODE [--light] [--bench SECONDS]
//
// With --bench the program runs for that many seconds, then prints the CPU time it used as a
// share of one core and the number of frames painted, and quits.

#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/protection_state.h"
#include "kit/app_theme.h"
#include "kit/feature_card.h"
#include "kit/feature_grid.h"
#include "kit/glass_panel.h"
#include "kit/kit_assets.h"
#include "kit/permissions_panel.h"
#include "kit/rocket_progress.h"
#include "kit/scenes/caped_mongoose.h"
#include "kit/scenes/flight.h"
#include "kit/scenes/mongoose_flight.h"
#include "kit/scenes/mongoose_icon.h"
#include "kit/scenes/mongoose_painter.h"
#include "kit/scenes/mongoose_patrol.h"
#include "kit/scenes/scene_ticker.h"
#include "kit/scenes/shield_guard.h"
#include "kit/state_shield.h"
#include "kit/talvix_switch.h"
#include "support/demo_engine_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <csignal>
#include <cstdio>
#include <qcoro/qcorotimer.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace talvix;

namespace {

// Builds the one widget that the mode names, puts it in a themed top-level window and runs the
// event loop until a signal, a closed window or the end of a measurement stops it. The theme is
// installed before anything is built, because the builders copy its colours into palettes.
// Animated scenes get a shared event filter that adds each of their paints to a global counter,
// which the measurement resets and reads. Signals take a detour through a pipe, so that quitting
// happens in the event loop and not in the handler.
int g_frames = 0;
// The handler writes to end 1 and a socket notifier in main watches end 0. Both stay -1 if pipe()
// fails, and then no handler is installed either.
int g_quitPipe[2] = {-1, -1};
// Stays 0 in the modes that start no engine.
pid_t g_engine = 0;

// The screenshot tool ends the program with a signal: quit properly, so the demo engine this
// program may have started is stopped too.
void quitOnSignal(int) {
    // The test matters: kill() with 0 would signal this program's whole process group, and with -1
    // every process it may signal.
    if (g_engine > 0) // at once: the display may go away before the event loop gets here
        ::kill(g_engine, SIGTERM);
    // A handler may call only async-signal-safe functions, which kill() and write() are and Qt's
    // are not. The value of the byte means nothing; its arrival makes the read end readable.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_quitPipe[1], &byte, 1);
}

// Counts the paints of a widget (the scenes' own frames).
class PaintCounter : public QObject {
public:
    using QObject::QObject;

protected:
    // Runs before the watched widget gets the event and passes on the base class's answer, false,
    // so the widget still paints. Returning true here would swallow the paint.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++g_frames;
        return QObject::eventFilter(watched, event);
    }
};

// User plus system time of all threads of this process, in seconds: 1 s 250000 µs of user and
// 50000 µs of system time give 1.3. RUSAGE_SELF leaves out child processes, so a demo engine's
// work is not in the figure.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wraps the content in a parentless window, whose layout becomes responsible for placing it and
// makes it a child. The margins add to the size hint: MascotSheet's 1160 by 560 gives 1224 by 624.
QWidget* page(QWidget* content, const QMargins& margins = QMargins(32, 32, 32, 32)) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, shield().background);
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(margins);
    layout->addWidget(content);
    return window;
}

// The label has no parent; the caller must put it in a layout or parent it. The size is
// fractional, as in 11.5, which QFont::setPixelSize() cannot take as it accepts whole pixels only.
QLabel* text(const QString& value, double size, int weight, const QColor& color) {
    auto* label = new QLabel(value);
    QFont font = label->font();
    setPixelSizeF(font, size);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The dashboard's status hero around the guard scene.
QWidget* guardHero(bool wide, QObject* counter) {
    // The guard's other measures follow from this one: 210 gives 92.4 and 151.2, 160 gives 70.4
    // and 115.2.
    const double size = wide ? 210 : 160;
    auto* shieldView = new StateShield(ProtectionState::protected_, size);
    auto* guard = new ShieldGuard(shieldView, size, 0.44 * size, 0.72 * size,
                                  wide ? GuardSides::around : GuardSides::both, true);
    // A filter sees only the events sent to the object it is installed on, so it has to sit on the
    // stage itself; on the guard it would miss the stage's paints.
    guard->stage()->installEventFilter(counter);
    auto* row = new QWidget;
    // The cast gives both arms of the conditional a common type; two unrelated layout pointers
    // would not compile.
    auto* layout = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(row)) : new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(guard, 0, Qt::AlignCenter);
    layout->addSpacing(wide ? 48 : 20);
    auto* column = new QVBoxLayout;
    // Together with the stretch after the last label, this keeps the three texts vertically
    // centred in whatever height the column gets.
    column->addStretch();
    column->addWidget(text(QStringLiteral("PROTECTED"), 11.5, 800, shield().safe));
    column->addWidget(text(QStringLiteral("You are protected"), 38, 600, AppTheme::instance().foreground()));
    column->addWidget(
        text(QStringLiteral("Real-time protection is watching your files."), 14, 400, shield().muted));
    column->addStretch();
    layout->addLayout(column, 1);
    auto* panel = new GlassPanel(row, QMargins(8, 8, 40, 8));
    panel->setGlow(shield().safe);
    return panel;
}

// The caped mascot at two efforts, facing left and mirrored.
class MascotSheet : public QWidget {
public:
    QSize sizeHint() const override { return QSize(1160, 560); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const struct {
            QPointF at;
            double scale;
            double effort;
            double blink;
        } figures[] = {
            {{10, -40}, 2.2, 0.3, 0},
            {{590, -40}, 2.2, 1.0, 0},
            {{10, 240}, 2.2, 0.3, 1},
        };
        for (const auto& f : figures) {
            caped::Pose pose;
            pose.effort = f.effort;
            // Brow and cape switch at an effort of 0.5 and do not blend: the 0.3 figures get 0 and
            // 0, the 1.0 figure gets 1 and -8.
            pose.brow = f.effort > 0.5 ? 1 : 0;
            pose.capeLift = f.effort > 0.5 ? -8 : 0;
            pose.blink = f.blink;
            // Fixed values in place of a running clock, so that each run draws the same picture.
            pose.time = 0.7;
            pose.capePhase = 1.3;
            p.save();
            // Moving before scaling keeps the offset in widget pixels. The other way round, 590
            // would be scaled too and land at 1298.
            p.translate(f.at);
            p.scale(f.scale, f.scale);
            caped::paintCapedMongoose(p, pose);
            p.restore();
        }
        // Mirrored, as the flight scene draws it: faces right.
        caped::Pose pose;
        pose.effort = 0.65;
        p.save();
        // With a negative x scale the figure grows leftwards from its origin, so the origin goes
        // to the right edge of the cell: design x 0 lands at 1140 and x 250 at 590, inside the
        // sheet's 1160.
        p.translate(590 + 2.2 * 250, 240);
        p.scale(-2.2, 2.2);
        caped::paintCapedMongoose(p, pose);
        p.restore();
    }
};

// The walking mongoose: poses at 1.3 times the design size, patrol frames at their real size and
// the settings icons.
class WalkerSheet : public QWidget {
public:
    QSize sizeHint() const override { return QSize(1160, 640); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const struct {
            QPointF at;
            double nearStep, farStep, stand, swing, tilt;
            const char* label;
        } poses[] = {
            {{0, 0}, 0, 1, 0, 0.45, 0, "walk, near legs back"},
            {{290, 0}, 1, 0, 0, 0.45, 0, "walk, near legs forward"},
            {{580, 0}, 0, 0, 1, 0.7, 0, "standing"},
            {{870, 0}, 0.5, 0, 0, 0.7, 0, "mid-stride (icon)"},
            {{0, 300}, 0, 0, 0, 0.45, -14, "sniff, snout down"},
            {{290, 300}, 0, 0, 0.6, 0.45, 10, "sniff, snout up"},
        };
        // Set before the loop, so each save() includes it and each restore() brings it back for
        // the label, whatever pen the figure's painting left.
        p.setPen(shield().muted);
        for (const auto& pose : poses) {
            p.save();
            p.translate(pose.at + QPointF(20, 0));
            p.scale(1.3, 1.3);
            paintMongoose(p, pose.nearStep, pose.farStep, pose.stand, pose.swing, 9, pose.tilt);
            p.restore();
            // Drawn after restore(), so the label is neither enlarged by 1.3 nor tilted with the
            // figure.
            p.drawText(pose.at + QPointF(40, 215), QString::fromLatin1(pose.label));
        }
        // Patrol frames at real size: facing right, left, and sniffing with the ring.
        const QSizeF box(patrol::kBoxWidth, patrol::kBoxHeight);
        const patrol::Look frames[] = {
            patrol::lookFor(patrol::Mode::walk, 0.1, 0, 1, false),
            patrol::lookFor(patrol::Mode::walk, 0.6, 0, -1, false),
            patrol::lookFor(patrol::Mode::sniff, 0, 1.6, 1, false),
            patrol::lookFor(patrol::Mode::sniff, 0, 0.15, -1, false),
        };
        for (int i = 0; i < 4; ++i) {
            p.save();
            // Two columns and two rows: i = 1 goes to (750, 330), i = 2 to (620, 420).
            p.translate(620 + 130 * (i % 2), 330 + 90 * (i / 2));
            patrol::paintPatrol(p, box, frames[i], shield().accent);
            p.restore();
        }
        // The settings icons, at 24 px and at 96 px.
        p.save();
        // The moves below add up until the restore(): the icons start at x 620, 660, 720 and 840.
        p.translate(620, 530);
        MongooseIcon::paint(p, QSizeF(24, 24), false, true);
        p.translate(40, 0);
        MongooseIcon::paint(p, QSizeF(24, 24), true, false);
        // Half the difference between 96 and 24, so large and small icons share a centre line: 530
        // + 12 and 494 + 48 are both 542.
        p.translate(60, -36);
        MongooseIcon::paint(p, QSizeF(96, 96), false, true);
        p.translate(120, 0);
        MongooseIcon::paint(p, QSizeF(96, 96), true, false);
        p.restore();
    }
};

// A shell in miniature: a sidebar of 244 px, a page, and the patrol along the content's bottom.
QWidget* patrolShell(QObject* counter) {
    auto* shell = new QWidget;
    shell->setFixedSize(1100, 360);
    auto* sidebar = new GlassPanel(text(QStringLiteral("Sidebar"), 14, 600, shield().muted),
                                   QMargins(20, 20, 20, 20), shell);
    // There is no layout in this shell, so everything is placed by hand. The panel ends at 232, 12
    // px before the strip begins.
    sidebar->setGeometry(0, 0, 232, 360);
    auto* page = text(QStringLiteral("A page: click through the strip below"), 20, 600,
                      AppTheme::instance().foreground());
    // Without a layout nothing else would adopt the label, and it would stay a separate, unshown
    // widget.
    page->setParent(shell);
    page->setGeometry(270, 40, 700, 40);
    // Made before the patrol on purpose: later siblings are stacked on top, so the strip covers
    // the button where they overlap. The printed line shows that a click got through.
    auto* button = new QPushButton(QStringLiteral("A button under the strip"), shell);
    button->setGeometry(600, 310, 240, 36);
    QObject::connect(button, &QPushButton::clicked, [] { std::printf("button clicked\n"); });
    auto* patrol = new MongoosePatrol(
        true, [] { std::printf("hide the mongoose\n"); }, QStringLiteral("Talvix is working…"), shell);
    patrol->setStrip(
        QRect(244, 360 - MongoosePatrol::kStripHeight, 1100 - 244, MongoosePatrol::kStripHeight));
    patrol->installEventFilter(counter);
    return shell;
}

QWidget* flightCard(bool done, QObject* counter) {
    auto* card = new QWidget;
    card->setFixedWidth(380);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scene = new MongooseFlight(done, 220, 24);
    scene->installEventFilter(counter);
    layout->addWidget(scene);
    // The 200 steps add up to 6.0 and run before the window is shown, so none of the way there is
    // seen.
    if (done) {
        // Show the settled picture at once.
        for (int i = 0; i < 200; ++i)
            scene->flight()->step(true, 0.03);
    }
    return card;
}

// The cards of a tool page in their grid.
QWidget* cardGrid() {
    auto* clean = new QPushButton(QStringLiteral("Clean now"));
    // A dynamic property, not one that QPushButton declares, so the compiler won't notice a
    // misspelt name.
    clean->setProperty("kind", QStringLiteral("filled"));
    auto* details = new QPushButton(QStringLiteral("Details"));
    // The three cards differ in what they fill in: two actions and a status, an accent with a
    // switch and a coloured status, and a single action. Fields left out keep their defaults, and
    // those given must follow the order of their declaration.
    QList<QWidget*> cards{
        new FeatureCard(
            QStringLiteral("cleaning_services"), QStringLiteral("Junk cleaner"),
            QStringLiteral("Removes temporary files, caches and logs that apps leave behind, so your "
                           "drive has room again."),
            {.actions = {clean, details}, .status = QStringLiteral("2.4 GB can be freed")}),
        new FeatureCard(QStringLiteral("speed"), QStringLiteral("Quick boost"),
                        QStringLiteral("Ends background apps that slow your PC down."),
                        {.accent = QColor(0xF5, 0x9E, 0x0B),
                         .trailing = new TalvixSwitch(true),
                         .status = QStringLiteral("Boosted 2 hours ago"),
                         .statusColor = shield().warning}),
        new FeatureCard(QStringLiteral("storage"), QStringLiteral("Large files"),
                        QStringLiteral("Finds the biggest files on your drives."),
                        {.actions = {new QPushButton(QStringLiteral("Find files"))}}),
    };
    return new FeatureGrid(cards);
}

// Keeps the progress dialog in its running state for a screenshot. The wait is a billion
// milliseconds, about 11.5 days, which still fits the timer's int. The timer lives in the
// coroutine's frame, so it survives the suspension.
QCoro::Task<QJsonObject> neverEnding() {
    QTimer timer;
    timer.start(1'000'000'000);
    co_await timer;
    co_return QJsonObject();
}

// Answers after 300 ms, with a result or an exception that reaches whoever awaits the task. The
// flag is taken by value because it is read after the suspension, when the caller's variable may
// be gone.
QCoro::Task<QJsonObject> quick(bool fail) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(300);
    co_await timer;
    if (fail)
        throw EngineException(QStringLiteral("The Talvix engine took too long to answer."));
    co_return QJsonObject{{"freed_mb", 1240}};
}

// Only the exact mode "rocket" runs on without end and only "rocket-failed" fails; any other name
// with that prefix, such as "rocket-done", succeeds.
void openRocket(QWidget* window, const QString& mode) {
    RocketProgress<QJsonObject> args;
    args.title = QStringLiteral("Cleaning your PC");
    args.steps = {{QStringLiteral("Looking for junk files…"), QStringLiteral("Junk files found")},
                  {QStringLiteral("Emptying caches…"), QStringLiteral("Caches emptied")},
                  {QStringLiteral("Removing old logs…"), QStringLiteral("Old logs removed")}};
    // For quick()'s result this reads "1240 MB freed. …"; a missing key would count as 0.
    args.summary = [](const QJsonObject& o) {
        return QStringLiteral("%1 MB freed. Your PC has room to breathe again.")
            .arg(o.value("freed_mb").toInt());
    };
    if (mode == QLatin1String("rocket"))
        args.task = [] { return neverEnding(); };
    else
        args.task = [fail = mode == QLatin1String("rocket-failed")] { return quick(fail); };
    // Window and arguments are parameters and not captures: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement. The returned task is dropped, and QCoro lets the coroutine run on without it.
    [](QWidget* w, RocketProgress<QJsonObject> a) -> QCoro::Task<> {
        co_await showRocketProgress<QJsonObject>(w, std::move(a));
    }(window, std::move(args));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ensureKitAssets();
    // The pipe must exist before the handlers that write to it. A signal that comes before exec()
    // is not lost, as its byte waits in the pipe until the loop runs.
    if (::pipe(g_quitPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QApplication::quit);
        std::signal(SIGTERM, quitOnSignal);
        std::signal(SIGINT, quitOnSignal);
    }
    const QStringList args = app.arguments();
    // The mode has to be the first argument; options in front of it would be taken for the mode.
    const QString mode = args.value(1, QStringLiteral("guard"));
    AppTheme::instance().setDark(!args.contains(QStringLiteral("--light")), false);
    AppTheme::instance().install(&app);
    const int benchAt = int(args.indexOf(QStringLiteral("--bench")));
    // Index 0 is the program's own name and -1 means absent. A missing or unreadable number
    // becomes 0, which turns the measurement off.
    const double benchSeconds = benchAt > 0 ? args.value(benchAt + 1).toDouble() : 0;

    // Handed only to the guard, flight and patrol scenes; a measurement of any other mode reports
    // 0 frames.
    auto* counter = new PaintCounter(&app);
    QWidget* content = nullptr;
    if (mode == QLatin1String("guard"))
        content = guardHero(true, counter);
    else if (mode == QLatin1String("guard-narrow"))
        content = guardHero(false, counter);
    else if (mode == QLatin1String("flight"))
        content = flightCard(false, counter);
    else if (mode == QLatin1String("flight-done"))
        content = flightCard(true, counter);
    else if (mode == QLatin1String("mascot"))
        content = new MascotSheet;
    else if (mode == QLatin1String("walker"))
        content = new WalkerSheet;
    else if (mode == QLatin1String("patrol"))
        content = patrolShell(counter);
    else if (mode == QLatin1String("cards"))
        content = cardGrid();
    // Declared out here to live until exec() returns. Locals are destroyed in reverse order, so
    // the client goes before the engine it talks to.
    std::unique_ptr<test::DemoEngineProcess> engine;
    std::unique_ptr<EngineClient> client;
    if (mode.startsWith(QLatin1String("permissions"))) {
        // The engine must not hold the caller's output open after this program ends.
        [[maybe_unused]] FILE* out = std::freopen("/dev/null", "w", stdout);
        // Must follow the redirection above, since a child process inherits the output that is
        // open when it starts.
        engine = std::make_unique<test::DemoEngineProcess>(0, 3);
        g_engine = pid_t(engine->pid());
        EngineClient::TestOptions options;
        options.port = engine->port();
        client = EngineClient::forTests(options);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->addWidget(text(QStringLiteral("Slim, on the dashboard"), 13, 600, shield().muted));
        // Both panels borrow the same client; the unique_ptr keeps ownership.
        layout->addWidget(new PermissionsPanel(
            client.get(), QSet<QString>{"notifications", "full_disk", "location"}, true));
        layout->addWidget(text(QStringLiteral("Full, in the settings"), 13, 600, shield().muted));
        layout->addWidget(new GlassPanel(new PermissionsPanel(client.get(), std::nullopt, false),
                                         QMargins(20, 14, 20, 14)));
        layout->addStretch(1);
        content = column;
    }
    if (mode.startsWith(QLatin1String("rocket"))) {
        content = text(QStringLiteral("A page under the dialog"), 20, 600, AppTheme::instance().foreground());
    }
    if (!content) {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    QWidget* window = page(content);
    window->setWindowTitle(QStringLiteral("Talvix scenes: ") + mode);
    window->resize(window->sizeHint());
    if (mode == QLatin1String("cards"))
        window->resize(960, 560);
    if (mode.startsWith(QLatin1String("permissions")))
        window->resize(680, 760);
    if (mode.startsWith(QLatin1String("rocket"))) {
        window->resize(700, 720);
        // Fires only once exec() runs, when the window is already on screen to carry the dialog.
        // With the window as context, the call is dropped if the window goes first.
        QTimer::singleShot(100, window, [window, mode] { openRocket(window, mode); });
    }
    window->show();

    if (benchSeconds > 0) {
        // Let the window settle, then measure.
        QTimer::singleShot(1000, [&] {
            // Forgets the paints of the first second, which belong to start-up.
            g_frames = 0;
            const double cpu0 = cpuSeconds();
            auto* wall = new QElapsedTimer;
            wall->start();
            // This lambda copies what it needs, since the outer one has returned by the time it
            // runs; for the same reason the stopwatch is on the heap.
            QTimer::singleShot(int(benchSeconds * 1000), [=] {
                const double used = cpuSeconds() - cpu0;
                // The measured time, not the requested one, because a timer may fire late. 0.25 s
                // of CPU over 5 s prints 5.00 %, and several busy threads can exceed 100 %.
                const double seconds = wall->elapsed() / 1000.0;
                std::printf("%s: %.2f %% of one core over %.1f s, %d frames (%.1f per second)\n",
                            qPrintable(mode), 100 * used / seconds, seconds, g_frames, g_frames / seconds);
                std::fflush(stdout);
                QApplication::quit();
            });
        });
    }
    return app.exec();
}
