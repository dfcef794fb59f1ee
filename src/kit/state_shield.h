#pragma once

#include "core/engine/protection_state.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace talvix {

class PacedLoop;
class Tween;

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
    void paintComet(QPainter& painter, const QPointF& centre, double artSize);
    const QPixmap& layer(int which, double dpr);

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
    // Blurred white masks of the four glow shapes and their tinted copies.
    QImage m_masks[4];
    QPixmap m_tinted[4];
    QRgb m_tintedFor[4] = {0, 0, 0, 0};
    double m_maskDpr = 0;
};

} // namespace talvix
