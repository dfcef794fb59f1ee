/*
 * Draws a call-to-action button on two surfaces: paintEvent paints the gradient, icon, label and
 * sheen, while paintBack paints the shadow through a layer created in the constructor. Both read
 * m_scale and opacityShown(), so a change that affects the shadow has to update m_back as well as
 * the button. A press starts the scale tween, whose ticks store m_scale and repaint both. Pointer
 * entry starts a separate sheen tween, and paintEvent reads its current value while it runs.
 */
#include "kit/gradient_button.h"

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

constexpr double kGradientButtonRadius = 14;

// Spaces the colours evenly across the box: three colours get stops at 0, 0.5 and 1. A single
// colour goes at 0, because dividing by n - 1 would divide by zero.
QLinearGradient horizontal(const QRectF& box, const QList<QColor>& colors) {
    QLinearGradient gradient(box.topLeft(), box.topRight());
    const int n = int(colors.size());
    for (int i = 0; i < n; ++i)
        gradient.setColorAt(n == 1 ? 0 : double(i) / (n - 1), colors[i]);
    return gradient;
}

} // namespace

GradientButton::GradientButton(const QString& label, const QString& icon, std::function<void()> onPressed,
                               QWidget* parent)
    : Pressable(std::move(onPressed),
                {.disabledOpacity = 0.45, .disabledCursor = Qt::ForbiddenCursor, .hoverMs = 220}, parent),
      m_label(label), m_icon(icon) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    m_scaleTween = new Tween(120, QEasingCurve(QEasingCurve::Linear), this);
    m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintBack(p, box); });
    // Room for the largest shadow paintBack draws: at t = 1 its blur is 16 + 10 = 26, with the
    // same offset of 8. Change the two together, or the shadow gets cut off at the layer's edge.
    m_back->setMargins(shadowReach({Qt::black, QPointF(0, 8), 26}));
    connect(m_scaleTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toDouble();
        update();
        m_back->update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        update();
        m_back->update();
    });
    refresh();
}

void GradientButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    // The label's width is part of sizeHint(), so layouts have to ask for the size again.
    updateGeometry();
    update();
}

// Needs no new geometry: sizeHint() reserves the same square whichever icon is set.
void GradientButton::setIcon(const QString& icon) {
    m_icon = icon;
    update();
}

void GradientButton::setColors(const QList<QColor>& colors) {
    m_colors = colors;
    update();
    // The shadow is tinted with the first gradient colour, so the layer has to follow.
    m_back->update();
}

void GradientButton::setForeground(const QColor& color) {
    m_foreground = color;
    update();
}

void GradientButton::setLarge(bool large) {
    m_large = large;
    updateGeometry();
    update();
}

bool GradientButton::sheenRunning() const {
    return m_sheen && m_sheen->state() == QAbstractAnimation::Running;
}

// Hover alters only the shadow's alpha and blur, not the face, so a hover change repaints the
// layer alone. Any other change repaints both.
void GradientButton::lookChanged(Change change) {
    if (change != Change::hover)
        update();
    m_back->update();
}

void GradientButton::pressChanged(bool pressed) {
    // Starting from the scale shown now lets a release halfway through the shrink turn back
    // without a jump.
    m_scaleTween->play(m_scale, pressed ? 0.97 : 1.0);
}

QList<QColor> GradientButton::gradientColors() const {
    if (!m_colors.isEmpty())
        return m_colors;
    return {shield().brand, shield().accent};
}

QFont GradientButton::labelFont() const {
    QFont f = font();
    setPixelSizeF(f, m_large ? 17 : 14);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

// Adds up the parts paintEvent lays out: a 60 px label at normal size gives 22 * 2 + 20 + 10 + 60
// = 134 px of width. The icon size and the gap of 10 are repeated there and must stay equal.
// Rounding up keeps a fractional text width from being cut.
QSize GradientButton::sizeHint() const {
    const double iconSize = m_large ? 24 : 20;
    const double padX = m_large ? 34 : 22, padY = m_large ? 20 : 14;
    const QFontMetricsF metrics(labelFont());
    const double w = padX * 2 + iconSize + 10 + metrics.horizontalAdvance(m_label);
    const double h = padY * 2 + std::max(iconSize, metrics.height());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void GradientButton::paintBack(QPainter& p, const QRectF& box) {
    const QList<QColor> colors = gradientColors();
    const double t = hoverShown();
    const double alpha = 0.30 + 0.25 * t;
    p.setOpacity(opacityShown());
    const QPointF c = box.center();
    // Shrinks the box about its centre to match the face: 200 px at 0.97 becomes 194, 3 px in from
    // each side.
    const QRectF scaled(c.x() - box.width() * m_scale / 2, c.y() - box.height() * m_scale / 2,
                        box.width() * m_scale, box.height() * m_scale);
    paintShadow(p, scaled, kGradientButtonRadius,
                {withAlpha(colors.first(), alpha), QPointF(0, 8), 16 + 10 * t});
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(opacityShown());
    const QRectF box(rect());
    // Moving the centre to the origin before scaling, and back after it, keeps the button centred
    // as it shrinks.
    p.translate(box.center());
    p.scale(m_scale, m_scale);
    p.translate(-box.center());

    QPainterPath shape;
    shape.addRoundedRect(box, kGradientButtonRadius, kGradientButtonRadius);
    p.fillPath(shape, horizontal(box, gradientColors()));

    const double iconSize = m_large ? 24 : 20;
    const QFont f = labelFont();
    const QFontMetricsF metrics(f);
    const double labelWidth = metrics.horizontalAdvance(m_label);
    const double contentWidth = iconSize + 10 + labelWidth;
    const double x = box.center().x() - contentWidth / 2;
    const QRectF iconBox(x, box.center().y() - iconSize / 2, iconSize, iconSize);
    // The spinner takes the icon's own box, so the label stays put when busy flips.
    if (busy())
        paintCircularSpinner(p, iconBox, spinner()->phaseMs(), m_foreground, 2.4);
    else
        paintIcon(p, iconBox, m_icon, m_foreground, IconStyle::Filled, iconSize);
    p.setFont(f);
    p.setPen(m_foreground);
    p.drawText(QRectF(x + iconSize + 10, box.top(), labelWidth + 1, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, m_label);

    if (sheenRunning()) {
        const double v = m_sheen->currentValue().toDouble();
        p.setClipPath(shape);
        // The band is as wide as the button and moves from -1.2 to 1.2 widths: outside at v = 0,
        // right over the button at 0.5, and outside again at 1. The clip keeps it within the
        // rounded corners.
        const QRectF band = box.translated((2.4 * v - 1.2) * box.width(), 0);
        QLinearGradient sheen(band.topLeft(), band.topRight());
        sheen.setColorAt(0, withAlpha(Qt::white, 0));
        sheen.setColorAt(0.5, withAlpha(Qt::white, 0.28));
        sheen.setColorAt(1, withAlpha(Qt::white, 0));
        p.fillRect(band, sheen);
    }
}

void GradientButton::enterEvent(QEnterEvent* event) {
    // The sheen needs an active button, but the base class gets the event either way.
    if (active()) {
        if (!m_sheen) {
            m_sheen = new Tween(900, QEasingCurve(QEasingCurve::Linear), this);
            m_sheen->setStartValue(0.0);
            m_sheen->setEndValue(1.0);
            connect(m_sheen, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
            connect(m_sheen, &QAbstractAnimation::finished, this, qOverload<>(&QWidget::update));
        }
        m_sheen->play();
    }
    Pressable::enterEvent(event);
}

} // namespace talvix
