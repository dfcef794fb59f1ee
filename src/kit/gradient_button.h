#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace talvix {

class BackLayer;
class SpinnerTicker;
class Tween;

// The main call-to-action button: a gradient with rounded corners, an icon and a label, a busy
// spinner, a press shrink and a sheen that sweeps across when the pointer enters. Without a
// callback it is disabled and faded; busy keeps full opacity but takes no clicks.
class GradientButton : public QWidget {
    Q_OBJECT
public:
    GradientButton(const QString& label, const QString& icon, std::function<void()> onPressed = {},
                   QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setIcon(const QString& icon);
    void setOnPressed(std::function<void()> onPressed);
    // Gradient colours, left to right; empty means brand to accent.
    void setColors(const QList<QColor>& colors);
    void setForeground(const QColor& color); // white by default
    void setLarge(bool large);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    // A callback is set and the button is not busy.
    bool active() const { return m_onPressed && !m_busy; }
    bool pressed() const { return m_pressed; }
    bool hovered() const { return m_hover; }
    double opacityShown() const { return m_opacity; }
    double scaleShown() const { return m_scale; }
    bool sheenRunning() const;
    SpinnerTicker* spinner() const { return m_spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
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
    void paintBack(QPainter& painter, const QRectF& box);
    QFont labelFont() const;

    QString m_label;
    QString m_icon;
    std::function<void()> m_onPressed;
    QList<QColor> m_colors;
    QColor m_foreground = Qt::white;
    bool m_large = false;
    bool m_busy = false;
    bool m_hover = false;
    bool m_pressed = false;
    double m_opacity = 0.45;
    double m_opacityTarget = 0.45;
    double m_hoverTarget = 0;
    double m_scale = 1;
    double m_hoverValue = 0;
    Tween* m_opacityTween;
    Tween* m_scaleTween;
    Tween* m_hoverTween;
    Tween* m_sheen = nullptr; // made on the first pointer entry
    SpinnerTicker* m_spinner;
    BackLayer* m_back;
};

} // namespace talvix
