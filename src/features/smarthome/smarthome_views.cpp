/*
 * Draws the shared pieces of the smart-home cards: tinted rounded boxes, the two partial Wi-Fi
 * icons, and the pills used as markers. TintBox keeps a pointer to a member of ShieldColors rather
 * than a colour and looks it up on every paint, so a theme change needs no more than a repaint.
 * The pills are returned as plain QWidget pointers without a parent, so the caller has to put them
 * in a layout; pillText gets their text back by a cast.
 */
#include "features/smarthome/smarthome_views.h"

#include "kit/app_theme.h"
#include "kit/pill_label.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace talvix::smarthome {

void WifiIcon::paintEvent(QPaintEvent* event) {
    const int bars = name() == QLatin1String("network_wifi_1_bar")   ? 1
                     : name() == QLatin1String("network_wifi_2_bar") ? 2
                                                                     : 0;
    if (bars == 0) {
        IconView::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintIcon(p, box, u"wifi", withAlpha(color(), 0.3), IconStyle::Outlined, width());
    // The fan's point sits near the bottom centre; each bar is a ring around it.
    const QPointF apex(box.center().x(), box.top() + box.height() * 0.83);
    // In a 20 px box the circle reaches 7.2 px from the apex for one bar and 11.6 px for two.
    const double radius = box.height() * (bars == 1 ? 0.36 : 0.58);
    QPainterPath lower;
    lower.addEllipse(apex, radius, radius);
    // The same glyph is drawn twice at the same place, so the strong part inside the circle lines
    // up with the faint fan.
    p.setClipPath(lower);
    paintIcon(p, box, u"wifi", color(), IconStyle::Outlined, width());
}

TintBox::TintBox(QColor ShieldColors::*role, double alpha, double radius, QWidget* parent)
    : QWidget(parent), m_role(role), m_alpha(alpha), m_radius(radius) {
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void TintBox::setTint(QColor ShieldColors::*role, double alpha) {
    if (role == m_role && alpha == m_alpha)
        return;
    m_role = role;
    m_alpha = alpha;
    update();
}

void TintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(shield().*m_role, m_alpha));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

QWidget* chip(const QString& text, QColor ShieldColors::*role) {
    auto* pill = new PillLabel(text, role);
    pill->setTint(0.15);
    pill->setTextStyle(11, QFont::Black, 0.6);
    return pill;
}

QWidget* badge(const QString& text, QColor ShieldColors::*role) {
    auto* pill = new PillLabel(text, role);
    pill->setTint(0.14);
    pill->setTextStyle(11.5, QFont::DemiBold);
    return pill;
}

QString pillText(const QWidget* pill) {
    // The cast gives null for a null pointer or another kind of widget, and the text is then
    // empty.
    const auto* label = qobject_cast<const PillLabel*>(pill);
    return label ? label->text() : QString();
}

} // namespace talvix::smarthome
