#include "kit/scenes/mongoose_patrol.h"

#include "kit/app_theme.h"
#include "kit/motion.h"
#include "kit/scenes/mongoose_painter.h"
#include "kit/scenes/scene_ticker.h"

#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvix {
namespace patrol {
namespace {

// Real timers rarely hit 0.2 s to the last bit: a gap of 0.2 s is simulated.
constexpr double kGapTolerance = 1e-9;

} // namespace

Look lookFor(Mode mode, double phase, double sniffTime, int dir, bool still) {
    Look look;
    look.facingRight = dir > 0;
    if (mode == Mode::sniff) {
        const double c = sniffTime;
        const double d = (c - 1.2) / 1.2;
        // Four quick dips of the snout, then it rises and comes back.
        look.headTilt = c < 1.2 ? -14 * std::abs(std::sin(4 * std::numbers::pi * c / 1.2))
                                : 10 * std::sin(std::numbers::pi * d);
        if (c > 1.2) {
            look.ring = std::clamp(d, 0.0, 1.0);
            look.stand = 0.6;
        }
        return look;
    }
    if (!still) {
        look.nearStep = (1 - std::cos(2 * std::numbers::pi * phase)) / 2;
        look.farStep = (1 - std::cos(2 * std::numbers::pi * (phase + 0.5))) / 2;
    }
    return look;
}

std::optional<Ring> ringFor(const QSizeF& box, const Look& look) {
    if (look.ring < 0)
        return std::nullopt;
    const double w = box.width();
    const double h = box.height();
    return Ring{QPointF(look.facingRight ? w - 2 : 2, 0.42 * h), 6 + 22 * look.ring, (1 - look.ring) * 0.6};
}

QRectF paintReach(const QSizeF& box) {
    // Ring: up to radius 28 with a 2 px stroke around a nose 2 px inside the box; shadow: 2 px
    // high around h - 1, blurred.
    return QRectF(QPointF(0, 0), box).adjusted(-30, -12, 30, 8);
}

void paintPatrol(QPainter& painter, const QSizeF& box, const Look& look, const QColor& ringColor) {
    const double w = box.width();
    const double h = box.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Ground shadow: an oval 0.55 w by 4 at (w / 2, h - 1), black at 12 %, blurred (sigma 2): a
    // radial falloff over the oval grown by two sigmas.
    {
        constexpr double sigma = 2;
        const double rx = 0.55 * w / 2 + 2 * sigma;
        const double ry = 2 + 2 * sigma;
        painter.save();
        painter.translate(w / 2, h - 1);
        painter.scale(rx, ry);
        QRadialGradient shade(QPointF(0, 0), 1);
        shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, float(0.12 * 0.7)));
        shade.setColorAt(0.45, QColor::fromRgbF(0, 0, 0, float(0.12 * 0.5)));
        shade.setColorAt(0.75, QColor::fromRgbF(0, 0, 0, float(0.12 * 0.15)));
        shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
        painter.setBrush(shade);
        painter.drawEllipse(QPointF(0, 0), 1.0, 1.0);
        painter.restore();
    }

    // Sniff ring, spreading from the nose and fading.
    if (const std::optional<Ring> ring = ringFor(box, look)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(ringColor, ringColor.alphaF() * ring->opacity), 2));
        painter.drawEllipse(ring->centre, ring->radius, ring->radius);
        painter.setPen(Qt::NoPen);
    }

    // The mongoose, mirrored to face right.
    const double s = w / 200;
    if (look.facingRight) {
        painter.translate(w, 0);
        painter.scale(-s, s);
    } else {
        painter.scale(s, s);
    }
    painter.translate(0, -8);
    paintMongoose(painter, look.nearStep, look.farStep, look.stand, 0.45, 3, look.headTilt);
    painter.restore();
}

PatrolSim::PatrolSim(quint64 seed) : m_random(seed) {}

PatrolSim::Tick PatrolSim::tick(double elapsed, bool active) {
    const double dt = m_last == 0 ? 0 : elapsed - m_last;
    m_last = elapsed;
    if (dt <= 0 || dt > kMaxGap + kGapTolerance)
        return Tick::skipped;
    return step(dt, active);
}

