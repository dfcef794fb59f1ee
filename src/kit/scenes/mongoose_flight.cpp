/*
 * Advances the flight simulation from a ticker and paints it as a scene with rounded corners. Each
 * tick is cut into small simulation steps, and the flight's changed signal requests the repaint.
 * paintEvent draws the scene into a cached image, cuts its corners with a cached mask and copies
 * the result to the widget. sync() decides whether the ticker may start, from visibility, reduced
 * motion and whether a finished scene has settled, so code that changes one of these calls it
 * afterwards.
 */
#include "kit/scenes/mongoose_flight.h"

#include "kit/app_theme.h"
#include "kit/motion.h"
#include "kit/scenes/flight.h"
#include "kit/scenes/flight_painter.h"
#include "kit/scenes/scene_ticker.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

// A longer gap between ticks counts as this much, so the scene does not leap ahead after a stall.
constexpr double kMaxFrameSeconds = 0.25;
constexpr double kSliceSeconds = 0.03;

flight::FlightColors themeColors() {
    const ShieldColors& c = shield();
    return {c.brand, c.accent, c.safe};
}

} // namespace

MongooseFlight::MongooseFlight(bool done, double height, double radius, QWidget* parent)
    : QWidget(parent), m_done(done), m_height(height), m_radius(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(height)));
    // A child of this widget, so it is deleted in the base destructor, after m_painter, which
    // holds a pointer to it.
    m_flight = new flight::Flight(flight::kSeed, this);
    m_painter = std::make_unique<flight::FlightPainter>(m_flight, themeColors(),
                                                        AppTheme::instance().isDark(), radius);
    m_ticker = new SceneTicker([this](double elapsed) { tick(elapsed); }, this);
    m_ticker->setMuted(true); // until shown
    connect(m_flight, &flight::Flight::changed, this, qOverload<>(&QWidget::update));
    connect(&Motion::instance(), &Motion::changed, this, &MongooseFlight::sync);
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        m_painter->setColors(themeColors());
        m_painter->setDark(AppTheme::instance().isDark());
        update();
    });
    sync();
}

MongooseFlight::~MongooseFlight() {
    // The ticker is a child too and outlives this class's own members, so it is stopped before
    // they go.
    m_ticker->stop();
}

QSize MongooseFlight::sizeHint() const {
    return QSize(380, int(std::ceil(m_height)));
}

QSize MongooseFlight::minimumSizeHint() const {
    return QSize(0, int(std::ceil(m_height)));
}

void MongooseFlight::setCornerColor(const QColor& color) {
    m_cornerColor = color;
    // With this attribute Qt no longer clears the background, so it is set only for a fully opaque
    // colour; otherwise the parent has to show through the corners.
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    update();
}

void MongooseFlight::setDone(bool done) {
    if (m_done && !done)
        m_flight->restart();
    m_done = done;
    sync();
}

void MongooseFlight::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

void MongooseFlight::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    sync();
}

void MongooseFlight::sync() {
    m_ticker->setMuted(!isVisible());
    if (Motion::instance().reducedMotion()) {
        m_ticker->stop();
        m_flight->hold(m_done);
        return;
    }
    // A running ticker keeps its m_last: zeroing it midway would make the next tick see a false
    // gap.
    if (m_ticker->isActive())
        return;
    if (m_done && m_flight->settle() >= 1)
        return;
    m_last = 0;
    m_ticker->start();
}

void MongooseFlight::tick(double elapsed) {
    double dt = std::clamp(elapsed - m_last, 0.0, kMaxFrameSeconds);
    m_last = elapsed;
    // A gap of 0.25 s becomes eight steps of 0.03 and one of 0.01. The small threshold keeps a
    // rounding remainder from costing an extra step.
    while (dt > 1e-9) {
        const double s = std::min(dt, kSliceSeconds);
        m_flight->step(m_done, s);
        dt -= s;
    }
    if (m_done && m_flight->settle() >= 1)
        m_ticker->stop(); // the last picture stays
}

const QImage& MongooseFlight::cornerMask(const QSize& pixels, double dpr) {
    // The radius never changes after construction, so only a new pixel size or scale makes the
    // mask stale.
    if (m_mask.size() != pixels || m_maskDpr != dpr) {
        m_maskDpr = dpr;
        m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_mask.setDevicePixelRatio(dpr);
        m_mask.fill(Qt::transparent);
        QPainter p(&m_mask);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels) / dpr), m_radius, m_radius);
        p.fillPath(path, Qt::white);
    }
    return m_mask;
}

void MongooseFlight::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    // Rounded up so that a fractional scale leaves no uncovered edge: 301 units at 1.5 give 452
    // pixels.
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (pixels.isEmpty())
        return;
    if (m_frame.size() != pixels) {
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    m_frame.setDevicePixelRatio(dpr);
    {
        // Scoped so that this painter has ended before m_frame is drawn to the widget.
        QPainter p(&m_frame);
        m_painter->paintScene(p, QSizeF(size()));
        // Round corners, antialiased: keep the frame only inside the rounded rectangle. Only
        // the four corner squares need the mask.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        const QImage& mask = cornerMask(pixels, dpr);
        // In device pixels, with one spare for the soft edge: radius 24 at scale 1.5 gives 37.
        const int r = int(std::ceil(m_radius * dpr)) + 1;
        for (const QRect& corner :
             {QRect(0, 0, r, r), QRect(pixels.width() - r, 0, r, r), QRect(0, pixels.height() - r, r, r),
              QRect(pixels.width() - r, pixels.height() - r, r, r)}) {
            p.drawImage(QPointF(corner.topLeft()) / dpr, mask, corner);
        }
    }
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        // The same squares in logical units, filled first so that the colour shows where the frame
        // was cut away.
        const int r = int(std::ceil(m_radius)) + 1;
        for (const QRect& corner : {QRect(0, 0, r, r), QRect(width() - r, 0, r, r),
                                    QRect(0, height() - r, r, r), QRect(width() - r, height() - r, r, r)})
            painter.fillRect(corner, m_cornerColor);
    }
    painter.drawImage(QPointF(0, 0), m_frame);
}

} // namespace talvix
