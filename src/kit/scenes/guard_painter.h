#pragma once

#include "kit/scenes/guard.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <vector>

class QPainter;

namespace talvix::guard {

// Paints the guard's force field, threats and sparks around the centre of a box.
class GuardPainter {
public:
    GuardPainter(const Guard* guard, double innerRadius, double outerRadius, QColor color, bool dark);

    void paint(QPainter& painter, const QSizeF& size);
    // The part of the box that paint() draws on now (empty when nothing is drawn): each threat's
    // box, the sparks' box and the box of the lit field cells, so that a frame repaints those
    // and not the whole scene between a threat on one side and a burst on the other.
    QRegion region(const QSizeF& size) const;
    QRectF bounds(const QSizeF& size) const;
    bool shouldRepaint(const GuardPainter& old) const;

    void setRadii(double innerRadius, double outerRadius);
    void setColor(const QColor& color) { m_color = color; }
    void setDark(bool dark) { m_dark = dark; }
    const Guard* guard() const { return m_guard; }

    // Opacity of one field cell at `centre` (relative to the scene's centre); 0 for a cell not
    // drawn. Exposed for tests.
    double cellOpacity(const QPointF& centre) const;
    // Centres of the cells in the band about the field.
    const std::vector<QPointF>& cells() const;

private:
    void paintField(QPainter& painter);
    void paintThreat(QPainter& painter, const Threat& threat);
    void paintThreatBody(QPainter& painter, const Threat& threat);
    void paintSnake(QPainter& painter, const Threat& threat);
    void glow(QPainter& painter, const QPointF& at, const QColor& color);
    QRectF snakeBounds(const Threat& threat) const;
    QRectF threatBounds(const Threat& threat) const;
    // Fills m_body with the snake's chain of points, head first.
    void snakeBody(const Threat& threat) const;

    const Guard* m_guard;
    double m_inner;
    double m_outer;
    QColor m_color;
    bool m_dark;
    mutable std::vector<QPointF> m_cells;
    mutable double m_cellsFor = -1;
    QImage m_layer; // scratch for a fading threat, reused
    mutable std::vector<QPointF> m_body;
};

} // namespace talvix::guard
