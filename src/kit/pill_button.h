#pragma once

#include "kit/pressable.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <functional>

namespace talvix {

class BackLayer;
class Tween;

// The 50 px pill button of the sign-in form: a gradient fill with white text and a coloured
// shadow, or with `secondary` a light brand tint with brand-coloured text. Busy shows a spinner
// in place of the icon and ignores presses; without a callback it is disabled (50 % opacity).
class PillButton : public Pressable {
    Q_OBJECT
public:
    PillButton(const QString& label, const QString& icon = {}, std::function<void()> onPressed = {},
               QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setIcon(const QString& icon);
    void setSecondary(bool secondary);
    // The content row takes the full width.
    void setExpand(bool expand);
    // Gradient colours, top-left to bottom-right; empty means brand to accent.
    void setColors(const QList<QColor>& colors);

    bool secondary() const { return m_secondary; }
    // Whether the coloured shadow is drawn now.
    bool hasShadow() const { return !m_secondary && active(); }

    // How far the coloured shadow reaches past each edge: what the button needs around it.
    QMargins shadowMargins() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void lookChanged(Change change) override;
    void pressChanged(bool pressed) override;
    void tapped(const QPointF& at) override;

private:
    QList<QColor> gradientColors() const;
    QColor tint() const;
    QFont labelFont() const;
    double contentWidth() const;
    void paintBack(QPainter& painter, const QRectF& box);

    QString m_label;
    QString m_icon;
    bool m_secondary = false;
    bool m_expand = false;
    QList<QColor> m_colors;
    double m_scale = 1;
    double m_ripple = 1;
    QPointF m_rippleAt;
    Tween* m_scaleTween;
    Tween* m_rippleTween;
    BackLayer* m_back;
};

} // namespace talvix
