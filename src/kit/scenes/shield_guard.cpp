#include "kit/scenes/shield_guard.h"

#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/motion.h"
#include "kit/scenes/guard_painter.h"
#include "kit/scenes/scene_ticker.h"
#include "kit/shadow.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

constexpr double kShieldGuardMaxFrameSeconds = 0.25;
constexpr double kShieldGuardSliceSeconds = 0.03;

std::optional<quint64>& shieldGuardTestSeed() {
    static std::optional<quint64> seed;
    return seed;
}

// The painter's surface over the whole box; the pointer passes through it.
class GuardCanvas : public QWidget {
public:
    GuardCanvas(const guard::Guard* guard, double inner, double outer, QWidget* parent)
        : QWidget(parent), painter(guard, inner, outer, shield().accent, AppTheme::instance().isDark()) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    guard::GuardPainter painter;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painter.paint(p, QSizeF(size()));
    }
};

} // namespace

ShieldGuard::ShieldGuard(QWidget* shield, double size, double innerRadius, double outerRadius,
                         GuardSides sides, bool active, QWidget* parent)
    : QWidget(parent), m_shield(shield), m_size(size), m_inner(innerRadius), m_outer(outerRadius),
      m_sides(sides), m_active(active) {
    m_guard = new guard::Guard(shieldGuardTestSeed().value_or(SceneRandom::freshSeed()), this);
    // On the shield's clock: a beat and a guard frame are painted in one pass.
    m_ticker = new SceneTicker([this](double elapsed) { tick(elapsed); },
                               SceneTicker::Clock::frameClockHalves, this);
    m_sleepTimer = new QTimer(this);
    m_sleepTimer->setSingleShot(true);
    m_sleepTimer->setTimerType(Qt::PreciseTimer);
    connect(m_sleepTimer, &QTimer::timeout, this, &ShieldGuard::wake);

    setPaintsNothing(this); // what it shows is on the stage
    m_stage = new BackLayer(this, {});
    m_stage->setSpill(true); // the scene is not cut by the box it stands in
    m_stage->installEventFilter(this);
    if (m_shield)
        m_shield->setParent(m_stage);
    m_canvas = new GuardCanvas(m_guard, m_inner, m_outer, m_stage);
    m_canvas->raise();
    setAttribute(Qt::WA_TransparentForMouseEvents);

    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    m_stage->setMargins(QMargins(reach(), reach(), reach(), reach()));
    layoutStage();

    connect(m_guard, &guard::Guard::changed, this, [this] {
        if (m_inTick)
            m_dirty = true;
        else
            refresh();
    });
    connect(&Motion::instance(), &Motion::changed, this, &ShieldGuard::sync);
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        if (!m_stage)
            return;
        auto* canvas = static_cast<GuardCanvas*>(m_canvas);
        canvas->painter.setColor(talvix::shield().accent);
        canvas->painter.setDark(AppTheme::instance().isDark());
        if (!m_painted.isEmpty())
            m_canvas->update(m_painted);
    });
    m_ticker->setMuted(true); // until shown
    placeShield();
    sync();
}

ShieldGuard::~ShieldGuard() {
    m_sleepTimer->stop();
    m_ticker->stop();
    delete m_stage; // its canvas paints from the guard, which goes with this widget (unless the
                    // host went first and took the stage with it)
}

QWidget* ShieldGuard::stage() const {
    return m_stage;
}

int ShieldGuard::reach() const {
    // Threats appear at the outer radius and glow up to 40 px around it; the shield may be
    // larger than the box too.
    double half = m_outer + 40;
    if (m_shield)
        half = std::max({half, m_shield->width() / 2.0, m_shield->height() / 2.0});
    return std::max(0, int(std::ceil(half - m_size / 2)));
}

QRect ShieldGuard::shieldBox() const {
    if (!m_shield)
        return {};
    // Placed as placeShield() places it on the stage, less the recoil.
    const QSize s = m_shield->size();
    const int r = reach();
    return {QPoint((width() + 2 * r - s.width()) / 2 - r, (height() + 2 * r - s.height()) / 2 - r), s};
}

void ShieldGuard::setPictureUnder(const QRect& box) {
    m_pictureUnder = box;
    if (m_stage)
        m_stage->setUnderPicture(box.translated(reach(), reach()));
}

