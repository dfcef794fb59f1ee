#pragma once

#include "kit/scenes/caped_mongoose.h"
#include "kit/scenes/flight.h"

#include <QColor>
#include <QImage>
#include <QSizeF>

class QPainter;

namespace talvix::flight {

// The colours the flight scene takes from the theme.
struct FlightColors {
    QColor brand;
    QColor accent;
    QColor safe;
    bool operator==(const FlightColors&) const = default;
};

// Paints the flight scene from the simulation: sky, glows, contour lines, rays, clouds,
// sparkles, streaks, the mascot with its afterimages and the take-off rings.
class FlightPainter {
public:
    FlightPainter(const Flight* flight, FlightColors colors, bool dark, double radius);

    // The whole scene clipped to its rounded rectangle.
    void paint(QPainter& painter, const QSizeF& size);
    // The scene without the rounded clip (the caller masks the corners).
    void paintScene(QPainter& painter, const QSizeF& size);
    bool shouldRepaint(const FlightPainter& old) const;

    // The mascot's pose for the current state of the simulation.
    caped::Pose pose() const;
    // Where the mascot is anchored (the origin of its mirrored units) in a scene of this size,
    // and its scale.
    QPointF anchor(const QSizeF& size) const;
    double figureScale(const QSizeF& size) const;

    void setColors(const FlightColors& colors) { m_colors = colors; }
    void setDark(bool dark) { m_dark = dark; }
    void setRadius(double radius) { m_radius = radius; }
    const Flight* flight() const { return m_flight; }
    bool dark() const { return m_dark; }

    // The sky colour of a theme.
    static QColor sky(bool dark);

private:
    // A soft glow, blurred once: a disc of `radius` with a radial gradient through the three
    // colours at stops 0, 0.45 and 1, kept until its key changes.
    struct Sprite {
        QImage image;
        QRgb inner = 0;
        QRgb middle = 0;
        double radius = 0;
        double dpr = 0;
    };
    const QImage& sprite(Sprite& sprite, const QColor& inner, const QColor& middle, double radius,
                         double dpr);
    // A cloud with its shadow, drawn once per size and theme; `offset` is where the cloud's
    // point lies in the image.
    struct Cloud {
        QImage image;
        QPointF offset;
        double radius = 0;
        double dpr = 0;
        bool dark = false;
    };
    const Cloud& cloudSprite(int index, double radius, double dpr);
    // The slow layers: sky, drifting glows, contour lines and the centre glow, painted again
    // only when they have moved enough to show.
    const QImage& background(const QSizeF& size, double dpr);
    void paintFigure(QPainter& painter, const QPointF& origin, double s, const caped::Pose& pose);
    // The figure drawn at `origin`, or at a recent anchor when the pose has hardly changed since.
    const QImage* figureLayer(const QPointF& origin, double s, double dpr);

    const Flight* m_flight;
    FlightColors m_colors;
    bool m_dark;
    double m_radius;
    QImage m_layer; // the figure, copied for the afterimages too
    struct LayerKey {
        double time = 0;
        double thrust = 0;
        double settle = 0;
        double scale = 0;
        double dpr = 0;
        QPointF origin;  // the anchor it was drawn for
        QPointF topLeft; // where the layer's first pixel lies then
        QSize pixels;
    } m_layerFor;
    Sprite m_glows[4]; // the three drifting glows and the centre glow
    Cloud m_clouds[kPuffs];
    QImage m_background;
    struct BackgroundKey {
        double dpr = 0;
        bool dark = false;
        FlightColors colors;
        double tint = -1;
        double time = 0;
        double thrust = 0;
    } m_backgroundFor;
};

} // namespace talvix::flight
