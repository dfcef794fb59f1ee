#pragma once

#include "kit/scenes/scene_random.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QPainter;

namespace talvix {

class SceneTicker;

namespace patrol {

// What the patrol is doing.
enum class Mode { walk, sniff };

constexpr double kBoxWidth = 64; // the mongoose's box, logical px
constexpr double kBoxHeight = 44.8;
constexpr double kBoxLift = 6;        // the box's bottom above the strip's bottom
constexpr double kEntryX = -64;       // where it enters: fully left of the strip
constexpr double kSpeed = 58;         // px per second
constexpr double kStepSeconds = 0.42; // one step of the walk cycle
constexpr double kFadePerSecond = 2.5;
constexpr double kMaxGap = 0.2;  // longer frame gaps are skipped, not simulated
constexpr double kEndMargin = 8; // it turns this far from either end of the strip
constexpr double kSniffSeconds = 2.4;
constexpr double kFirstSniff = 3; // seconds of walking before the first sniff

// The pose and the ring of one frame (the painter's values).
struct Look {
    double nearStep = 0; // 0..1, near legs and bob
    double farStep = 0;  // 0..1, far legs
    double headTilt = 0; // degrees
    double stand = 0;    // 0..1
    double ring = -1;    // 0..1 phase of the sniff ring; -1 when none is shown
    bool facingRight = true;

    bool operator==(const Look&) const = default;
};

// The painter's values for a state; `still` (the platform asks for reduced motion) keeps the
// legs at rest.
Look lookFor(Mode mode, double phase, double sniffTime, int dir, bool still);

// The sniff ring in the box's coordinates, when `look` shows one.
struct Ring {
    QPointF centre;
    double radius;
    double opacity;
};
std::optional<Ring> ringFor(const QSizeF& box, const Look& look);

// Paints one frame of the patrol into a box of `box` (64 by 44.8) at the painter's origin:
// ground shadow, sniff ring in `ringColor`, the mongoose. Opacity is the caller's.
void paintPatrol(QPainter& painter, const QSizeF& box, const Look& look, const QColor& ringColor);

// What paintPatrol may touch, relative to the box's top-left corner (the ring reaches 29 px past
// the nose, the blurred shadow a few px below the box).
QRectF paintReach(const QSizeF& box);

// The patrol's simulation, without widgets: the view calls tick() with
// the ticker's elapsed time, tests step it directly.
class PatrolSim {
public:
    // What a tick did.
    enum class Tick {
        skipped, // no time passed or a gap over 0.2 s: nothing changed
        stepped, // the state moved on
        stopped, // faded out: the owner stops its ticker; x is back at -64 facing right
    };

    explicit PatrolSim(quint64 seed);

    // One tick at `elapsed` seconds since the ticker started (steps 1 to 9).
    Tick tick(double elapsed, bool active);
    // The state update of one tick of `dt` seconds (steps 3 to 9), whatever dt is.
    Tick step(double dt, bool active);
    // The ticker starts again: the next ticks see no time passing until `last` is set.
    void restart() { m_last = 0; }

    // The strip's width (800 until the view lays it out).
    void setWidth(double width) { m_width = width; }
    double width() const { return m_width; }
    // The right turning point: width - 64 - 8.
    double maxX() const { return m_width - kBoxWidth - kEndMargin; }

    double last() const { return m_last; }
    double x() const { return m_x; }
    int dir() const { return m_dir; }
    double phase() const { return m_phase; }
    Mode mode() const { return m_mode; }
    double untilSniff() const { return m_untilSniff; }
    double sniffTime() const { return m_sniffTime; }
    double opacity() const { return m_opacity; }

