/*
 * Two fixed-size widgets that paint an icon, alone or on a rounded square, and look up their
 * colours at paint time. A non-null role pointer picks a member of the current shield() colours; a
 * null one falls back to the stored fixed colour. A theme switch therefore needs only a repaint,
 * and the connection for it is made once, when a role is first set. Mouse events pass through both
 * widgets to what lies beneath.
 */
#include "kit/icon_view.h"

#include "kit/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace talvix {

IconView::IconView(QString name, int size, QColor color, IconStyle style, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(std::move(color)), m_style(style) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

IconView::IconView(QString name, int size, QColor ShieldColors::*role, IconStyle style, QWidget* parent)
    : IconView(std::move(name), size, QColor(), style, parent) {
    // The name is already stored, but a non-null role differs from the initial null m_role, so the
    // call gets past the equality test and stores it.
    setIcon(m_name, role);
}

void IconView::setIcon(const QString& name, QColor ShieldColors::*role) {
    if (!m_followsTheme) {
        m_followsTheme = true;
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
            // The connection outlives a switch back to a fixed colour, where a theme change needs
            // no repaint.
            if (m_role)
                update();
        });
    }
    if (name == m_name && role == m_role)
        return;
    m_name = name;
    m_role = role;
    update();
}

void IconView::setIcon(const QString& name, const QColor& color) {
    // With a role still set, an equal name and colour must go through, since the role would
    // otherwise keep overriding the colour.
    if (name == m_name && color == m_color && !m_role)
        return;
    m_name = name;
    m_color = color;
    m_role = nullptr;
    update();
}

QColor IconView::color() const {
    return m_role ? shield().*m_role : m_color;
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintIcon(p, QRectF(rect()), m_name, color(), m_style, width());
}

IconSquare::IconSquare(int size, double radius, QString icon, int iconSize, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_icon(std::move(icon)), m_iconSize(iconSize) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconSquare::setLook(const QColor& fill, const QColor& iconColor, bool gradient) {
    if (fill == m_fill && iconColor == m_iconColor && gradient == m_gradient && !m_fillRole)
        return;
    m_fillRole = nullptr;
    m_iconRole = nullptr;
    m_fill = fill;
    m_iconColor = iconColor;
    m_gradient = gradient;
    update();
}

void IconSquare::setLook(QColor ShieldColors::*fill, double fillAlpha, QColor ShieldColors::*iconRole) {
    m_fillRole = fill;
    m_fillAlpha = fillAlpha;
    m_iconRole = iconRole;
    // paintEvent prefers the gradient to any fill, so a leftover flag would hide the role's
    // colour.
    m_gradient = false;
    if (!m_followsTheme) {
        m_followsTheme = true;
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
            if (m_fillRole)
                update();
        });
    }
    update();
}

QColor IconSquare::fill() const {
    // The alpha is applied on each read, so it carries over to the new theme's colour after a
    // switch.
    return m_fillRole ? withAlpha(shield().*m_fillRole, m_fillAlpha) : m_fill;
}

QColor IconSquare::iconColor() const {
    return m_iconRole ? shield().*m_iconRole : m_iconColor;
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
    if (m_gradient)
        p.fillPath(path, shield().brandGradient(box));
    else
        p.fillPath(path, fill());
    paintIcon(p, box, m_icon, iconColor(), IconStyle::Outlined, m_iconSize);
}

} // namespace talvix
