#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

namespace talvix {

class BackLayer;
class Tween;

// Mark and wordmark side by side, the mark set in a circular glow of `tint` (the protection
// state's colour in the title bar). A new tint is tweened in over 800 ms.
class BrandLockup : public QWidget {
    Q_OBJECT
public:
    explicit BrandLockup(const QColor& tint, double scale = 1.18, QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    QColor tintShown() const { return m_shown; }
    double scale() const { return m_scale; }
    // Edge of the mark box: 22 × scale ÷ 0.62 × the text scale factor.
    double markBox() const;
    static constexpr double kGlowReach = 20;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBack(QPainter& painter, const QRectF& box);

    QColor m_tint;
    QColor m_shown;
    // The glow last laid down, and the disc and colour it was made for (in its own pixels).
    QImage m_glow;
    QRectF m_glowDisc;
    QRgb m_glowColor = 0;
    double m_scale;
    Tween* m_tintTween;
    BackLayer* m_back;
};

} // namespace talvix
