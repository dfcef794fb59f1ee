#include "kit/brand_lockup.h"

#include "kit/app_theme.h"
#include "kit/shadow.h"
#include "kit/talvix_mark.h"
#include "kit/tween.h"
#include "kit/wordmark.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace talvix {
namespace {

constexpr double kGap = 10;

} // namespace

BrandLockup::BrandLockup(const QColor& tint, double scale, QWidget* parent)
    : QWidget(parent), m_tint(tint), m_shown(tint), m_scale(scale) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tintTween = new Tween(800, QEasingCurve(QEasingCurve::Linear), this);
    m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintBack(p, box); });
    const int reach = int(std::ceil(kGlowReach));
    m_back->setMargins(QMargins(reach, reach, reach, reach));
    connect(m_tintTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.value<QColor>();
        m_back->update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        updateGeometry();
        update();
        m_back->update();
    });
}

void BrandLockup::setTint(const QColor& tint) {
    if (tint == m_tint)
        return;
    m_tint = tint;
    m_tintTween->play(m_shown, tint);
}

double BrandLockup::markBox() const {
    // Desktop text is not scaled beyond the font size itself: the factor is 1.
    return 22 * m_scale / 0.62;
}

QSize BrandLockup::sizeHint() const {
    const double e = markBox();
    const QSizeF word = Wordmark::measure(m_scale);
    return QSize(int(std::ceil(e + kGap + word.width())), int(std::ceil(std::max(e, word.height()))));
}

void BrandLockup::paintBack(QPainter& p, const QRectF& box) {
    const double e = markBox();
    const QPointF centre(box.left() + e / 2, box.center().y());
    const double radius = e / 2 + kGlowReach;
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, withAlpha(m_shown, AppTheme::instance().isDark() ? 0.34 : 0.26));
    glow.setColorAt(1, withAlpha(m_shown, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
}

void BrandLockup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double e = markBox();
    const double h = height();
    paintMark(p, QRectF(0, (h - e) / 2, e, e));
    const QSizeF word = Wordmark::measure(m_scale);
    Wordmark::paint(p, QPointF(e + kGap, (h - word.height()) / 2), m_scale);
}

} // namespace talvix
