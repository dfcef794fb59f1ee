#include "kit/frame_clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace talvix {
namespace {

struct Entry {
    const void* key;
    quint64 id;
    FrameClock::Pace pace;
    FrameClock::Callback callback;
};

// Wake-ups fall on a grid of half frames from the moment the timer started, so a wake-up that
// comes late does not push the ones after it, and half-frame listeners see how many went by.
struct Clock {
    std::vector<Entry> entries;
    quint64 nextId = 1;
    QTimer* timer = nullptr;
    QElapsedTimer since;
    qint64 lastHalf = 0; // grid index of the last wake-up
    qint64 halfTicks = 0;

    auto find(const void* key) {
        return std::find_if(entries.begin(), entries.end(), [key](const Entry& e) { return e.key == key; });
    }
    bool wantsHalves() const {
        return std::any_of(entries.begin(), entries.end(),
                           [](const Entry& e) { return e.pace == FrameClock::Pace::half; });
    }
    double nowMs() const { return double(since.nsecsElapsed()) / 1e6; }
    qint64 gridIndex() const { return qint64(std::floor(nowMs() / FrameClock::kHalfMs)); }

    void start() {
        if (!timer) {
            timer = new QTimer; // kept for the whole run, stopped while idle
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, [] { clock().wake(); });
        }
        if (!timer->isActive()) {
            since.start();
            lastHalf = 0;
        }
        arm();
    }
    // Set for the next grid point this clock's listeners need: the next half frame, or the
    // next whole one.
    void arm() {
        qint64 next = lastHalf + 1;
        if (!wantsHalves() && next % 2 != 0)
            ++next;
        const double wait = next * FrameClock::kHalfMs - nowMs();
        timer->start(int(std::max(1.0, std::ceil(wait))));
    }
    void wake() {
        const qint64 index = gridIndex();
        if (index <= lastHalf) { // early: nothing is due yet
            arm();
            return;
        }
        const bool newFrame = index / 2 != lastHalf / 2;
        halfTicks += index - lastHalf;
        lastHalf = index;
        run(FrameClock::Pace::half);
        if (newFrame)
            run(FrameClock::Pace::frame);
        if (!entries.empty())
            arm();
    }

    void run(FrameClock::Pace pace) {
        // Callbacks may add or remove entries. Those added now wait for the next tick; those
        // removed now are not called any more (their owner may be gone).
        std::vector<quint64> ids;
        ids.reserve(entries.size());
        for (const Entry& entry : entries) {
            if (entry.pace == pace)
                ids.push_back(entry.id);
        }
        for (quint64 id : ids) {
            auto it =
                std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
            if (it == entries.end())
                continue;
            FrameClock::Callback callback = it->callback; // the entry may vanish during the call
            callback();
        }
    }

    static Clock& clock() {
        static Clock instance;
        return instance;
    }
};

} // namespace

void FrameClock::add(const void* key, Callback callback, Pace pace) {
    Clock& c = Clock::clock();
    if (c.find(key) != c.entries.end())
        return;
    const bool hadHalves = c.wantsHalves();
    c.entries.push_back({key, c.nextId++, pace, std::move(callback)});
    // A first half-frame listener is due at the next half frame, not the next whole one.
    if (!c.timer || !c.timer->isActive() || (pace == Pace::half && !hadHalves))
        c.start();
}

void FrameClock::remove(const void* key) {
    Clock& c = Clock::clock();
    auto it = c.find(key);
    if (it != c.entries.end())
        c.entries.erase(it);
    if (c.entries.empty() && c.timer)
        c.timer->stop();
}

bool FrameClock::contains(const void* key) {
    return Clock::clock().find(key) != Clock::clock().entries.end();
}

int FrameClock::count() {
    return int(Clock::clock().entries.size());
}

bool FrameClock::running() {
    return Clock::clock().timer && Clock::clock().timer->isActive();
}

qint64 FrameClock::halfTicks() {
    return Clock::clock().halfTicks;
}

void FrameClock::tickForTests() {
    Clock::clock().run(Pace::frame);
}

void FrameClock::halfTickForTests(int halves) {
    Clock::clock().halfTicks += halves;
    Clock::clock().run(Pace::half);
}

} // namespace talvix
