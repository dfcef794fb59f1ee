/*
 * Simulates threats that fly in towards a force field, burst on it and push the shield back on a
 * spring. step() drives it all: it counts down to the next spawn, advances the threats, passes
 * those that arrive to burst(), then ages hits and sparks and moves the spring. Spawning and
 * bursts draw from one random generator, so the order of the draws decides what a seed produces. A
 * threat stores only its progress; threatPosition() and slither() turn that into a point relative
 * to the centre.
 */
#include "kit/scenes/guard.h"

#include "kit/curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace talvix {

QString toString(GuardSides sides) {
    return sides == GuardSides::around ? QStringLiteral("GuardSides.around")
                                       : QStringLiteral("GuardSides.both");
}

double guardAngle(GuardSides sides, int n, SceneRandom& random) {
    // Each n turns about 137.5 degrees further, so successive threats come from well separated
    // directions; the draw shifts this by up to 0.25 rad either way.
    if (sides == GuardSides::around)
        return n * 2.399963 + (0.5 * random.nextDouble() - 0.25);
    const bool left = random.nextBool();
    const double r = random.nextDouble();
    // Within 0.85 rad (about 49 degrees) of the horizontal, on the right, or on the left once pi
    // is added.
    return (1.7 * r - 0.85) + (left ? std::numbers::pi : 0.0);
}

