#pragma once

#include <QtGlobal>

namespace talvix {

// The scenes' pseudo-random generator (SplitMix64): the same seed gives the same sequence on
// every platform and compiler, so a scene's layout is repeatable and tests can seed it.
class SceneRandom {
public:
    explicit SceneRandom(quint64 seed) : m_state(seed) {}

    quint64 nextBits();
    // Uniform real in [0, 1).
    double nextDouble();
    // Yes or no, evenly.
    bool nextBool() { return nextDouble() < 0.5; }

    // A seed that differs from run to run.
    static quint64 freshSeed();

private:
    quint64 m_state;
};

} // namespace talvix
