#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QPainter;

namespace talvix {

class MeshImage;
class Tween;

// A soft round glow: `color` at `opacity` in the centre, clear at `radius`.
void paintGlow(QPainter& p, const QPointF& centre, double radius, const QColor& color, double opacity);

// The backdrop of the main window: the window colour, a brand glow near the top left, a
// state-coloured glow near the bottom right and a faint triangle mesh between the two colours.
// Children are shown above it. The mesh is rendered once into an image and reused; the state
// glow eases to a new tint over 900 ms.
class PatternBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMeshKeptMs = 1500;

    explicit PatternBackground(const QColor& tint, QWidget* parent = nullptr);
    ~PatternBackground() override;

    void setTint(const QColor& tint);
    QColor tint() const { return m_tint; }
    // The state glow's colour now (easing towards the tint).
    QColor glowShown() const { return m_glow; }
    // Whether the state glow is easing to a new tint now.
    bool glowMoving() const;
    MeshImage* mesh() const { return m_mesh; }
    // Whether the composed backdrop is held now (it is let go while off screen).
    bool holdsComposite() const { return !m_composite.isNull(); }
    // Starts composing the backdrop for its present size and look on a pool thread, so that the
    // first paint finds it made; that paint composes anew if anything changed meanwhile. Nothing
    // starts with one core (the pool's only thread is wanted by the painting meanwhile), for an
    // empty size, or while a picture is held. Returns whether it started.
    bool composeAhead();
    // Paints that showed a picture composed ahead (tests).
    int aheadShown() const { return m_aheadShown; }

    // The 70 phase angles of the mesh, the same on every paint and every run.
    static const std::array<double, 70>& seeds();
    // A vertex of the 9 by 6 grid of cells for an area of `size`.
    static QPointF vertex(int column, int row, const QSizeF& size);
    // Paints the mesh at logical coordinates (what the cache renders).
    static void paintMesh(QPainter& painter, const QSizeF& size, const QColor& brand, const QColor& tint,
                          bool dark);

signals:
    // The state glow started or stopped easing: a picture of the backdrop taken meanwhile would
    // be stale at once.
    void glowMovingChanged(bool moving);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Everything a composed picture depends on.
    struct Look {
        QSize size;
        double pixelRatio = 1;
        QColor background, brand, tint, glow;
        bool dark = true;
        bool operator==(const Look&) const = default;
    };
    struct Ahead;

    Look look() const;
    static void paintComposite(QImage& target, const Look& look, const std::optional<QImage>& mesh);
    void compose();
    void takeAhead();
    void composed();

    QColor m_tint;
    QColor m_glow;
    MeshImage* m_mesh;
    Tween* m_tween;
    // Everything the backdrop paints, composed once per state so child repaints cost one blit.
    QImage m_composite;
    bool m_dirty = true;
    std::shared_ptr<Ahead> m_ahead;
    int m_aheadShown = 0;
    // The mesh is needed only to compose: it is let go once the backdrop has held still (no
    // resize, no tint easing) for a while.
    QTimer m_letGoOfMesh;
};

} // namespace talvix