PatrolSim::Tick PatrolSim::step(double dt, bool active) {
    m_opacity = std::clamp(m_opacity + (active ? 1 : -1) * kFadePerSecond * dt, 0.0, 1.0);
    if (!active && m_opacity == 0) {
        m_x = kEntryX;
        m_dir = 1;
        return Tick::stopped;
    }
    if (m_mode == Mode::sniff) {
        m_sniffTime += dt;
        if (m_sniffTime > kSniffSeconds) {
            m_mode = Mode::walk;
            m_untilSniff = 4 + 5 * m_random.nextDouble();
        }
        return Tick::stepped;
    }
    m_phase += dt / kStepSeconds;
    m_x += kSpeed * m_dir * dt;
    const double right = maxX();
    if (m_x > right && m_dir > 0) {
        m_x = right;
        m_dir = -1;
    } else if (m_x < kEndMargin && m_dir < 0) {
        m_x = kEndMargin;
        m_dir = 1;
    }
    m_untilSniff -= dt;
    if (m_untilSniff <= 0 && m_x > kEndMargin && m_x < right) {
        m_mode = Mode::sniff;
        m_sniffTime = 0;
    }
    return Tick::stepped;
}

} // namespace patrol

namespace {

std::optional<quint64>& testSeed() {
    static std::optional<quint64> seed;
    return seed;
}

// The mongoose's box as a widget of the patrol's parent: takes the right click and shows the
// tooltip; paints nothing.
class PatrolHitArea : public QWidget {
public:
    explicit PatrolHitArea(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("mongoosePatrolHitArea"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // The menu opens on the press; no context-menu event goes on to the parent.
        setContextMenuPolicy(Qt::PreventContextMenu);
    }

    std::function<void(const QPoint&)> onSecondaryPress;

protected:
    void paintEvent(QPaintEvent*) override {}
    // Presses on the mongoose stop here, as the mongoose stands over what is below it.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::RightButton && onSecondaryPress)
            onSecondaryPress(event->globalPosition().toPoint());
    }
};

} // namespace

MongoosePatrol::MongoosePatrol(bool active, std::function<void()> onHide, const QString& tooltip,
                               QWidget* parent)
    : QWidget(parent), m_active(active), m_onHide(std::move(onHide)), m_tooltip(tooltip),
      m_sim(testSeed().value_or(SceneRandom::freshSeed())), m_ringColor(shield().accent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_ticker = new SceneTicker([this](double elapsed) { tick(elapsed); }, this);
    m_ticker->setMuted(true); // until shown
    adoptHitArea();
    connect(&Motion::instance(), &Motion::changed, this, [this] {
        sync();
        refresh(); // the legs stop or move again
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        m_ringColor = shield().accent;
        if (!m_painted.isEmpty())
            update(m_painted);
    });
    if (m_active)
        start();
    maskWhileIdle();
}

MongoosePatrol::~MongoosePatrol() {
    m_ticker->stop();
    if (m_menu)
        m_menu->close(); // deletes itself later
    delete m_hit.data();
}

void MongoosePatrol::setSeedForTests(std::optional<quint64> seed) {
    testSeed() = seed;
}

QSize MongoosePatrol::sizeHint() const {
    return QSize(800 + kOverhang, kStripHeight);
}

void MongoosePatrol::setActive(bool active) {
    m_active = active;
    if (m_active && !m_ticker->isActive())
        start();
    refresh();
}

void MongoosePatrol::setOnHide(std::function<void()> onHide) {
    m_onHide = std::move(onHide);
}

void MongoosePatrol::setTooltip(const QString& tooltip) {
    m_tooltip = tooltip;
    if (m_hit)
        m_hit->setToolTip(tooltip);
}

void MongoosePatrol::setStrip(const QRect& strip) {
    setGeometry(strip.adjusted(-kOverhang, 0, 0, 0));
}

QRect MongoosePatrol::strip() const {
    return geometry().adjusted(kOverhang, 0, 0, 0);
}

patrol::Look MongoosePatrol::look() const {
    return m_sim.look(Motion::instance().reducedMotion());
}

QRectF MongoosePatrol::mongooseBox() const {
    if (m_sim.hidden(m_active))
        return {};
    return QRectF(kOverhang + m_sim.x(), height() - patrol::kBoxLift - patrol::kBoxHeight, patrol::kBoxWidth,
                  patrol::kBoxHeight);
}

void MongoosePatrol::start() {
    m_sim.restart();
    m_ticker->start();
}

void MongoosePatrol::sync() {
    m_ticker->setMuted(!isVisible());
}

void MongoosePatrol::tick(double elapsed) {
    switch (m_sim.tick(elapsed, m_active)) {
    case patrol::PatrolSim::Tick::skipped:
        return;
    case patrol::PatrolSim::Tick::stopped:
        m_ticker->stop();
        break;
    case patrol::PatrolSim::Tick::stepped:
        break;
    }
    refresh();
}

QRect MongoosePatrol::reachRect() const {
    const QRectF box = mongooseBox();
    if (box.isEmpty())
        return {};
    return patrol::paintReach(box.size()).translated(box.topLeft()).toAlignedRect().adjusted(-1, -1, 1, 1) &
           rect();
}

