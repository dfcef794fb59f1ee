#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>

namespace talvix {

class BackLayer;
class SpinnerTicker;
class Tween;

// The 50 px pill button of the sign-in form: a gradient fill with white text and a coloured
// shadow, or with `secondary` a light brand tint with brand-coloured text. Busy shows a spinner
// in place of the icon and ignores presses; without a callback it is disabled (50 % opacity).
class PillButton : public QWidget {
    Q_OBJECT
public:
    PillButton(const QString& label, const QString& icon = {}, std::function<void()> onPressed = {},
               QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setIcon(const QString& icon);
    void setOnPressed(std::function<void()> onPressed);
    void setBusy(bool busy);
    void setSecondary(bool secondary);
    // The content row takes the full width.
    void setExpand(bool expand);
    // Gradient colours, top-left to bottom-right; empty means brand to accent.
    void setColors(const QList<QColor>& colors);

    bool active() const { return m_onPressed && !m_busy; }
    bool busy() const { return m_busy; }
    bool secondary() const { return m_secondary; }
    bool pressed() const { return m_pressed; }
    double opacityShown() const { return m_opacity; }
    // Whether the coloured shadow is drawn now.
    bool hasShadow() const { return !m_secondary && active(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void setPressed(bool pressed);
    QList<QColor> gradientColors() const;
    QColor tint() const;
    QFont labelFont() const;
    double contentWidth() const;
    void paintBack(QPainter& painter, const QRectF& box);

    QString m_label;
    QString m_icon;
    std::function<void()> m_onPressed;
    bool m_busy = false;
    bool m_secondary = false;
    bool m_expand = false;
    QList<QColor> m_colors;
    bool m_pressed = false;
    double m_opacity;
    double m_opacityTarget;
    double m_scale = 1;
    double m_ripple = 1;
    QPointF m_rippleAt;
    Tween* m_opacityTween;
    Tween* m_scaleTween;
    Tween* m_rippleTween;
    SpinnerTicker* m_spinner;
    BackLayer* m_back;
};

} // namespace talvix
