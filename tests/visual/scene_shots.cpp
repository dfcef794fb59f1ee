// Shows one of the painted scenes, cards or dialogs of the kit in a small window, for
// screenshots (tools/shoot) and for the CPU figures of bench/scene_cpu.sh.
//
//   scene_shots MODE [--light] [--bench SECONDS]
//
// With --bench the program runs for that many seconds, then prints the CPU time it used as a
// share of one core and the number of frames painted, and quits.

#include "core/engine/protection_state.h"
#include "kit/app_theme.h"
#include "kit/glass_panel.h"
#include "kit/kit_assets.h"
#include "kit/scenes/caped_mongoose.h"
#include "kit/scenes/flight.h"
#include "kit/scenes/mongoose_flight.h"
#include "kit/scenes/scene_ticker.h"
#include "kit/scenes/shield_guard.h"
#include "kit/state_shield.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <sys/resource.h>

using namespace talvix;

namespace {

int g_frames = 0;

// Counts the paints of a widget (the scenes' own frames).
class PaintCounter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++g_frames;
        return QObject::eventFilter(watched, event);
    }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
    const double size = wide ? 210 : 160;
    auto* shieldView = new StateShield(ProtectionState::protected_, size);
    auto* guard = new ShieldGuard(shieldView, size, 0.44 * size, 0.72 * size,
                                  wide ? GuardSides::around : GuardSides::both, true);
    guard->stage()->installEventFilter(counter);
    auto* row = new QWidget;
    auto* layout = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(row)) : new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(guard, 0, Qt::AlignCenter);
    layout->addSpacing(wide ? 48 : 20);
    auto* column = new QVBoxLayout;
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
            pose.brow = f.effort > 0.5 ? 1 : 0;
            pose.capeLift = f.effort > 0.5 ? -8 : 0;
            pose.blink = f.blink;
            pose.time = 0.7;
            pose.capePhase = 1.3;
            p.save();
            p.translate(f.at);
            p.scale(f.scale, f.scale);
            caped::paintCapedMongoose(p, pose);
            p.restore();
        }
        // Mirrored, as the flight scene draws it: faces right.
        caped::Pose pose;
        pose.effort = 0.65;
        p.save();
        p.translate(590 + 2.2 * 250, 240);
        p.scale(-2.2, 2.2);
        caped::paintCapedMongoose(p, pose);
        p.restore();
    }
};

QWidget* flightCard(bool done, QObject* counter) {
    auto* card = new QWidget;
    card->setFixedWidth(380);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scene = new MongooseFlight(done, 220, 24);
    scene->installEventFilter(counter);
    layout->addWidget(scene);
    if (done) {
        // Show the settled picture at once.
        for (int i = 0; i < 200; ++i)
            scene->flight()->step(true, 0.03);
    }
    return card;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ensureKitAssets();
    const QStringList args = app.arguments();
    const QString mode = args.value(1, QStringLiteral("guard"));
    AppTheme::instance().setDark(!args.contains(QStringLiteral("--light")), false);
    AppTheme::instance().install(&app);
    const int benchAt = int(args.indexOf(QStringLiteral("--bench")));
    const double benchSeconds = benchAt > 0 ? args.value(benchAt + 1).toDouble() : 0;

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
    if (!content) {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    QWidget* window = page(content);
    window->setWindowTitle(QStringLiteral("Talvix scenes: ") + mode);
    window->resize(window->sizeHint());
    window->show();

    if (benchSeconds > 0) {
        // Let the window settle, then measure.
        QTimer::singleShot(1000, [&] {
            g_frames = 0;
            const double cpu0 = cpuSeconds();
            auto* wall = new QElapsedTimer;
            wall->start();
            QTimer::singleShot(int(benchSeconds * 1000), [=] {
                const double used = cpuSeconds() - cpu0;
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
