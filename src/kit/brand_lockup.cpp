#include "kit/brand_lockup.h"

#include "kit/app_theme.h"
#include "kit/pattern_background.h"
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
    const double alpha = AppTheme::instance().isDark() ? 0.34 : 0.26;
    const QTransform to = p.deviceTransform();
    if (to.type() > QTransform::TxScale) {
        paintGlow(p, centre, radius, m_shown, alpha);
        return;
    }
    // Qt keeps every gradient it fills with (up to 60, 12 KB each, for good), and each frame of
    // a tint change brought a colour of its own: the glow is filled in white on the same device
    // pixels, given its colour and laid down, so every colour uses the one gradient.
    const QRect pixels =
        to.mapRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius)).toAlignedRect();
    // The same glow on the same pixels (every repaint at rest) is laid down again as it was.
    const QRectF disc = to.mapRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius))
                            .translated(-pixels.topLeft());
    const QRgb color = withAlpha(m_shown, alpha).rgba();
    if (m_glow.isNull() || m_glow.size() != pixels.size() || m_glowDisc != disc || m_glowColor != color) {
        QImage glow(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        {
            QPainter g(&glow);
            g.setRenderHints(p.renderHints());
            g.setTransform(to * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
            QRadialGradient white(centre, radius);
            white.setColorAt(0, withAlpha(Qt::white, alpha));
            white.setColorAt(1, withAlpha(Qt::white, 0));
            g.setPen(Qt::NoPen);
            g.setBrush(white);
            g.drawEllipse(centre, radius, radius);
            g.setCompositionMode(QPainter::CompositionMode_SourceIn);
            g.resetTransform();
            g.fillRect(glow.rect(), QColor(m_shown.red(), m_shown.green(), m_shown.blue()));
        }
        m_glow = glow.copy(); // without the paint engine an image keeps once painted on
        m_glowDisc = disc;
        m_glowColor = color;
    }
    // Back onto the same device pixels, one to one.
    p.drawImage(to.inverted().mapRect(QRectF(pixels)), m_glow);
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
