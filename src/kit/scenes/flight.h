#pragma once

#include "kit/scenes/scene_random.h"

#include <QObject>
#include <array>
#include <vector>

namespace talvix::flight {

// Positions are fractions of the scene's width (x) and height (y).
struct Streak {
    double x, y, length, speed, width;
};
struct Puff {
    double x, y, size;
};
struct Spark {
    double x, y, radius, speed, phase;
};

constexpr int kStreaks = 26;
constexpr int kPuffs = 7;
constexpr int kSparks = 34;
constexpr quint64 kSeed = 11;

// x²(3 − 2x).
double smooth(double x);
// A blink of 0.16 units of scene time every 3.8 units: 0 open, up to 1 shut.
double blink(double t);

// The flight scene's simulation: the mascot's thrust spring, the landing, the scene clock and
// phases, and the clouds, sparkles and streaks drifting left. Objects are made once and moved in
// place. Notifies after every step and hold.
class Flight : public QObject {
    Q_OBJECT
public:
    explicit Flight(quint64 seed = kSeed, QObject* parent = nullptr);

    // Advances by dt seconds (at most 0.03 as called).
    void step(bool done, double dt);
    // A still picture for reduced motion: flying while running, resting when done.
    void hold(bool done);
    // The next steps take off again.
    void restart();

    const std::vector<Streak>& streaks() const { return m_streaks; }
    const std::vector<Puff>& puffs() const { return m_puffs; }
    const std::vector<Spark>& sparks() const { return m_sparks; }
    double thrust() const { return m_thrust; }
    double thrustSpeed() const { return m_thrustSpeed; }
    double doneBlend() const { return m_doneBlend; }
    double settle() const { return m_settle; }
    double time() const { return m_time; }
    double capePhase() const { return m_capePhase; }
    double tailPhase() const { return m_tailPhase; }
    double drift() const { return m_drift; }
    const std::array<double, 2>& rings() const { return m_rings; }
    double flightClock() const { return m_flightClock; }
    double settleClock() const { return m_settleClock; }
    bool launched() const { return m_launched; }

signals:
    void changed();

private:
    SceneRandom m_random;
    std::vector<Streak> m_streaks;
    std::vector<Puff> m_puffs;
    std::vector<Spark> m_sparks;
    double m_thrust = 0;
    double m_thrustSpeed = 0;
    double m_doneBlend = 0;
    double m_settle = 0;
    double m_time = 0;
    double m_capePhase = 0;
    double m_tailPhase = 0;
    double m_drift = 0;
    std::array<double, 2> m_rings{1, 1};
    double m_flightClock = 0;
    double m_settleClock = 0;
    bool m_launched = false;
};

} // namespace talvix::flight
