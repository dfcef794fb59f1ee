/*
 * Provides a byte count painted in a brand-to-accent gradient and a thin bar for a size's share.
 * The label reads the theme each time it paints, so a theme change only repaints it, while the bar
 * hands its track colour to an inner PillProgress and has to hand it over again after a change.
 */
#include "features/cleanup/junk_views.h"

#include "core/format/format.h"
#include "kit/app_theme.h"
#include "kit/pill_progress.h"
#include "kit/plain_label.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace talvix::cleanup {

GradientBytes::GradientBytes(int durationMs, double px, int weight, QWidget* parent)
    : CountUpLabel([](double v) { return formatBytes(qint64(v)); }, durationMs, QEasingCurve::OutCubic, 0,
                   parent) {
    setFont(pixelFont(px, weight));
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void GradientBytes::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ShieldColors& c = shield();
    const QRect box = contentsRect();
    const int w = fontMetrics().horizontalAdvance(text());
    const int left = alignment() & Qt::AlignRight ? box.right() - w : box.left();
    // The gradient spans the text rather than the whole label, so both colours show however wide
    // the label is. The minimum width of 1 keeps its two ends apart when the text is empty.
    QLinearGradient gradient(left, 0, left + std::max(1, w), 0);
    gradient.setColorAt(0, c.brand);
    gradient.setColorAt(1, c.accent);
    p.setPen(QPen(QBrush(gradient), 1));
    p.setFont(font());
    p.drawText(box, int(alignment()), text());
}

SizeBar::SizeBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new PillProgress(4);
    m_bar->setGrowMs(kGrowMs);
    m_bar->setTrack(shield().divider);
    layout->addWidget(m_bar);
    setFixedHeight(4);
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { m_bar->setTrack(shield().divider); });
}

void SizeBar::set(double fraction, const QColor& color) {
    if (color != m_color) {
        m_color = color;
        m_bar->setColor(color);
    }
    // Even a share of 0 or 0.001 is drawn as 0.02, so a sliver stays visible; shares above 1 fill
    // the bar.
    m_bar->setValue(std::clamp(fraction, 0.02, 1.0));
}

} // namespace talvix::cleanup