void ShieldGuard::setSeedForTests(std::optional<quint64> seed) {
    shieldGuardTestSeed() = seed;
}

QSize ShieldGuard::sizeHint() const {
    return size();
}

void ShieldGuard::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    sync();
}

void ShieldGuard::setMetrics(double size, double innerRadius, double outerRadius) {
    m_size = size;
    m_inner = innerRadius;
    m_outer = outerRadius;
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    if (!m_stage)
        return;
    static_cast<GuardCanvas*>(m_canvas)->painter.setRadii(innerRadius, outerRadius);
    m_stage->setMargins(QMargins(reach(), reach(), reach(), reach()));
    layoutStage();
    setPictureUnder(m_pictureUnder);
    m_canvas->update();
}

void ShieldGuard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

void ShieldGuard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    sync();
}

bool ShieldGuard::eventFilter(QObject* watched, QEvent* event) {
    // The type first: during the stage's own destruction its pointer must not be looked at.
    if (event->type() == QEvent::Resize && watched == m_stage)
        layoutStage();
    return QWidget::eventFilter(watched, event);
}

void ShieldGuard::layoutStage() {
    if (!m_stage)
        return;
    m_canvas->setGeometry(m_stage->rect());
    placeShield();
}

void ShieldGuard::sync() {
    const bool muted = !isVisible() || !Motion::instance().tickersOn();
    const bool run = m_active && !Motion::instance().reducedMotion();
    if (m_sleeping && (muted || !run))
        endSleep();
    m_ticker->setMuted(!isVisible());
    if (!run) {
        m_ticker->stop();
        m_guard->clear();
        return;
    }
    if (!m_ticker->isActive() && !m_sleeping) {
        m_last = 0;
        m_ticker->start();
    }
}

void ShieldGuard::tick(double elapsed) {
    double dt = std::clamp(elapsed - m_last, 0.0, kShieldGuardMaxFrameSeconds);
    m_last = elapsed;
    m_inTick = true;
    while (dt > 1e-9) {
        const double h = std::min(dt, kShieldGuardSliceSeconds);
        m_guard->step(m_sides, h, m_inner);
        dt -= h;
    }
    m_inTick = false;
    if (m_dirty) {
        m_dirty = false;
        refresh();
    }
    if (m_guard->idle())
        sleep();
}

// Between two threats nothing is on screen: stop requesting frames until the next spawn.
void ShieldGuard::sleep() {
    m_ticker->stop();
    m_guard->wait(0); // puts the shield exactly in place
    placeShield();
    m_sleeping = true;
    m_sleepFromUs = SceneTicker::nowUs();
    m_sleepTimer->start(std::max(0, int(std::ceil(m_guard->untilSpawn() * 1000))));
}

// The time slept counts towards the next spawn.
void ShieldGuard::endSleep() {
    if (!m_sleeping)
        return;
    m_sleeping = false;
    m_sleepTimer->stop();
    m_guard->wait(double(SceneTicker::nowUs() - m_sleepFromUs) / 1e6);
}

void ShieldGuard::wake() {
    endSleep();
    sync();
}

void ShieldGuard::wakeForTests() {
    if (m_sleeping)
        wake();
}

void ShieldGuard::placeShield() {
    if (!m_shield || !m_stage)
        return;
    const QPointF recoil = m_guard->recoil();
    const QSize s = m_shield->size();
    m_shield->move((m_stage->width() - s.width()) / 2 + int(std::lround(recoil.x())),
                   (m_stage->height() - s.height()) / 2 + int(std::lround(recoil.y())));
}

void ShieldGuard::refresh() {
    if (!m_stage)
        return;
    placeShield();
    auto* canvas = static_cast<GuardCanvas*>(m_canvas);
    const QRegion now = canvas->painter.region(QSizeF(m_canvas->size()));
    // What it painted last time goes, what it paints now comes.
    QRegion dirty = m_painted + now;
    m_painted = now;
    if (dirty.isEmpty())
        return;
    QRegion grown;
    for (const QRect& r : dirty)
        grown += r.adjusted(-1, -1, 1, 1);
    grown &= m_canvas->rect();
    m_lastDirty = grown.boundingRect();
    m_lastDirtyRegion = grown;
    m_canvas->update(grown);
}

} // namespace talvix
