/*
 * Draws a rounded tile with the mark on it, while a separate back layer paints the halo and shadow
 * that reach beyond the widget's box. A paced loop supplies the breath, which is eased and rounded
 * to steps; a changed step repaints the back layer and leaves the tile face alone. Showing, hiding
 * and motion changes all pass through one function that decides whether the loop runs.
 */
#include "kit/brand_tile.h"

#include "kit/app_theme.h"
#include "kit/curves.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/shadow.h"
#include "kit/talvix_mark.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace talvix {

BrandTile::BrandTile(double size, QWidget* parent) : QWidget(parent), m_size(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    m_pace = new PacedLoop(4000, true, this);
    m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintBack(p, box); });
    // Room for the halo (1.9 × the edge, grown by 6 %) and the tile's shadow.
    const int halo = int(std::ceil((1.9 * 1.06 - 1) / 2 * size));
    // Each side takes the larger of halo and shadow reach, so neither is cut off. At size 72 the
    // halo needs 0.507 × 72 = 36.5, rounded up to 37; the factor 1.06 must match the largest scale
    // in paintBack().
    const QMargins shadow = shadowReach({Qt::black, QPointF(0, 0.12 * size), 0.4 * size});
    m_back->setMargins(QMargins(std::max(halo, shadow.left()), std::max(halo, shadow.top()),
                                std::max(halo, shadow.right()), std::max(halo, shadow.bottom())));
    // The halo moves in steps of its breath: a tick that leaves it on its step repaints nothing
    // (each repaint also paints whatever lies under the halo, the page under a dialog included).
    connect(m_pace, &PacedLoop::valueChanged, this, [this] {
        const double step = breath();
        // Exact comparison works because breath() returns rounded steps; m_shown starts at -1,
        // outside its range, so the first tick repaints.
        if (step == m_shown)
            return;
        m_shown = step;
        m_back->update();
    });
    connect(&Motion::instance(), &Motion::changed, this, &BrandTile::sync);
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        update();
        m_back->update();
    });
}

BrandTile::~BrandTile() {
    m_pace->stop();
}

QSize BrandTile::sizeHint() const {
    return QSize(int(std::ceil(m_size)), int(std::ceil(m_size)));
}

double BrandTile::breath() const {
    if (Motion::instance().reducedMotion())
        return 0.5;
    // An eased value of 0.30 gives 4.8, rounds to 5 and returns 0.3125.
    return std::round(curves::easeInOut().valueForProgress(m_pace->value()) * kBreathSteps) / kBreathSteps;
}

void BrandTile::sync() {
    m_pace->run(isVisible() && Motion::instance().animate());
}

void BrandTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

void BrandTile::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    sync();
}

void BrandTile::paintBack(QPainter& p, const QRectF& box) {
    const ShieldColors& c = shield();
    const double s = m_size;
    const double e = breath();
    p.save();
    // From breath 0 to 1 the opacity goes from 0.75 to 1 and the scale from 1 to 1.06; at the
    // reduced-motion value 0.5 they are 0.875 and 1.03.
    p.setOpacity(0.75 + 0.25 * e);
    p.translate(box.center());
    p.scale(1 + 0.06 * e, 1 + 0.06 * e);
    const double r = 1.9 * s / 2;
    QRadialGradient halo(QPointF(0, 0), r);
    halo.setColorAt(0, withAlpha(c.accent, 0.5));
    halo.setColorAt(0.38, withAlpha(c.brand, 0.26));
    halo.setColorAt(0.68, withAlpha(c.brand, 0));
    halo.setColorAt(1, withAlpha(c.brand, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QPointF(0, 0), r, r);
    // Restored before the shadow is drawn, so the shadow neither fades nor grows with the breath.
    p.restore();
    paintShadow(p, box, 0.3 * s, {withAlpha(c.brand, 0.35), QPointF(0, 0.12 * s), 0.4 * s});
}

void BrandTile::paintEvent(QPaintEvent*) {
    const bool dark = AppTheme::instance().isDark();
    const double s = m_size;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by half the pen's width so the 1 px border stays inside the widget: at size 72 the
    // stroke spans 0 to 72.
    const QRectF tile(0.5, 0.5, s - 1, s - 1);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, dark ? QColor::fromRgba(0xFF15365A) : QColor(Qt::white));
    fill.setColorAt(1, dark ? QColor::fromRgba(0xFF0A1A2E) : QColor::fromRgba(0xFFE4F1FB));
    p.setBrush(fill);
    p.setPen(QPen(withAlpha(Qt::white, 0.16), 1));
    p.drawRoundedRect(tile, 0.3 * s, 0.3 * s);
    const double m = 0.82 * s;
    paintMark(p, QRectF((s - m) / 2, (s - m) / 2, m, m));
}

} // namespace talvix