// Repaints where the mongoose was and where it is now, and moves its hit area along.
void MongoosePatrol::refresh() {
    const QRect now = reachRect();
    const QRect dirty = m_painted.isEmpty() ? now : now.isEmpty() ? m_painted : (m_painted | now);
    m_painted = now;
    maskWhileIdle();
    placeHitArea();
    if (dirty.isEmpty())
        return;
    m_lastDirty = dirty;
    update(dirty);
}

// Qt paints an opaque widget alone only while nothing see-through lies over it: the empty strip
// over the bottom of the page made every beat of a status dot under it paint the page from the
// window down. With nothing to show, a mask outside its box leaves the strip out of Qt's way.
void MongoosePatrol::maskWhileIdle() {
    const QRegion outside(-1, -1, 1, 1);
    if (m_painted.isEmpty() && mask() != outside)
        setMask(outside);
    else if (!m_painted.isEmpty() && !mask().isEmpty())
        clearMask();
}

void MongoosePatrol::paintEvent(QPaintEvent* event) {
    const QRectF box = mongooseBox();
    if (box.isEmpty() || !event->rect().intersects(m_painted))
        return;
    const patrol::Look frame = look();
    const double opacity = m_sim.opacity();
    QPainter painter(this);
    if (opacity >= 1) {
        painter.translate(box.topLeft());
        patrol::paintPatrol(painter, box.size(), frame, m_ringColor);
        return;
    }
    // Fading: the picture as one layer, so the overlapping parts do not show through each other.
    const QRect area = patrol::paintReach(box.size()).translated(box.topLeft()).toAlignedRect();
    const double dpr = devicePixelRatioF();
    QImage layer(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter into(&layer);
        into.translate(box.topLeft() - QPointF(area.topLeft()));
        patrol::paintPatrol(into, box.size(), frame, m_ringColor);
    }
    painter.setOpacity(opacity);
    painter.drawImage(area.topLeft(), layer);
}

void MongoosePatrol::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_sim.setWidth(std::max(0, width() - kOverhang));
    m_painted = {};
    refresh();
}

void MongoosePatrol::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeHitArea();
}

void MongoosePatrol::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
    placeHitArea();
}

void MongoosePatrol::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    sync();
    placeHitArea();
}

bool MongoosePatrol::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        adoptHitArea();
        break;
    case QEvent::ZOrderChange:
        stackHitArea();
        break;
    default:
        break;
    }
    return handled;
}

// The hit area lives beside the patrol, in the same parent.
void MongoosePatrol::adoptHitArea() {
    QWidget* parent = parentWidget();
    if (!parent) {
        if (m_hit)
            m_hit->hide();
        return;
    }
    if (!m_hit) {
        auto* hit = new PatrolHitArea(parent);
        hit->onSecondaryPress = [this](const QPoint& global) { openMenu(global); };
        hit->setToolTip(m_tooltip);
        hit->hide();
        m_hit = hit;
    } else if (m_hit->parentWidget() != parent) {
        m_hit->setParent(parent);
    }
    stackHitArea();
    placeHitArea();
}

// Directly above the patrol, below whatever was above it.
void MongoosePatrol::stackHitArea() {
    QWidget* parent = parentWidget();
    if (!m_hit || !parent || m_hit->parentWidget() != parent)
        return;
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size(); ++i) {
        auto* widget = qobject_cast<QWidget*>(siblings[i]);
        if (widget && widget != m_hit && !widget->isWindow()) {
            m_hit->stackUnder(widget);
            return;
        }
    }
    m_hit->raise();
}

void MongoosePatrol::placeHitArea() {
    if (!m_hit || m_hit->parentWidget() != parentWidget() || !parentWidget())
        return;
    const QRectF box = mongooseBox();
    const bool shown = isVisible() && !box.isEmpty();
    if (shown)
        m_hit->setGeometry(box.translated(pos()).toAlignedRect());
    if (m_hit->isHidden() == shown)
        m_hit->setVisible(shown);
}

void MongoosePatrol::openMenu(const QPoint& global) {
    // Without a parent: the callback may delete the patrol (and so its children) while the menu
    // is still handling the click. The patrol closes its menu when it goes.
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu;
    m_menu = menu;
    menu->setObjectName(QStringLiteral("mongoosePatrolMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* hide = menu->addAction(tr("Hide the mongoose"));
    hide->setData(QStringLiteral("hide"));
    QPointer<MongoosePatrol> self(this);
    connect(
        menu, &QMenu::triggered, this,
        [self](QAction* action) {
            if (!self || action->data().toString() != QLatin1String("hide"))
                return;
            // The callback may take the patrol away.
            const std::function<void()> onHide = self->m_onHide;
            if (onHide)
                onHide();
        },
        Qt::SingleShotConnection);
    menu->popup(global);
}

} // namespace talvix
