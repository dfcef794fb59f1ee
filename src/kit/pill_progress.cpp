/*
 * Draws a progress bar that either fills up to a value or, with no value, runs a line without end.
 * setValue() chooses the mode and sets m_shown, the fraction painted, directly or through a tween.
 * The ticker drives repaints only for the running line, and sync() has to follow each change of
 * mode or visibility to switch it. A new bar has no value, so it starts running once shown.
 */
#include "kit/pill_progress.h"

#include "kit/app_theme.h"
#include "kit/spinner.h"
#include "kit/tween.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace talvix {

PillProgress::PillProgress(int height, QWidget* parent) : QWidget(parent), m_ticker(new SpinnerTicker(this)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_ticker, &SpinnerTicker::tick, this, [this] { update(); });
}

PillProgress::~PillProgress() = default;

void PillProgress::setValue(std::optional<double> value) {
    if (value)
        value = std::clamp(std::isfinite(*value) ? *value : 0.0, 0.0, 1.0);
    if (value == m_value)
        return;
    m_value = value;
    if (value && m_growMs > 0) {
        if (!m_grow) {
            m_grow = new Tween(m_growMs, QEasingCurve::OutCubic, this);
            connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                m_shown = v.toDouble();
                update();
            });
        }
        // Starts from the fraction drawn now: a bar at 0.3 on its way to 0.5 that is given 0.8
        // goes on from 0.3.
        m_grow->play(m_shown, *value);
    } else {
        // A tween left running would overwrite m_shown on its next step. Losing the value resets
        // the fill to 0, so the next value grows from empty.
        if (m_grow)
            m_grow->stop();
        m_shown = value.value_or(0);
    }
    sync();
    update();
}

void PillProgress::setColor(std::optional<QColor> color) {
    m_color = color;
    update();
}

void PillProgress::setTrack(std::optional<QColor> track) {
    m_track = track;
    update();
}

void PillProgress::setGrowMs(int ms) {
    m_growMs = std::max(0, ms);
    if (m_grow)
        m_grow->setDuration(m_growMs);
}

bool PillProgress::growing() const {
    return m_grow && m_grow->state() == QAbstractAnimation::Running;
}

void PillProgress::sync() {
    m_ticker->setActive(!m_value && isVisible());
}

void PillProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const ShieldColors& c = shield();
    p.fillPath(pill, m_track ? *m_track : withAlpha(c.brand, 0.16));
    if (!m_value) {
        const double dpr = devicePixelRatioF();
        const QSize pixels(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
        // The ratio is compared as well as the size, since it sets the scale the mask is drawn at.
        // A 200 x 5 bar at 1.5 needs 300 x 8 pixels, 7.5 being rounded up.
        if (m_mask.size() != pixels || m_mask.devicePixelRatio() != dpr) {
            m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_mask.setDevicePixelRatio(dpr);
            m_mask.fill(Qt::transparent);
            QPainter mask(&m_mask);
            mask.setRenderHint(QPainter::Antialiasing);
            mask.fillPath(pill, Qt::white);
            mask.end();
            m_scratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_scratch.setDevicePixelRatio(dpr);
        }
        m_scratch.fill(Qt::transparent);
        QPainter line(&m_scratch);
        line.setRenderHint(QPainter::Antialiasing);
        paintLinearProgress(line, box, m_ticker->phaseMs(), m_color ? *m_color : c.accent);
        // Keeps the line only where the mask is opaque, in proportion to its alpha, which gives
        // smooth rounded ends.
        line.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        line.drawImage(QPointF(0, 0), m_mask);
        line.end();
        p.drawImage(QPointF(0, 0), m_scratch);
        return;
    }
    if (m_shown <= 0)
        return;
    // A short fill would stick out of the track's round end: 1 % of a 200 x 5 bar is 2 px wide but
    // still 5 px high.
    p.setClipPath(pill);
    QRectF done = box;
    done.setWidth(box.width() * m_shown);
    QPainterPath bar;
    bar.addRoundedRect(done, box.height() / 2, box.height() / 2);
    if (m_color) {
        p.fillPath(bar, *m_color);
    } else {
        // The gradient spans the whole bar, not the fill, so at 0.5 the fill ends midway between
        // the two colours.
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, c.brand);
        g.setColorAt(1, c.accent);
        p.fillPath(bar, g);
    }
}

void PillProgress::showEvent(QShowEvent*) {
    sync();
}

void PillProgress::hideEvent(QHideEvent*) {
    // Switched off directly, because isVisible() stays true when a window is minimised and sync()
    // would keep the ticker going.
    m_ticker->setActive(false);
}

} // namespace talvix
