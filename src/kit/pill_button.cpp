/*
 * Paints a rounded push button in two places: paintEvent() draws the fill, ripple and content, and
 * paintBack() draws the shadow on a separate BackLayer. Both read the same m_scale, so fill and
 * shadow shrink together during a press. The press hooks only start tweens; the tweens write
 * m_scale and m_ripple and ask for repaints. A change that affects the shadow must therefore
 * update m_back as well as the button itself.
 */
#include "kit/pill_button.h"

#include "kit/app_theme.h"
#include "kit/curves.h"
#include "kit/icons.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/tween.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace talvix {
namespace {

constexpr double kHeight = 50, kPadX = 18, kIcon = 19, kSpinner = 18, kGap = 8;

} // namespace

PillButton::PillButton(const QString& label, const QString& icon, std::function<void()> onPressed,
                       QWidget* parent)
    : Pressable(std::move(onPressed), {.disabledOpacity = 0.5, .disabledCursor = Qt::ArrowCursor}, parent),
      m_label(label), m_icon(icon) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(int(kHeight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(label);
    m_scaleTween = new Tween(140, curves::easeOut(), this);
    m_rippleTween = new Tween(450, curves::outCubic(), this);
    m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintBack(p, box); });
    // The offset and blur must match those in paintBack(), or the layer's margins no longer fit
    // the shadow. The colour given here is not the one painted.
    m_back->setMargins(shadowReach({Qt::black, QPointF(0, 8), 20}));
    auto repaint = [this] {
        update();
        m_back->update();
    };
    connect(m_scaleTween, &QVariantAnimation::valueChanged, this, [this, repaint](const QVariant& v) {
        m_scale = v.toDouble();
        repaint();
    });
    // The ripple stays inside the fill, so the shadow layer needs no repaint.
    connect(m_rippleTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_ripple = v.toDouble();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, repaint);
    // Has to come last: lookChanged() and pressChanged() use m_back and m_scaleTween unchecked,
    // and both pointers are unset until the lines above.
    refresh();
}

void PillButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void PillButton::setIcon(const QString& icon) {
    m_icon = icon;
    updateGeometry();
    update();
}

void PillButton::setSecondary(bool secondary) {
    m_secondary = secondary;
    refresh();
}