    // Nothing is shown: faded out and not active.
    bool hidden(bool active) const { return m_opacity == 0 && !active; }
    Look look(bool still) const { return lookFor(m_mode, m_phase, m_sniffTime, m_dir, still); }

private:
    double m_last = 0;
    double m_x = kEntryX;
    int m_dir = 1;
    double m_phase = 0;
    Mode m_mode = Mode::walk;
    double m_untilSniff = kFirstSniff;
    double m_sniffTime = 0;
    double m_opacity = 0;
    double m_width = 800;
    SceneRandom m_random;
};

} // namespace patrol

// The walking mongoose overlay: while active it fades in, enters from the left,
// walks to and fro along its strip, stops now and then to sniff, and fades out when no longer
// active. A right click on it offers "Hide the mongoose", which calls onHide; the tooltip shows
// when the pointer rests on it.
//
// Placement. The shell lays the strip (64 px high, from x = 244 to the right edge of the
// content) with setStrip(strip), in the parent's coordinates. The widget itself is 64 px wider
// than the strip, reaching kOverhang px to the left of it: a Qt child cannot paint outside its
// own rectangle, and the mongoose enters with its box fully left of the strip, over the sidebar.
// Painting is offset by kOverhang, so x = 0 of the simulation is the strip's left edge.
// Placing the widget with setGeometry works too, as long as it includes the overhang.
//
// Input. The painting widget is transparent for mouse events, so clicks anywhere on the strip
// (and over the sidebar) reach the widgets below. The mongoose's 64 by 44.8 box is an invisible
// sibling widget (hitArea(), a child of the same parent, stacked directly above the patrol and
// moved with the mongoose) that takes the right click and shows the tooltip; it is hidden while
// the mongoose is. (A mask on the strip would repaint the whole strip under it on every frame;
// a child of a widget transparent for mouse events gets none.) Without a parent there is no hit
// area.
//
// Frames. A SceneTicker drives the simulation; it is muted by the animation gate and while the
// widget is hidden, and stopped once the mongoose has faded out, when nothing is painted. Each
// frame repaints only the rectangle the mongoose (with its ring and shadow) left and entered.
// With the platform's reduced motion the mongoose still glides and fades, its legs at rest.
class MongoosePatrol : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOverhang = 64;
    static constexpr int kStripHeight = 64;

    MongoosePatrol(bool active, std::function<void()> onHide, const QString& tooltip,
                   QWidget* parent = nullptr);
    ~MongoosePatrol() override;

    // The shell's rebuild: becoming active starts the ticker when it is not running; becoming
    // inactive lets the next ticks fade the mongoose out.
    void setActive(bool active);
    bool active() const { return m_active; }
    void setOnHide(std::function<void()> onHide);
    void setTooltip(const QString& tooltip);
    QString tooltip() const { return m_tooltip; }

    // Places the widget for `strip` (in the parent's coordinates): the strip widened by
    // kOverhang to the left.
    void setStrip(const QRect& strip);
    // The strip, in the parent's coordinates.
    QRect strip() const;

    patrol::PatrolSim& sim() { return m_sim; }
    const patrol::PatrolSim& sim() const { return m_sim; }
    SceneTicker* ticker() const { return m_ticker; }
    // The painter's values of the current frame.
    patrol::Look look() const;
    // The mongoose's box in this widget's coordinates; empty while nothing is shown.
    QRectF mongooseBox() const;
    // The invisible widget over the mongoose that takes the right click and the tooltip.
    QWidget* hitArea() const { return m_hit; }
    // The rectangle the latest frame asked to repaint.
    QRect lastDirty() const { return m_lastDirty; }

    QSize sizeHint() const override;

    // Tests only: the seed of patrols made from now on (none: a fresh seed each time).
    static void setSeedForTests(std::optional<quint64> seed);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick(double elapsed);
    void start();
    void sync();
    void refresh();
    void maskWhileIdle();
    QRect reachRect() const;
    void placeHitArea();
    void stackHitArea();
    void adoptHitArea();
    void openMenu(const QPoint& global);

    bool m_active;
    std::function<void()> m_onHide;
    QString m_tooltip;
    patrol::PatrolSim m_sim;
    SceneTicker* m_ticker;
    QPointer<QWidget> m_hit;
    QPointer<QMenu> m_menu;
    QColor m_ringColor;
    QRect m_painted;
    QRect m_lastDirty;
};

} // namespace talvix
