/*
 * Advances the flight scene step by step. A damped spring pulls thrust towards 1 in flight and
 * towards 0 before take-off and after the end, and thrust then sets the pace of the phases and
 * drifting objects. These share one advance with the scene clock, which shrinks to nothing as the
 * landing settles, so they come to rest together. Rings, clocks and the colour blend run on real
 * seconds instead. restart re-arms the take-off, and hold replaces stepping by a still state.
 */
#include "kit/scenes/flight.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvix::flight {
namespace {

constexpr double kStiffness = 70;
// 2 × 0.82 × √70: slightly under-damped, so thrust can overshoot 1 a little.
constexpr double kDamping = 13.721224435158838;
constexpr double kTakeOff = 0.3;
constexpr double kRingSeconds = 0.85;

} // namespace

double smooth(double x) {
    // Callers keep x within 0..1, since the curve turns back outside it: an input of 1.5 gives 0.
    return x * x * (3 - 2 * x);
}

double blink(double t) {
    const double u = std::fmod(t, 3.8);
    return u < 0.16 && u >= 0 ? std::sin(std::numbers::pi * u / 0.16) : 0;
}

Flight::Flight(quint64 seed, QObject* parent) : QObject(parent), m_random(seed) {
    SceneRandom& r = m_random;
    m_streaks.reserve(kStreaks);
    for (int i = 0; i < kStreaks; ++i) {
        const double x = r.nextDouble();
        const double y = 0.12 + 0.76 * r.nextDouble();
        const double length = r.nextDouble();
        const double speed = 0.7 + 0.8 * r.nextDouble();
        const double width = 2 + 1.6 * r.nextDouble();
        m_streaks.push_back({x, y, length, speed, width});
    }
    m_puffs.reserve(kPuffs);
    for (int i = 0; i < kPuffs; ++i) {
        const double x = 1.2 * r.nextDouble();
        const double y = 0.1 + 0.8 * r.nextDouble();
        const double size = 0.55 + 0.75 * r.nextDouble();
        m_puffs.push_back({x, y, size});
    }
    m_sparks.reserve(kSparks);
    for (int i = 0; i < kSparks; ++i) {
        const double x = r.nextDouble();
        const double y = r.nextDouble();
        const double radius = 0.8 + 1.6 * r.nextDouble();
        const double speed = 0.5 + r.nextDouble();
        const double phase = 6 * r.nextDouble();
        m_sparks.push_back({x, y, radius, speed, phase});
    }
}

void Flight::step(bool done, double dt) {
    m_flightClock += dt;
    double target = 0;
    if (!done && m_flightClock >= kTakeOff) {
        if (!m_launched) {
            m_launched = true;
            // The second ring starts below zero and so stays hidden for about 0.15 seconds more.
            m_rings = {0, -0.18};
        }
        target = 1;
    }
    if (done) {
        m_settleClock += dt;
        // Settling begins two seconds after the end and is complete at 3.4 seconds.
        m_settle = smooth(std::clamp((m_settleClock - 2) / 1.4, 0.0, 1.0));
    }
    // The speed is updated before the position that uses it, which keeps the spring steady at
    // small steps.
    m_thrustSpeed += ((target - m_thrust) * kStiffness - kDamping * m_thrustSpeed) * dt;
    m_thrust += m_thrustSpeed * dt;
    // The cap on the factor keeps a long step from overshooting the target.
    m_doneBlend += ((done ? 1.0 : 0.0) - m_doneBlend) * std::min(2.2 * dt, 1.0);

    const double m = std::max(m_thrust, 0.0);
    const double adv = 1.8 * dt * (1 - m_settle);
    m_time += adv;
    m_capePhase += (4.5 + 9 * m) * adv;
    m_tailPhase += (3 + 5 * m) * adv;
    const double o = 0.22 * adv;
    m_drift += o;

    const double p = 0.32 + 1.1 * m;
    for (Puff& puff : m_puffs) {
        puff.x -= o * p * (0.5 + 0.6 * puff.size);
        // Objects are recycled beyond the right edge once they are well past the left one, so the
        // jump isn't seen.
        if (puff.x < -0.3) {
            puff.x = 1.05 + 0.3 * m_random.nextDouble();
            puff.y = 0.1 + 0.8 * m_random.nextDouble();
        }
    }
    for (Spark& spark : m_sparks) {
        spark.x -= 0.5 * adv * p * spark.speed;
        if (spark.x < -0.02)
            spark.x = 1.02;
    }
    for (Streak& streak : m_streaks) {
        streak.x -= 0.9 * adv * p * streak.speed;
        if (streak.x < -0.7) {
            streak.x = 1 + 0.3 * m_random.nextDouble();
            streak.y = 0.12 + 0.76 * m_random.nextDouble();
        }
    }
    for (double& ring : m_rings)
        ring = ring >= 1 ? 1 : ring + dt / kRingSeconds;

    emit changed();
}

void Flight::hold(bool done) {
    m_thrust = done ? 0 : 1;
    m_thrustSpeed = 0;
    m_doneBlend = done ? 1 : 0;
    m_rings = {1, 1};
    emit changed();
}

// Thrust, scene time and drifting objects keep their values, so a new run continues without a
// jump.
void Flight::restart() {
    m_settle = 0;
    m_flightClock = 0;
    m_settleClock = 0;
    m_launched = false;
}

} // namespace talvix::flight
