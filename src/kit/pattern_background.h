#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QRegion;

namespace talvix {

class MeshImage;
class Tween;

// A soft round glow: `color` at `opacity` in the centre, clear at `radius`.
void paintGlow(QPainter& p, const QPointF& centre, double radius, const QColor& color, double opacity);

// The backdrop of the main window: the window colour, a brand glow near the top left, a
// state-coloured glow near the bottom right and a faint triangle mesh between the two colours.
// Children are shown above it. The mesh is rendered once into an image and reused; the state
// glow eases to a new tint over 900 ms. Once the backdrop holds still, the window-sized picture
// goes and only the tiles that paints still ask for are kept (made again when asked for after
// they went, from the same tile painting: a tile always comes back the same).
class PatternBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMeshKeptMs = 1500;
    // A tile's side in logical pixels, and how long one that no paint asked for is kept.
    static constexpr int kTile = 64;
    static constexpr int kTileKeptMs = 3000;

    explicit PatternBackground(const QColor& tint, QWidget* parent = nullptr);
    ~PatternBackground() override;

    void setTint(const QColor& tint);
    QColor tint() const { return m_tint; }
    // The state glow's colour now (easing towards the tint).
    QColor glowShown() const { return m_glow; }
    // Whether the state glow is easing to a new tint now.
    bool glowMoving() const;
    MeshImage* mesh() const { return m_mesh; }
    // Whether the composed backdrop is held now, whole or in tiles (it is let go while off screen).
    bool holdsComposite() const { return !m_composite.isNull() || tilesHeld() > 0; }
    // Whether the backdrop is held in tiles now, and how many.
    bool tiled() const { return m_tiled; }
    int tilesHeld() const;
    // Starts composing the backdrop for its present size and look on a pool thread, so that the
    // first paint finds it made; that paint composes anew if anything changed meanwhile. Nothing
    // starts with one core (the pool's only thread is wanted by the painting meanwhile), for an
    // empty size, or while a picture is held. Returns whether it started.
    bool composeAhead();
    // Paints that showed a picture composed ahead (tests).
    int aheadShown() const { return m_aheadShown; }
    // An opaque widget over the backdrop that paints its own picture of it (and of what lies
    // between): while it is shown with Qt::WA_OpaquePaintEvent set, the backdrop leaves the part
    // of it that the widget paints unpainted, as Qt does for opaque children of one parent.
    void setCover(QWidget* cover, bool covers);
    // Tests only: the backdrop has held still now (as once the mesh's time is up), or the tiles'
    // time is up now.
    void settleForTests();
    void sweepForTests() { sweepTiles(); }

    // The 70 phase angles of the mesh, the same on every paint and every run.
    static const std::array<double, 70>& seeds();
    // A vertex of the 9 by 6 grid of cells for an area of `size`.
    static QPointF vertex(int column, int row, const QSizeF& size);
    // Paints the mesh at logical coordinates (what the cache renders).
    // `within`, when given, is the only part wanted: triangles clear of it are left out.
    static void paintMesh(QPainter& painter, const QSizeF& size, const QColor& brand, const QColor& tint,
                          bool dark, const QRectF& within = QRectF());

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
    struct Tile {
        QImage image;
        bool used = false;
    };

    Look look() const;
    static void paintLayers(QPainter& p, const Look& look);
    static void paintComposite(QImage& target, const Look& look, const std::optional<QImage>& mesh);
    static QImage composeTile(const Look& look, const QRect& area);
    bool canTile(const Look& look) const;
    void goTiled();
    void dropTiles();
    void sweepTiles();
    // Calls each(index, the tile's area, the part of region) for every tile a part of region covers.
    template <typename Each> void forTiles(const QRegion& region, Each&& each) const;
    int missingTiles(const QRegion& region) const;
    void paintTiles(QPainter& p, const QRegion& region);
    void compose();
    void takeAhead();
    void composed();
    void heldStill();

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
    // Once still: tiles of the look they were made for, row by row; a null image is not held.
    bool m_tiled = false;
    Look m_tileLook;
    int m_columns = 0;
    std::vector<Tile> m_tiles;
    QTimer m_sweep;
    QList<QPointer<QWidget>> m_covers;
};

} // namespace talvix
