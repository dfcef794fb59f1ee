/*
 * Paints one line from a cached layout that is rebuilt lazily. A change of text, font or elide
 * mode marks the cache stale, and the next paint or shownText() call rebuilds it for the current
 * width. The width of the uncut text is cached apart, for the size hint.
 */
#include "kit/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QtMath>

namespace talvix {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    // No real width is -1, so prepare() cannot take the old line for a current one.
    m_shownWidth = -1;
    m_textWidth = -1;
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    prepare();
    return m_shown;
}

void ElidedLabel::prepare() const {
    if (m_shownWidth == width())
        return;
    // Engine texts are shown as they are: no markup, no mnemonics, one line.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_shown = fontMetrics().elidedText(line, m_mode, width());
    m_static.setText(m_shown);
    m_static.setTextFormat(Qt::PlainText);
    m_static.setTextWidth(-1);
    m_static.prepare(QTransform(), font());
    m_shownWidth = width();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    // The size hint measures the uncut text, so the mode leaves m_textWidth and the geometry
    // alone.
    m_mode = mode;
    m_shownWidth = -1;
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics m = fontMetrics();
    // Negative means not measured since the last text or font change.
    if (m_textWidth < 0)
        m_textWidth = m.horizontalAdvance(m_text);
    return QSize(m_textWidth + 1, m.height());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics m = fontMetrics();
    return QSize(m.horizontalAdvance(QStringLiteral("…")) + 1, m.height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    prepare();
    // The box is as wide as the cut line, so the alignment moves the visible text; a right-to-left
    // layout mirrors it.
    const QSize size(qCeil(m_static.size().width()), fontMetrics().height());
    const QRect box = QStyle::alignedRect(layoutDirection(), m_alignment, size, rect());
    p.setFont(font());
    p.drawStaticText(box.topLeft(), m_static);
}

void ElidedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_shownWidth = -1;
        m_textWidth = -1;
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace talvix
