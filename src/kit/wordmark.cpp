/*
 * Measures and paints a two-line wordmark. The lines are built anew from the scale and the current
 * theme by helpers that measuring and painting share, so the size hint and the drawing agree.
 * Nothing is cached, so a change of theme or scale asks for a new layout and a repaint.
 */
#include "kit/wordmark.h"

#include "kit/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace talvix {
namespace {

// One line ready to measure or draw; `size` is the font size and also the height of the line's
// box.
struct Line {
    QString text;
    QFont font;
    double size;
};

Line top(double scale) {
    const double size = 18 * scale;
    return {QStringLiteral("TALVIX"), AppTheme::brand(650, {.letterSpacing = 0.16 * size, .size = size}).font,
            size};
}

Line bottom(double scale) {
    const bool dark = AppTheme::instance().isDark();
    // The dark theme uses a smaller, lighter font, so the wordmark's measured size depends on the
    // theme as well as the scale.
    const double size = (dark ? 9.5 : 10) * scale;
    return {QStringLiteral("ANTIVIRUS"),
            AppTheme::brand(dark ? 500 : 650, {.letterSpacing = 0.42 * size, .size = size}).font, size};
}

// A line box as tall as the font size (line height factor 1), the glyphs spread in it in the
// proportion of the font's ascent and descent.
double baseline(const Line& line) {
    // For example, size 18 with ascent 15 and descent 5 puts the baseline 13.5 below the top of
    // the box.
    const QFontMetricsF m(line.font);
    return line.size * m.ascent() / (m.ascent() + m.descent());
}

double lineWidth(const Line& line) {
    return QFontMetricsF(line.font).horizontalAdvance(line.text);
}

} // namespace

Wordmark::Wordmark(double scale, QWidget* parent) : QWidget(parent), m_scale(scale) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        // The size hint can differ between themes, and with a fixed size policy the layout must
        // ask for it again.
        updateGeometry();
        update();
    });
}

void Wordmark::setScale(double scale) {
    m_scale = scale;
    updateGeometry();
    update();
}

QSizeF Wordmark::measure(double scale) {
    const Line a = top(scale), b = bottom(scale);
    return QSizeF(std::max(lineWidth(a), lineWidth(b)), a.size + 5 * scale + b.size);
}

QSize Wordmark::sizeHint() const {
    const QSizeF s = measure(m_scale);
    // Rounds up so that a fraction is not cut off: in the dark theme at scale 1 the height is 18 +
    // 5 + 9.5 = 32.5, which gives 33.
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

void Wordmark::paint(QPainter& p, const QPointF& at, double scale) {
    const bool dark = AppTheme::instance().isDark();
    const Line a = top(scale), b = bottom(scale);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(a.font);
    p.setPen(AppTheme::instance().foreground());
    p.drawText(QPointF(at.x(), at.y() + baseline(a)), a.text);

    // The top of the second line's box, 23 below the first at scale 1; the gap must match the one
    // in measure().
    const double y = at.y() + a.size + 5 * scale;
    QPainterPath text;
    // The text becomes a path so that the gradient can fill the glyphs, running from the line's
    // left edge to its measured width.
    text.addText(QPointF(at.x(), y + baseline(b)), b.font, b.text);
    const QRectF box(at.x(), y, lineWidth(b), b.size);
    QLinearGradient mask(box.topLeft(), box.topRight());
    mask.setColorAt(0, QColor::fromRgba(dark ? 0xFF4CB8FF : 0xFF0A6FC2));
    mask.setColorAt(1, QColor::fromRgba(dark ? 0xFF2DD4BF : 0xFF0B8C7E));
    p.setPen(Qt::NoPen);
    p.fillPath(text, mask);
    p.restore();
}

void Wordmark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QPointF(0, 0), m_scale);
}

} // namespace talvix
