#pragma once

// Painted icons for cards and rows: one icon in a colour (fixed, or a theme role that follows a
// theme switch), and a rounded square that holds one.

#include "core/theme/shield_colors.h"
#include "kit/icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace talvix {

// One icon of the kit's icon font, `size` pixels square.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(QString name, int size, QColor color, IconStyle style = IconStyle::Outlined,
             QWidget* parent = nullptr);
    // In the theme's `role`, repainted on a theme change.
    IconView(QString name, int size, QColor ShieldColors::*role, IconStyle style = IconStyle::Outlined,
             QWidget* parent = nullptr);
    // A fixed colour from now on.
    void setIcon(const QString& name, const QColor& color);
    // The theme's `role` from now on.
    void setIcon(const QString& name, QColor ShieldColors::*role);
    QString name() const { return m_name; }
    // The colour painted now.
    QColor color() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QColor m_color;
    QColor ShieldColors::*m_role = nullptr;
    IconStyle m_style;
    bool m_followsTheme = false;
};

// A rounded square filled with a colour (or the brand gradient) that holds an icon.
class IconSquare : public QWidget {
    Q_OBJECT
public:
    IconSquare(int size, double radius, QString icon, int iconSize, QWidget* parent = nullptr);
    // `gradient`: the brand gradient instead of `fill`.
    void setLook(const QColor& fill, const QColor& iconColor, bool gradient = false);
    // In the theme's roles, repainted on a theme change: `fill` at `fillAlpha` behind the icon in
    // `iconRole`.
    void setLook(QColor ShieldColors::*fill, double fillAlpha, QColor ShieldColors::*iconRole);
    void setIcon(const QString& icon);
    // The colours painted now.
    QColor fill() const;
    QColor iconColor() const;
    bool gradient() const { return m_gradient; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_radius;
    QString m_icon;
    int m_iconSize;
    QColor m_fill;
    QColor m_iconColor;
    bool m_gradient = false;
    QColor ShieldColors::*m_fillRole = nullptr;
    double m_fillAlpha = 1;
    QColor ShieldColors::*m_iconRole = nullptr;
    bool m_followsTheme = false;
};

} // namespace talvix
