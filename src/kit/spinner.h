#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace talvix {

class BackdropCache;
class GlassPanel;
class Tween;

// The clock of an indeterminate spinner, held while the gate is closed. Owners start it while
// they are visible and stop it when hidden. It ticks on every animation frame (a looping tween);
// stepped, on the shared FrameClock's half frames, only when the period's step (one of `steps`)
// changes, so no animation frames and no wake-ups of its own run for it.
class SpinnerTicker : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 5332; // four arc cycles of 1333 ms

    explicit SpinnerTicker(QObject* parent = nullptr);
    ~SpinnerTicker() override;
    void setActive(bool active);
    bool active() const;
    // Milliseconds into the current period.
    int phaseMs() const;
    // Set before it first runs; 0 (the default) ticks on every animation frame.
    void setSteps(int steps);
    int steps() const { return m_steps; }
    // The step shown since the last tick (0 to steps - 1; 0 when not stepped).
    int step() const;
    // The phase of that step's start: the same for every frame of the step.
    int steppedPhaseMs() const;

signals:
    void tick();

private:
    void sync();
    void advance();
    int stepAt(int phase) const;

    Tween* m_tween;
    int m_steps = 0;
    int m_ticked = -1;      // the step of the last tick
    bool m_wanted = false;  // by the owner
    bool m_running = false; // wanted and the gate open
    qint64 m_halves = 0;    // the clock's half frames while running
    qint64 m_seen = 0;      // the clock's count at the last look
};

// An indeterminate circular spinner in `box` (inset by a tenth of its size, like the
// toolkit's), at phase `ms`.
void paintCircularSpinner(QPainter& painter, const QRectF& box, int ms, const QColor& color, double stroke);
// The looks whose frames are kept now (tests).
int spinnerLooksKept();

// An indeterminate linear progress line filling `box`, at phase `ms` (1800 ms cycle).
void paintLinearProgress(QPainter& painter, const QRectF& box, int ms, const QColor& color,
                         const QColor& track = Qt::transparent);

// A circular indeterminate spinner; it spins only while shown and the gate is open, in steps of
// kFrames a period (24 a second, on the frame clock's half frames) drawn once per look and kept:
// a small arc looks as smooth at that rate as at the display's, and each frame is a blit. A frame repaints
// its own box alone: on an opaque backdrop colour it paints that itself; otherwise it paints a picture of
// what lies under it (see BackdropCache). Until that picture is there, the card panel it sits on keeps its
// surface as an image, so the see-through frames blit it instead of drawing it anew.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrames = 128; // one a half frame, about every 42 ms

    explicit Spinner(int size = 18, double stroke = 2.2, QWidget* parent = nullptr);
    ~Spinner() override;
    void setColor(const QColor& color); // accent by default
    // The colour that fills the whole box under the spinner, when its owner knows it (a filled
    // button's face); an invalid or translucent colour means see-through (the default).
    void setBackdrop(const QColor& color);
    QColor backdrop() const { return m_backdrop; }
    bool opaqueBackdrop() const { return m_backdrop.isValid() && m_backdrop.alpha() == 255; }
    // Whether it paints a picture of what lies under it now.
    bool holdsBackdrop() const;
    // The panel whose surface this spinner keeps cached now, if any.
    GlassPanel* heldPanel() const;
    QSize sizeHint() const override { return QSize(m_size, m_size); }
    SpinnerTicker* ticker() const { return m_ticker; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void holdPanel(bool shown);
    // The key of the frames this spinner shows now.
    quint64 look() const;
    // Lets go of the frames of looks that no spinner on screen shows.
    static void releaseUnshownLooks();

    int m_size;
    double m_stroke;
    QColor m_color;
    QColor m_backdrop;
    QPointer<QWidget> m_heldPanel; // a GlassPanel
    SpinnerTicker* m_ticker;
    BackdropCache* m_under;
};

// An indeterminate linear progress line (2 px by default); it moves only while shown and
// the gate is open.
class LinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgress(int height = 2, QWidget* parent = nullptr);
    void setColor(const QColor& color); // accent by default
    void setTrack(const QColor& color); // transparent by default
    QSize sizeHint() const override { return QSize(120, m_height); }
    SpinnerTicker* ticker() const { return m_ticker; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int m_height;
    QColor m_color;
    QColor m_track = Qt::transparent;
    SpinnerTicker* m_ticker;
};

} // namespace talvix
