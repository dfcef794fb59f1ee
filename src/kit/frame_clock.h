#pragma once

#include <functional>

namespace talvix {

// One shared 83 ms timer (about 12 ticks a second) for every looping decoration. The timer
// exists only while at least one callback is registered.
class FrameClock {
public:
    static constexpr int kIntervalMs = 83;
    using Callback = std::function<void()>;

    FrameClock() = delete;

    // Registers `callback` under `key`; a key already held keeps its first callback.
    static void add(const void* key, Callback callback);
    // Unregisters `key`; the timer stops when nothing is left.
    static void remove(const void* key);

    static bool contains(const void* key);
    static int count();
    static bool running();

    // Tests only: run one tick now.
    static void tickForTests();
};

} // namespace talvix
