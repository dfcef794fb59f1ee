#pragma once

#include "kit/scenes/scene_random.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <vector>

namespace talvix {

// Where the threats of the shield guard come from: all around (spread by the golden angle) or
// from the left and the right.
enum class GuardSides { around, both };

// "GuardSides.around", "GuardSides.both".
QString toString(GuardSides sides);

// The direction (radians, 0 right, clockwise on screen) of the n-th threat, n from 0.
double guardAngle(GuardSides sides, int n, SceneRandom& random);

namespace guard {

enum class Kind { virus, snake, worm, bug };

// A kind's glow and spark colour, its body gradient (light to dark) and its body radius.
struct KindLook {
    QColor glow;
    QColor light;
    QColor dark;
    double radius;
};
const KindLook& look(Kind kind);

struct Threat {
    Kind kind;
    double angle;    // radians
    double wobble;   // sway amplitude, radians
    double spin;     // spike turns (virus) or slither phase (snake)
    double progress; // 0 at spawn, 1 at the force field
};

struct Hit {
    QPointF at; // relative to the centre
    double age;
};

struct Spark {
    QPointF position; // relative to the centre
    QPointF velocity; // px per second
    double life;
    double maxLife;
    double radius;
    QColor color;
};

constexpr double kApproachSeconds = 1.15;
constexpr double kHitSeconds = 0.7;
constexpr int kSparksPerBurst = 16;

// The simulation of the shield guard: threats spawn, approach, burst on the force field; hits
// age, sparks fly, the shield recoils on a spring. Stepped by time; notifies after each step.
class Guard : public QObject {
    Q_OBJECT
public:
    explicit Guard(quint64 seed, QObject* parent = nullptr);

    // One slice of dt seconds.
    void step(GuardSides sides, double dt, double innerRadius);
    // Removes every threat, hit and spark and centres the shield (notifies only when that
    // changed anything). Spawn counts and the time to the next spawn are kept.
    void clear();

    // Nothing on screen moves: no threat, hit or spark, and the shield is at rest.
    bool idle() const;
    // Lets `seconds` pass while idle: only the countdown to the next spawn runs (the shield is
    // put back exactly in place). No notification: nothing visible changed.
    void wait(double seconds);

    const std::vector<Threat>& threats() const { return m_threats; }
    const std::vector<Hit>& hits() const { return m_hits; }
    const std::vector<Spark>& sparks() const { return m_sparks; }
    QPointF recoil() const { return m_recoil; }
    QPointF recoilVelocity() const { return m_recoilVelocity; }
    double untilSpawn() const { return m_untilSpawn; }
    int nextKind() const { return m_nextKind; }
    int spawned() const { return m_spawned; }

signals:
    void changed();

private:
    void burst(const Threat& threat, double innerRadius);
    double pick(double a, double b);

    SceneRandom m_random;
    std::vector<Threat> m_threats;
    std::vector<Hit> m_hits;
    std::vector<Spark> m_sparks;
    double m_untilSpawn = 0.6;
    int m_nextKind = 0;
    int m_spawned = 0;
    QPointF m_recoil;
    QPointF m_recoilVelocity;
};

// Where a threat that is not a snake stands at its progress.
QPointF threatPosition(const Threat& threat, double innerRadius, double outerRadius);
// A snake's path at progress p (any p, also outside 0..1).
QPointF slither(const Threat& threat, double p, double innerRadius, double outerRadius);

} // namespace guard
} // namespace talvix
