/*
 * Wraps plain text to the widget's width and paints it line by line at a step set by the font
 * size. Setters store a value and ask for a repaint, and for a new layout too when the height may
 * change. Both the height answer and the painting take their lines from the same wrapping routine,
 * so the space reserved fits what is drawn. With a fade set, a text change keeps a picture of the
 * old look, which the paint event blends out under the new text.
 */
#include "features/dashboard/paragraph.h"

#include "kit/app_theme.h"
#include "kit/tween.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace talvix {

Paragraph::Paragraph(const QString& text, QWidget* parent) : QWidget(parent), m_text(text), m_font(font()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The colour is looked up at each paint, so a repaint is enough after a theme change.
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void Paragraph::setText(const QString& text) {
    if (text == m_text)
        return;
    // A hidden or empty-sized widget has no old look worth fading from, so its text changes at
    // once.
    if (m_fadeMs > 0 && isVisible() && width() > 0 && height() > 0) {
        if (!m_fade) {
            m_fade = new Tween(m_fadeMs, QEasingCurve::InOutCubic, this);
            m_fade->setStartValue(0.0);
            m_fade->setEndValue(1.0);
            connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
            connect(m_fade, &QAbstractAnimation::finished, this, [this] {
                m_before = QPixmap();
                update();
            });
        }
        // Must run before m_text changes, as it renders the current text. In the middle of a fade
        // it catches the blend on screen, so the next fade starts from there.
        m_before = grab();
        m_fade->play();
    }
    m_text = text;
    updateGeometry();
    update();
}

void Paragraph::setTextFont(const QFont& font) {
    m_font = font;
    updateGeometry();
    update();
}

void Paragraph::setLineHeight(double factor) {
    m_lineHeight = factor;
    updateGeometry();
    update();
}

void Paragraph::setColorRole(QColor (*color)()) {
    m_color = color;
    update();
}

void Paragraph::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void Paragraph::setMaxLines(int lines) {
    m_maxLines = lines;
    updateGeometry();
    update();
}

bool Paragraph::fading() const {
    return m_fade && m_fade->state() == QAbstractAnimation::Running;
}

double Paragraph::lineStep() const {
    // A line height is a multiple of the font's size, not of its ascent plus descent: faces
    // differ widely in those (Roboto's are a third larger than its size).
    const double size =
        m_font.pixelSize() > 0 ? m_font.pixelSize() : m_font.pointSizeF() * logicalDpiY() / 72.0;
    // pixelSize() is -1 for a font set in points: 9 pt at 96 dpi becomes 12 px, and a factor of
    // 1.2 gives a step of 14.4.
    return size * m_lineHeight;
}

QStringList Paragraph::linesFor(int width) const {
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int cut = -1;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2, the second line only marks where the rest starts and adds a
        // placeholder, filled in after the loop. If the rest fits, it is not shortened.
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            cut = line.textStart();
            lines << QString();
            break;
        }
        // The space at the wrap point is dropped, or it would shift centred and right-aligned
        // lines.
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (cut >= 0) {
        // The last allowed line holds the rest of the text, cut to fit.
        const QString rest = m_text.mid(cut).simplified();
        lines.last() = QFontMetricsF(m_font).elidedText(rest, Qt::ElideRight, width);
    }
    return lines;
}

QStringList Paragraph::shownLines() const {
    return linesFor(width());
}

int Paragraph::heightForWidth(int width) const {
    // A box layout asks at its column's width, but the paragraph is never wider than its maximum.
    width = std::min(width, maximumWidth());
    const qsizetype count =
        m_maxLines > 0 ? std::min<qsizetype>(m_maxLines, linesFor(width).size()) : linesFor(width).size();
    // Rounded up so the last line isn't clipped: 3 lines at 14.4 need 43.2, so 44. Empty text has
    // no lines and takes no height.
    return int(std::ceil(lineStep() * double(count)));
}

QSize Paragraph::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    // The extra pixel keeps rounding from wrapping text that fits on one line.
    const int one = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    return QSize(one, heightForWidth(one));
}

QSize Paragraph::minimumSizeHint() const {
    return QSize(0, int(std::ceil(lineStep())));
}

void Paragraph::paintText(QPainter& painter, const QStringList& lines) {
    const QFontMetricsF metrics(m_font);
    const double step = lineStep();
    // Half the spare space goes above the text; it turns negative when the step is smaller than
    // the font's height.
    const double lead = (step - metrics.height()) / 2;
    painter.setFont(m_font);
    painter.setPen(m_color ? m_color() : AppTheme::instance().foreground());
    double y = 0;
    for (const QString& line : lines) {
        const double w = metrics.horizontalAdvance(line);
        double x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width() - w) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width() - w;
        painter.drawText(QPointF(x, y + lead + metrics.ascent()), line);
        y += step;
    }
}

void Paragraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    double t = 1;
    if (fading() && !m_before.isNull()) {
        t = m_fade->currentValue().toDouble();
        painter.setOpacity(1 - t);
        painter.drawPixmap(0, 0, m_before);
    }
    // At t = 0.25 the old picture has opacity 0.75 and the new text a quarter of m_opacity. The
    // picture was painted with m_opacity already, so it isn't applied to it again.
    painter.setOpacity(m_opacity * t);
    paintText(painter, shownLines());
}

} // namespace talvix