namespace guard {
namespace {

constexpr std::array<Kind, 5> kOrder{Kind::virus, Kind::snake, Kind::worm, Kind::snake, Kind::bug};
// The damping lies below the critical 2 * sqrt(160), about 25.3, so the shield swings past the
// centre before it settles.
constexpr double kRecoilStiffness = 160;
constexpr double kRecoilDamping = 15;
constexpr double kRecoilKick = 34;

double length(const QPointF& p) {
    return std::hypot(p.x(), p.y());
}

} // namespace

const KindLook& look(Kind kind) {
    // Indexed by Kind, so the rows must keep the order of its enumerators.
    static const std::array<KindLook, 4> looks{{
        {QColor(0xE5, 0x39, 0x4B), QColor(0xFF, 0x9A, 0x94), QColor(0xE5, 0x39, 0x4B), 8},
        {QColor(0x9B, 0x4D, 0xE0), QColor(0xC7, 0x92, 0xF5), QColor(0x6E, 0x2B, 0xB5), 8},
        {QColor(0xFF, 0x7A, 0x45), QColor(0xFF, 0xB0, 0x8F), QColor(0xE2, 0x49, 0x2F), 7},
        {QColor(0xE0, 0x9A, 0x12), QColor(0xF9, 0xCB, 0x66), QColor(0xE0, 0x9A, 0x12), 7.5},
    }};
    return looks[size_t(kind)];
}

Guard::Guard(quint64 seed, QObject* parent) : QObject(parent), m_random(seed) {
    m_threats.reserve(4);
    m_hits.reserve(4);
    m_sparks.reserve(3 * kSparksPerBurst);
}

double Guard::pick(double a, double b) {
    return a + m_random.nextDouble() * (b - a);
}

void Guard::step(GuardSides sides, double dt, double innerRadius) {
    m_untilSpawn -= dt;
    // At most one threat spawns per step, however long dt is, and it already advances in the loop
    // below.
    if (m_untilSpawn <= 0) {
        m_untilSpawn = pick(1.7, 3);
        const double angle = guardAngle(sides, m_spawned, m_random);
        ++m_spawned;
        const Kind kind = kOrder[size_t(m_nextKind % int(kOrder.size()))];
        ++m_nextKind;
        const double wobble = pick(-0.16, 0.16);
        const double spin = pick(1.2, 2.4);
        m_threats.push_back({kind, angle, wobble, spin, 0});
    }

    // Runs backwards so that erasing entry i only shifts entries already handled.
    for (int i = int(m_threats.size()) - 1; i >= 0; --i) {
        Threat& threat = m_threats[size_t(i)];
        threat.progress += dt / kApproachSeconds;
        if (threat.progress >= 1) {
            // Copied first, because after erase() the reference no longer names this threat.
            const Threat burstOne = threat;
            m_threats.erase(m_threats.begin() + i);
            burst(burstOne, innerRadius);
        }
    }

    for (int i = int(m_hits.size()) - 1; i >= 0; --i) {
        Hit& hit = m_hits[size_t(i)];
        hit.age += dt;
        if (hit.age > kHitSeconds)
            m_hits.erase(m_hits.begin() + i);
    }

    // Exponential decay slows a spark equally over a given time, whatever the step size.
    const double drag = std::exp(-3.2 * dt);
    for (int i = int(m_sparks.size()) - 1; i >= 0; --i) {
        Spark& spark = m_sparks[size_t(i)];
        spark.life -= dt;
        if (spark.life > 0) {
            spark.velocity *= drag;
            spark.position += spark.velocity * dt;
        } else {
            m_sparks.erase(m_sparks.begin() + i);
        }
    }

    // burst() has already run, so a new kick moves the shield within the same step.
    m_recoilVelocity += (-kRecoilStiffness * m_recoil - kRecoilDamping * m_recoilVelocity) * dt;
    m_recoil += m_recoilVelocity * dt;

    emit changed();
}

void Guard::burst(const Threat& threat, double innerRadius) {
    const QPointF u(std::cos(threat.angle), std::sin(threat.angle));
    const QPointF at = u * innerRadius;
    m_hits.push_back({at, 0});
    const QColor kindColor = look(threat.kind).glow;
    static const QColor mint(0xBF, 0xFF, 0xF5);
    for (int i = 0; i < kSparksPerBurst; ++i) {
        const double r1 = m_random.nextDouble();
        const double r2 = m_random.nextDouble();
        const double r3 = m_random.nextDouble();
        const double r4 = m_random.nextDouble();
        const double direction = threat.angle + 2.2 * r1 - 1.1;
        const double speed = 30 + 100 * r2;
        const double life = 0.3 + 0.35 * r3;
        m_sparks.push_back({at, QPointF(std::cos(direction), std::sin(direction)) * speed, life, life,
                            1.2 + 1.6 * r4, (i % 2) ? mint : kindColor});
    }
    // Pushes from the hit towards the centre and beyond; kicks from several bursts add up.
    m_recoilVelocity -= u * kRecoilKick;
}

void Guard::clear() {
    if (m_threats.empty() && m_hits.empty() && m_sparks.empty() && m_recoil.isNull())
        return;
    m_threats.clear();
    m_hits.clear();
    m_sparks.clear();
    m_recoil = {};
    m_recoilVelocity = {};
    emit changed();
}

bool Guard::idle() const {
    // The spring only approaches rest, so small remainders count as still; wait() then zeroes
    // them.
    return m_threats.empty() && m_hits.empty() && m_sparks.empty() && length(m_recoil) < 0.05 &&
           length(m_recoilVelocity) < 0.5;
}

void Guard::wait(double seconds) {
    m_untilSpawn -= seconds;
    m_recoil = {};
    m_recoilVelocity = {};
}

QPointF threatPosition(const Threat& threat, double innerRadius, double outerRadius) {
    const double p = threat.progress;
    const double e = curves::easeIn().valueForProgress(std::clamp(p, 0.0, 1.0));
    // Sways two and a half times and fades to nothing at p = 1, so the threat arrives at its own
    // angle, where burst() places the hit.
    const double a = threat.angle + threat.wobble * std::sin(2.5 * 2 * std::numbers::pi * p) * (1 - p);
    return QPointF(std::cos(a), std::sin(a)) * (outerRadius + (innerRadius - outerRadius) * e);
}

QPointF slither(const Threat& threat, double p, double innerRadius, double outerRadius) {
    // The clamp keeps pow() from a negative base, which would give NaN. At p = 0.5, e is about
    // 0.42: from radius 100 to 50 the snake is then at 79, plus its sideways swing.
    const double e = std::pow(std::clamp(p, 0.0, 1.0), 1.25);
    const double c = std::cos(threat.angle);
    const double s = std::sin(threat.angle);
    return QPointF(c, s) * (outerRadius + (innerRadius - outerRadius) * e) +
           QPointF(-s, c) * (15 * std::sin(15 * p + threat.spin) * (1 - p * p));
}

} // namespace guard
} // namespace talvix
