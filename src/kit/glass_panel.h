#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace talvix {

class BackLayer;
class Tween;

// The card surface of every page: 20 px corners, a soft top tint and shadow, an optional tap
// action, an optional coloured glow and an optional lift on hover. The surface and shadows are
// painted by a layer behind the panel, so they may reach beyond its rectangle.
class GlassPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 20;
    static constexpr int kLiftPx = 2;
    // The side of a kept piece of the surface, in logical pixels.
    static constexpr int kSurfaceTile = 32;
    // A kept piece that no small paint has used in this many of them goes.
    static constexpr int kPieceRounds = 24;

    explicit GlassPanel(QWidget* parent = nullptr);
    GlassPanel(QWidget* child, const QMargins& padding, QWidget* parent = nullptr);
    ~GlassPanel() override;

    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    void setPadding(const QMargins& padding);
    QMargins padding() const { return m_padding; }
    // With a tap action the panel takes clicks and shows the click cursor.
    void setOnTap(std::function<void()> onTap);
    void setGlow(std::optional<QColor> glow);
    std::optional<QColor> glow() const { return m_glow; }
    void setLift(bool lift);
    bool lift() const { return m_lift; }
    // For a panel with an animation inside: the pieces of its surface that the animation's frames
    // repaint beneath it are drawn once into images and blitted while they stay the same; the
    // rest is drawn as before. A surface too large to keep (over 16 MB) is drawn straight.
    void setCachedSurface(bool cached);
    bool cachedSurface() const { return m_cachedSurface; }
    // The same for as long as at least one `holder` (a spinner on the panel) asks for it.
    void holdSurface(const QObject* holder, bool hold);
    int surfaceHolders() const { return int(m_holders.size()); }
    // Whether pieces of the surface are held now (they are dropped while off screen), and their
    // size in bytes.
    bool holdsSurface() const { return !m_tiles.isEmpty(); }
    qsizetype surfaceBytes() const;

    bool hovered() const { return m_hover; }
    // 0 at rest, 1 fully lifted.
    double liftProgress() const { return m_liftValue; }
    // The glow colour shown now (it shifts to a new colour over 800 ms).
    QColor glowShown() const;
    BackLayer* backLayer() const;

    // The surface's fill: the panel colour under the hover tint at its top (at half its alpha at
    // rest, `lift` 0; at its full alpha lifted, 1).
    static QLinearGradient surfaceFill(const QRectF& box, double lift);
    // The surface of a panel at rest, without its shadow: for a painted row that is a card.
    static void paintResting(QPainter& painter, const QRectF& box);

signals:
    // The painted surface looks different now (lift, glow or theme): for a child that keeps a
    // picture of what lies under it.
    void surfaceChanged();

protected:
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintBack(QPainter& painter, const QRectF& box);
    void paintSurface(QPainter& painter, const QRectF& box);
    void setHover(bool hover);
    void applyMargins();
    bool caching() const;
    void dropSurface();

    QWidget* m_child = nullptr;
    QVBoxLayout* m_layout;
    QMargins m_padding{20, 20, 20, 20};
    std::function<void()> m_onTap;
    std::optional<QColor> m_glow;
    QColor m_glowFrom;
    bool m_lift = false;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_liftTarget = false;
    double m_liftValue = 0;
    int m_shift = 0;
    Tween* m_liftTween;
    Tween* m_glowTween;
    QPointer<BackLayer> m_back;
    bool m_dying = false;
    bool m_cachedSurface = false;
    QSet<const QObject*> m_holders;
    struct Piece {
        QImage image;
        quint32 used = 0; // the small paint that used it last
    };
    QHash<quint32, Piece> m_tiles;    // by row << 16 | column
    QHash<quint32, int> m_tilePaints; // small paints of pieces not kept yet
    quint32 m_smallPaints = 0;
    QByteArray m_surfaceKey;
};

} // namespace talvix
