/*
 * Builds the labels, icons, boxes and buttons that cards are put together from, along with two
 * helpers for counts and engine times. The icon and box widgets paint themselves from stored
 * colours, and their setters ask for a repaint only when something changed. Buttons instead bake
 * the theme's colours into a style sheet and a pixmap when they are made, so a theme change needs
 * new buttons. Labels and buttons come back without a parent, and the caller has to place them in
 * a layout or otherwise own them.
 */
#include "features/dashboard/card_parts.h"

#include "core/format/engine_time.h"
#include "kit/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace talvix::cards {

namespace {

// The #AARRGGBB form keeps the alpha, which the tinted backgrounds below depend on; the plain name
// would drop it and turn them opaque.
QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

} // namespace

QLabel* label(const QString& text, double px, int weight, const QColor& color, bool wrap) {
    auto* l = new QLabel(text);
    // Without this, QLabel would guess the format and could render markup found in the text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    QFont f = l->font();
    setPixelSizeF(f, px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    if (color.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    }
    return l;
}

void setLineHeight(QLabel* label, double factor) {
    // QLabel has no line height of its own; the extra leading goes above and below each line.
    const double px = label->font().pixelSize() > 0 ? label->font().pixelSize() : label->font().pointSizeF();
    const int extra = int(std::lround(px * (factor - 1) / 2));
    label->setContentsMargins(0, extra, 0, extra);
}

IconView::IconView(QString name, int size, QColor color, IconStyle style, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(std::move(color)), m_style(style) {
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, so an icon on a clickable row doesn't swallow
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(const QString& name, const QColor& color) {
    if (name == m_name && color == m_color)
        return;
    m_name = name;
    m_color = color;
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintIcon(p, QRectF(rect()), m_name, m_color, m_style, width());
}

IconSquare::IconSquare(int size, double radius, QString icon, int iconSize, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_icon(std::move(icon)), m_iconSize(iconSize) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconSquare::setLook(const QColor& fill, const QColor& iconColor, bool gradient) {
    if (fill == m_fill && iconColor == m_iconColor && gradient == m_gradient)
        return;
    m_fill = fill;
    m_iconColor = iconColor;
    m_gradient = gradient;
    update();
}

void IconSquare::setIcon(const QString& icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void IconSquare::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    // The gradient is looked up at each paint and so follows the theme, while the plain fill stays
    // as setLook stored it.
    if (m_gradient)
        p.fillPath(path, shield().brandGradient(box));
    else
        p.fillPath(path, m_fill);
    paintIcon(p, box, m_icon, m_iconColor, IconStyle::Outlined, m_iconSize);
}

RoundedBox::RoundedBox(QColor fill, double radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, m_fill);
}

QPushButton* button(ButtonLook look, const QString& text, const QString& icon, int iconSize,
                    const QColor& color, bool compact) {
    auto* b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    const ShieldColors& c = shield();
    // With no colour given, a text button takes the theme's text-button colour for its words but
    // the brand colour for its hover tint.
    const QColor tint = color.isValid() ? color : c.brand;
    const QColor textColor = look == ButtonLook::filled ? QColor(Qt::white)
                             : look == ButtonLook::text
                                 ? (color.isValid() ? color : AppTheme::instance().current().textButton)
                                 : tint;
    if (!icon.isEmpty()) {
        // The icon is rendered once, in the text colour and at the pixel ratio the button has now.
        b->setIcon(QIcon(iconPixmap(icon, iconSize, textColor, IconStyle::Outlined, b->devicePixelRatioF())));
        b->setIconSize(QSize(iconSize, iconSize));
    }
    QString background = QStringLiteral("transparent");
    QString hover = css(withAlpha(tint, 0.10));
    QString border = QStringLiteral("none");
    // Only the text look keeps this padding; the other looks replace it below, so `compact` has no
    // effect on them.
    QString padding = compact ? QStringLiteral("2px 0px") : QStringLiteral("6px 10px");
    switch (look) {
    case ButtonLook::text:
        break;
    case ButtonLook::tonal:
        background = css(withAlpha(tint, 0.16));
        hover = css(withAlpha(tint, 0.26));
        padding = QStringLiteral("8px 16px");
        break;
    case ButtonLook::filled:
        background = css(tint);
        hover = css(tint.lighter(112));
        padding = QStringLiteral("8px 16px");
        break;
    case ButtonLook::outlined:
        border = QStringLiteral("1px solid ") + css(withAlpha(c.muted, 0.5));
        // One pixel less than the filled look on each side, because the 1px border makes up the
        // difference and both come out the same size.
        padding = QStringLiteral("7px 15px");
        break;
    }
    // The disabled rule comes last so that it wins over the hover rule when both match.
    b->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:%3;border-radius:12px;"
                       "padding:%4;font-weight:600;}"
                       "QPushButton:hover{background:%5;}"
                       "QPushButton:disabled{color:%6;background:%7;}")
            .arg(background, css(textColor), border, padding, hover, css(withAlpha(textColor, 0.45)),
                 look == ButtonLook::text || look == ButtonLook::outlined ? QStringLiteral("transparent")
                                                                          : css(withAlpha(tint, 0.10))));
    return b;
}

// The sign is taken off first so that no comma can land right behind it. For 1234567 commas go in
// at 4 and then 1; working from the right keeps the remaining positions valid.
QString grouped(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

// parseEngineTime decides whether the text is a time at all; its result is also the fallback when
// Qt can't read the same form.
std::optional<QDateTime> timeAsWritten(const QString& text) {
    const std::optional<QDateTime> parsed = parseEngineTime(text);
    if (!parsed)
        return std::nullopt;
    // Qt keeps the written zone, so time() is the wall time the engine wrote.
    const QDateTime written = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    return written.isValid() ? written : parsed;
}

void dropContent(QLayout* layout, QWidget*& content) {
    if (!content)
        return;
    layout->removeWidget(content);
    // Deletion waits for the event loop, so the old content is hidden now or it would still show
    // beside its replacement.
    content->hide();
    content->deleteLater();
    content = nullptr;
}

} // namespace talvix::cards
