#pragma once

// The small views the smart-home page and its cards share: the rounded boxes in a theme colour,
// the "new" chip and the picker's badges.

#include "core/theme/shield_colors.h"
#include "kit/icon_view.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace talvix::smarthome {

// A rounded box in the theme's `role` at `alpha`, following theme changes.
class TintBox : public QWidget {
    Q_OBJECT
public:
    TintBox(QColor ShieldColors::*role, double alpha, double radius, QWidget* parent = nullptr);
    void setTint(QColor ShieldColors::*role, double alpha);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor ShieldColors::*m_role;
    double m_alpha;
    double m_radius;
};

// An icon that also draws "network_wifi_1_bar" and "network_wifi_2_bar", which the icon fonts
// lack: the full Wi-Fi fan faint, its lower bars over it in the colour.
class WifiIcon : public IconView {
    Q_OBJECT
public:
    using IconView::IconView;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The "new" marker (a pill label): very bold small letters in `role` on the colour at 15 %.
QWidget* chip(const QString& text, QColor ShieldColors::*role);
// A picker badge (a pill label): the text in `role` on the colour at 14 %.
QWidget* badge(const QString& text, QColor ShieldColors::*role);
// The text of a chip or badge.
QString pillText(const QWidget* pill);

} // namespace talvix::smarthome