void PillButton::setExpand(bool expand) {
    m_expand = expand;
    setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

void PillButton::setColors(const QList<QColor>& colors) {
    m_colors = colors;
    update();
    m_back->update();
}

void PillButton::lookChanged(Change) {
    update();
    m_back->update();
}

void PillButton::pressChanged(bool pressed) {
    // Starts from the scale reached so far, so a release halfway through the press turns back
    // without a jump.
    m_scaleTween->play(m_scale, pressed ? 0.975 : 1.0);
}

void PillButton::tapped(const QPointF& at) {
    m_rippleAt = at;
    m_rippleTween->play(0.0, 1.0);
}

QList<QColor> PillButton::gradientColors() const {
    if (!m_colors.isEmpty())
        return m_colors;
    return {shield().brand, shield().accent};
}

QColor PillButton::tint() const {
    // The tint serves as both the faint secondary fill and its text colour. The dark theme takes a
    // fixed colour in place of the brand one.
    return AppTheme::instance().isDark() ? QColor::fromRgba(0xFF5CC6FF) : shield().brand;
}

QFont PillButton::labelFont() const {
    return AppTheme::brand(640, {.size = 14.5}).font;
}

// Width of the unshrunk row, used by both sizeHint() and the fit in paintEvent(). Busy wins over
// the icon: a spinner takes 18 + 8 = 26 px, an icon 19 + 8 = 27 px, and neither takes nothing.
double PillButton::contentWidth() const {
    const bool lead = busy() || !m_icon.isEmpty();
    return (lead ? (busy() ? kSpinner : kIcon) + kGap : 0) +
           QFontMetricsF(labelFont()).horizontalAdvance(m_label);
}

QMargins PillButton::shadowMargins() const {
    return m_back->margins();
}

QSize PillButton::sizeHint() const {
    return QSize(int(std::ceil(contentWidth() + 2 * kPadX)), int(kHeight));
}

QSize PillButton::minimumSizeHint() const {
    // Comes to 76 px whatever the label; a row that is too wide at that size is shrunk by
    // paintEvent().
    return QSize(int(2 * kPadX + 40), int(kHeight));
}

void PillButton::paintBack(QPainter& p, const QRectF& box) {
    if (!hasShadow())
        return;
    const bool dark = AppTheme::instance().isDark();
    // Custom colours cast a shadow in their last colour, while the default gradient uses brand,
    // its first.
    const QColor last = m_colors.isEmpty() ? shield().brand : m_colors.last();
    p.setOpacity(opacityShown());
    const QPointF c = box.center();
    // Scales about the centre as paintEvent() does: a 200 x 50 box at 0.975 becomes 195 x 48.75.
    const QRectF scaled(c.x() - box.width() * m_scale / 2, c.y() - box.height() * m_scale / 2,
                        box.width() * m_scale, box.height() * m_scale);
    paintShadow(p, scaled, scaled.height() / 2, {withAlpha(last, dark ? 0.35 : 0.30), QPointF(0, 8), 20});
}

void PillButton::paintEvent(QPaintEvent*) {
    const bool dark = AppTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(opacityShown());
    const QRectF box(rect());
    p.translate(box.center());
    p.scale(m_scale, m_scale);
    p.translate(-box.center());
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (m_secondary) {
        p.fillPath(shape, withAlpha(tint(), dark ? 0.14 : 0.10));
    } else {
        const QList<QColor> colors = gradientColors();
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        // Spreads the stops evenly, so three colours sit at 0, 0.5 and 1. A single colour needs
        // its own case, since the division would be 0 / 0.
        for (int i = 0; i < colors.size(); ++i)
            gradient.setColorAt(colors.size() == 1 ? 0 : double(i) / (colors.size() - 1), colors[i]);
        p.fillPath(shape, gradient);
    }
    if (m_rippleTween->state() == QAbstractAnimation::Running) {
        p.save();
        p.setClipPath(shape);
        // The circle grows as it fades: on a 200 px button at half time the radius is 100 px and
        // the opacity 0.09.
        const double radius = box.width() * m_ripple;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_secondary ? tint() : QColor(Qt::white), 0.18 * (1 - m_ripple)));
        p.drawEllipse(m_rippleAt, radius, radius);
        p.restore();
    }

    const QColor content = m_secondary ? tint() : QColor(Qt::white);
    const double available = box.width() - 2 * kPadX;
    const double natural = contentWidth();
    // One line, shrunk to fit when too wide.
    const double fit = natural > available && natural > 0 ? available / natural : 1.0;
    p.save();
    p.translate(box.center());
    p.scale(fit, fit);
    // The origin is now the button's centre, so the row starts half its width to the left.
    double x = -natural / 2;
    if (busy()) {
        paintCircularSpinner(p, QRectF(x, -kSpinner / 2, kSpinner, kSpinner), spinner()->phaseMs(), content,
                             2.2);
        x += kSpinner + kGap;
    } else if (!m_icon.isEmpty()) {
        paintIcon(p, QRectF(x, -kIcon / 2, kIcon, kIcon), m_icon, content, IconStyle::Filled, kIcon);
        x += kIcon + kGap;
    }
    p.setFont(labelFont());
    p.setPen(content);
    // The width is what the icon or spinner left over, plus 1 px against rounding. With a 100 px
    // text and an icon, natural is 127 and x + natural / 2 is 27, which gives 101.
    p.drawText(QRectF(x, -box.height() / 2, natural - (x + natural / 2) + 1, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_label);
    p.restore();
}

} // namespace talvix
