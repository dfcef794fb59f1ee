#pragma once

#include "core/engine/protection_state.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

namespace talvix {

class PacedLoop;
class Tween;
struct CometPath;
struct CometSprite;
struct SpriteBatch;

// The state picture of a protection state with three painted glow layers around the shield: a
// steady glow, a glow that beats like a heart at a speed set by the state, and a live outline
// with an expanding ring and, while a scan runs, a comet running round it. The beat runs on the
// shared frame clock; the comet on its own tween. Both stand still while the gate is closed.
class StateShield : public QWidget {
    Q_OBJECT
public:
    StateShield(ProtectionState state, double size, bool scanning = false, QWidget* parent = nullptr);
    ~StateShield() override;

    void setState(ProtectionState state);
    ProtectionState state() const { return m_state; }
    void setScanning(bool scanning);
    bool scanning() const { return m_scanning; }
    double shieldSize() const { return m_size; }

    // Beat period of a state in milliseconds.
    static int periodFor(ProtectionState state);
    // The comet's positions a round (2200 ms): finer than the display's frames.
    static constexpr int kCometSteps = 240;
    // Comet pictures kept now (tests and benchmarks).
    int cometSpriteCount() const;
    // The bytes of the glow and comet pictures held now (none while off screen).
    qsizetype pictureBytes() const;
    // Tests only: waits until the comet pictures being made are there.
    bool waitForCometSprites(int timeoutMs = 5000);
    // The glow colour shown now (tweened over 800 ms towards the state's colour).
    QColor colorShown() const { return m_color; }
    // The heartbeat phase b in 0..1 as painted.
    double beat() const;
    // Whether the glows animate (not off, motion not reduced).
    bool animate() const;
    bool beating() const;
    bool cometRunning() const;
    PacedLoop* loop() const { return m_pace; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void syncComet();
    QColor stateColor() const;
    void paintComet(QPainter& painter);
    // The sweep value the comet is drawn at: v on a grid of kCometSteps a round, so that each
    // position's picture can be made once and reused on every round.
    static double cometStep(double v);
    // What the comet covers at sweep value v, strokes and their softness included.
    QRect cometBounds(double v);
    void sweepMoved(double v);
    // Starts making the comet's pictures for the colour and pixel ratio shown now.
    void makeSprites(double dpr);
    // On the UI thread: a batch is done; it is shown if it is still the one wanted.
    static void takeSprites(const std::shared_ptr<SpriteBatch>& batch);
    // The blurred coverage of one glow layer (Alpha8), made at the pixel ratio asked.
    const QImage& mask(int which, double dpr);
    // The four glow layers at beat b and common opacity a, in their painting order, onto `frame`
    // (the widget's pixel size).
    void paintGlows(QImage& frame, double b, double a, bool moving, double dpr);

    ProtectionState m_state;
    ProtectionState m_previous;
    double m_size;
    bool m_scanning;
    QColor m_color;
    QColor m_colorTarget;
    double m_fade = 1; // picture cross-fade, 0 old .. 1 new
    PacedLoop* m_pace;
    Tween* m_sweep;
    Tween* m_colorTween;
    Tween* m_fadeTween;
    // Blurred coverage of the four glow shapes, and the expanding ring's in its colour (the one
    // layer resampled; the steady ones are composed in their colour straight from the masks).
    QImage m_masks[4];
    QImage m_waveTinted;
    QRgb m_waveTintedFor = 0;
    double m_maskDpr = 0;
    // The squares of the expanding ring's mask that hold any of it (mask pixels): the ring is
    // resampled only there, not over the empty middle and corners.
    QList<QRect> m_waveTiles;
    // The glow layers composed for one beat, colour, theme and pixel ratio.
    struct GlowKey {
        double beat = -1;
        QRgb color = 0;
        bool dark = false;
        bool moving = false;
        double dpr = 0;
        bool operator==(const GlowKey&) const = default;
    };
    QImage m_glowFrame;
    GlowKey m_glowKey;
    // The comet's contour (the outline at scale 1.04 as a polyline) with the length along it at
    // each point; made once.
    std::shared_ptr<const CometPath> m_cometPath;
    // The area the last comet frame was asked to repaint (empty: none asked).
    QRect m_cometDirty;
    // The comet's picture at each of its kCometSteps positions, made once in the background when
    // a scan starts (one blit a frame instead of 42 strokes), for one colour and pixel ratio.
    // While the colour moves, or while pictures for a new colour are made, it is stroked
    // directly; on a scan's first frames it waits the few milliseconds the pictures take.
    std::shared_ptr<const std::vector<CometSprite>> m_sprites;
    QRgb m_spritesFor = 0;
    double m_spritesDpr = 0;
    quint64 m_spriteJob = 0; // the batch being made; results of older batches are dropped
    bool m_spritesPending = false;
    bool m_strokeWhileMaking = false;
    bool m_cometShown = false; // drawn since the scan started
};

} // namespace talvix
