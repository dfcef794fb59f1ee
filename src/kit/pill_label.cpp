/*
 * Draws a short text, with an optional icon, on a rounded fill of the same colour. The colour is
 * either fixed or a pointer to a theme member; color() resolves it on each call, and both the fill
 * and the ink come from there. Setters that alter the size go through changed(), while those that
 * alter only colours just repaint. sizeHint(), shownText() and paintEvent() share the same
 * paddings and must stay in step, or text is cut or shortened too early.
 */
#include "kit/pill_label.h"

#include "kit/app_theme.h"
#include "kit/icons.h"
#include "kit/plain_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace talvix {
namespace {

constexpr int kPillLabelPadX = 10;
constexpr int kPadY = 4;
constexpr int kPillLabelIconGap = 4;

} // namespace

PillLabel::PillLabel(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color), m_font(pixelFont(12, QFont::DemiBold)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events pass to the widget underneath, so a pill placed on a clickable row doesn't
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        // A fixed colour doesn't depend on the theme, so only a role needs the repaint.
        if (m_role)
            update();
    });
}

PillLabel::PillLabel(const QString& text, QColor ShieldColors::*role, QWidget* parent)
    : PillLabel(text, QColor(), parent) {
    m_role = role;
}

void PillLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    changed();
}

QString PillLabel::shownText() const {
    // Outside texts stay one plain line.
    QString line = m_text;
    // sizeHint() makes the same replacement; measuring another string than the one painted would
    // break the comparison below.
    line.replace(u'\n', u' ');
    if (width() >= sizeHint().width())
        return line;
    // An 80 px pill with a 14 px icon leaves 80 - 20 - 18 = 42 px for the text. Below the paddings
    // this turns negative, hence the floor of 0.
    const int room = width() - 2 * kPillLabelPadX - iconSpace();
    return QFontMetrics(m_font).elidedText(line, Qt::ElideRight, std::max(0, room));
}

void PillLabel::setColor(const QColor& color) {
    // An equal colour still has to go through while a role is set, because the role would
    // otherwise keep overriding it.
    if (color == m_color && !m_role)
        return;
    m_color = color;
    m_role = nullptr;
    update();
}

void PillLabel::setColorRole(QColor ShieldColors::*role) {
    m_role = role;
    update();
}

QColor PillLabel::color() const {
    return m_role ? shield().*m_role : m_color;
}

QColor PillLabel::fill() const {
    return withAlpha(color(), m_tint);
}

void PillLabel::setTint(double opacity) {
    m_tint = std::clamp(opacity, 0.0, 1.0);
    update();
}

void PillLabel::setIcon(const QString& name, int size) {
    if (name == m_icon && size == m_iconSize)
        return;
    m_icon = name;
    m_iconSize = size;
    changed();
}

void PillLabel::setTextStyle(double px, int weight, double letterSpacing) {
    // The font is built anew, so a letter spacing of 0 also clears one set earlier.
    m_font = pixelFont(px, weight);
    if (letterSpacing != 0)
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    changed();
}

int PillLabel::iconSpace() const {
    return m_icon.isEmpty() ? 0 : m_iconSize + kPillLabelIconGap;
}

QSize PillLabel::sizeHint() const {
    const QFontMetrics metrics(m_font);
    QString line = m_text;
    line.replace(u'\n', u' ');
    // The taller of text and icon decides: a 15 px line beside a 14 px icon gives 15 + 8 = 23 px.
    const int textHeight = std::max(metrics.height(), m_icon.isEmpty() ? 0 : m_iconSize);
    return QSize(2 * kPillLabelPadX + iconSpace() + metrics.horizontalAdvance(line) + 1,
                 textHeight + 2 * kPadY);
}

QSize PillLabel::minimumSizeHint() const {
    const QSize hint = sizeHint();
    const int least =
        2 * kPillLabelPadX + iconSpace() + QFontMetrics(m_font).horizontalAdvance(QStringLiteral("…")) + 1;
    // A text narrower than the ellipsis keeps its full hint, so the minimum never exceeds the
    // preferred width.
    return QSize(std::min(hint.width(), least), hint.height());
}

void PillLabel::changed() {
    // The size hint has changed, so the layout must ask for it again; a repaint alone would keep
    // the old width.
    updateGeometry();
    update();
}

void PillLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(shape, fill());

    const QColor ink = color();
    double x = kPillLabelPadX;
    if (!m_icon.isEmpty()) {
        paintIcon(p, QRectF(x, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize), m_icon, ink,
                  IconStyle::Outlined, m_iconSize);
        x += m_iconSize + kPillLabelIconGap;
    }
    p.setFont(m_font);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, width() - x - kPillLabelPadX + 1, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace talvix
