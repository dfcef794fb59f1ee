#pragma once

#include <QtGlobal>
#include <functional>

namespace talvix {

// One shared timer for every looping decoration: frames of about 83 ms (12 a second), and
// half frames (24 a second) for the few that need them, such as a spinner's steps. Both ride
// the same wake-ups, because on a quiet machine each wake-up costs more than the drawing it
// brings. The timer exists only while at least one callback is registered.
class FrameClock {
public:
    // Half a frame exactly: a 128th of a spinner's 5332 ms turn (a power of two, so counts of
    // it stay exact in a double).
    static constexpr double kHalfMs = 5332.0 / 128;
    static constexpr int kIntervalMs = int(2 * kHalfMs); // a frame, in whole milliseconds
    enum class Pace { frame, half };
    using Callback = std::function<void()>;

    FrameClock() = delete;

    // Registers `callback` under `key`, called on every frame or every half frame; a key already
    // held keeps its first callback and pace.
    static void add(const void* key, Callback callback, Pace pace = Pace::frame);
    // Unregisters `key`; the timer stops when nothing is left.
    static void remove(const void* key);
    // `key` has nothing to do for the next `ms` (a value shown in steps that stays on its step):
    // its callback is left out until then, and the timer sleeps through the wake-ups that no
    // other callback needs. Its next call ends the rest.
    static void restFor(const void* key, double ms);

    static bool contains(const void* key);
    static int count();
    static bool running();
    // Half frames gone by while the clock ran, counting those a late wake-up skipped: a
    // half-frame listener moves on by the difference since its last call.
    static qint64 halfTicks();

    // Tests only: run one frame's callbacks now, or one half frame's after `halves` went by.
    static void tickForTests();
    static void halfTickForTests(int halves = 1);
};

} // namespace talvix
