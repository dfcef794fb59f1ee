/*
 * Scrambles a counter that grows by a fixed step, in wrapping 64-bit arithmetic, into
 * pseudo-random bits and doubles.
 */
#include "kit/scenes/scene_random.h"

#include <QRandomGenerator>

namespace talvix {

quint64 SceneRandom::nextBits() {
    quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SceneRandom::nextDouble() {
    // The 53 bits kept fit a double exactly, so the largest result stays below 1.
    return double(nextBits() >> 11) * (1.0 / 9007199254740992.0);
}

quint64 SceneRandom::freshSeed() {
    return QRandomGenerator::global()->generate64();
}

} // namespace talvix
