#pragma once

#include "kit/pressable.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

namespace talvix {

class BackLayer;
class Tween;

// The main call-to-action button: a gradient with rounded corners, an icon and a label, a busy
// spinner, a press shrink and a sheen that sweeps across when the pointer enters. Without a
// callback it is disabled and faded; busy keeps full opacity but takes no clicks.
class GradientButton : public Pressable {
    Q_OBJECT
public:
    GradientButton(const QString& label, const QString& icon, std::function<void()> onPressed = {},
                   QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setIcon(const QString& icon);
    // Gradient colours, left to right; empty means brand to accent.
    void setColors(const QList<QColor>& colors);
    void setForeground(const QColor& color); // white by default
    void setLarge(bool large);
    double scaleShown() const { return m_scale; }
    bool sheenRunning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void lookChanged(Change change) override;
    void pressChanged(bool pressed) override;

private:
    QList<QColor> gradientColors() const;
    void paintBack(QPainter& painter, const QRectF& box);
    QFont labelFont() const;

    QString m_label;
    QString m_icon;
    QList<QColor> m_colors;
    QColor m_foreground = Qt::white;
    bool m_large = false;
    double m_scale = 1;
    Tween* m_scaleTween;
    Tween* m_sheen = nullptr; // made on the first pointer entry
    BackLayer* m_back;
};

} // namespace talvix
