#pragma once

#include "kit/scenes/guard.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <optional>

class QTimer;

namespace talvix {

class BackLayer;
class SceneTicker;

// The decorative scene around the dashboard's state shield: small cartoon threats crawl in one
// after another and burst on an invisible force field, throwing sparks, lighting hexagonal
// cells and jolting the shield. Takes no input. It moves only while active, the gate is open
// and it is shown; between two threats, when nothing is on screen, it requests no frame.
// The widget takes `size` by `size` in its layout; the shield and the threats may reach beyond
// that box (threats appear at the outer radius), so they live on a stage behind the widget that
// is as large as the scene's reach and takes no input.
class ShieldGuard : public QWidget {
    Q_OBJECT
public:
    // `shield` is shown in the middle and owned by the scene.
    ShieldGuard(QWidget* shield, double size, double innerRadius, double outerRadius, GuardSides sides,
                bool active, QWidget* parent = nullptr);
    ~ShieldGuard() override;

    void setActive(bool active);
    bool active() const { return m_active; }
    void setSides(GuardSides sides) { m_sides = sides; }
    GuardSides sides() const { return m_sides; }
    // The edge of the square scene and the radii at which threats burst and appear.
    void setMetrics(double size, double innerRadius, double outerRadius);
    double sceneSize() const { return m_size; }
    double innerRadius() const { return m_inner; }
    double outerRadius() const { return m_outer; }

    QWidget* shield() const { return m_shield; }
    guard::Guard* guard() const { return m_guard; }
    SceneTicker* ticker() const { return m_ticker; }
    // Idle between threats: the frame ticker is stopped until the next spawn is due.
    bool sleeping() const { return m_sleeping; }
    // The area the last paint request covered, in the stage's coordinates, and its bounds.
    QRegion lastDirtyRegion() const { return m_lastDirtyRegion; }
    QRect lastDirty() const { return m_lastDirty; }
    // The stage that holds the shield and the painted threats.
    QWidget* stage() const;
    // Where the stage reaches beyond the widget on each side.
    int reach() const;
    // The shield's box at rest, in the widget's coordinates (it may reach beyond them).
    QRect shieldBox() const;
    // An opaque picture of what lies under `box` (in the widget's coordinates) beneath the scene,
    // for a part where nothing under it moves (see BackLayer::setUnderPicture()); empty: none.
    void setPictureUnder(const QRect& box);

    QSize sizeHint() const override;

    // Tests only: the seed of scenes made from now on (none: a fresh seed each time).
    static void setSeedForTests(std::optional<quint64> seed);
    // Tests only: the idle wait ends now, as its timer would end it.
    void wakeForTests();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void tick(double elapsed);
    void sleep();
    void endSleep();
    void wake();
    void placeShield();
    void refresh();
    void layoutStage();

    QPointer<QWidget> m_shield;
    double m_size;
    double m_inner;
    double m_outer;
    GuardSides m_sides;
    bool m_active;
    guard::Guard* m_guard;
    SceneTicker* m_ticker;
    QTimer* m_sleepTimer;
    QPointer<BackLayer> m_stage;
    QWidget* m_canvas;
    double m_last = 0;
    bool m_sleeping = false;
    qint64 m_sleepFromUs = 0;
    bool m_inTick = false;
    bool m_dirty = false;
    QRect m_lastDirty;
    QRegion m_lastDirtyRegion;
    QRegion m_painted;
    QRect m_pictureUnder;
};

} // namespace talvix
