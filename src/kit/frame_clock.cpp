#include "kit/frame_clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace talvix {
namespace {

struct Entry {
    const void* key;
    quint64 id;
    FrameClock::Pace pace;
    FrameClock::Callback callback;
    qint64 dueHalf = 0; // the grid index it rests until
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
    bool waking = false;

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
    // Set for the next grid point this clock's listeners need: the next half frame, the next
    // whole one, or a later one while they all rest.
    void arm() {
        qint64 next = std::numeric_limits<qint64>::max();
        for (const Entry& entry : entries) {
            qint64 due = std::max(lastHalf + 1, entry.dueHalf);
            if (entry.pace == FrameClock::Pace::frame && due % 2 != 0)
                ++due;
            next = std::min(next, due);
        }
        if (entries.empty())
            next = lastHalf + 2;
        const double wait = double(next) * FrameClock::kHalfMs - nowMs();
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
        waking = true;
        run(FrameClock::Pace::half, index);
        if (newFrame)
            run(FrameClock::Pace::frame, index);
        waking = false;
        if (!entries.empty())
            arm();
    }

    // `index`: the grid index of this wake-up; entries resting past it are left out.
    void run(FrameClock::Pace pace, qint64 index = std::numeric_limits<qint64>::max()) {
        // Callbacks may add or remove entries. Those added now wait for the next tick; those
        // removed now are not called any more (their owner may be gone).
        std::vector<quint64> ids;
        ids.reserve(entries.size());
        for (const Entry& entry : entries) {
            if (entry.pace == pace && entry.dueHalf <= index)
                ids.push_back(entry.id);
        }
        for (quint64 id : ids) {
            auto it =
                std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
            if (it == entries.end())
                continue;
            it->dueHalf = 0;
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
    c.entries.push_back({key, c.nextId++, pace, std::move(callback)});
    // Due at the next half frame or frame, though the others may rest longer.
    if (!c.waking)
        c.start();
}

void FrameClock::remove(const void* key) {
    Clock& c = Clock::clock();
    auto it = c.find(key);
    if (it != c.entries.end())
        c.entries.erase(it);
    if (c.entries.empty() && c.timer)
        c.timer->stop();
    else if (c.timer && c.timer->isActive() && !c.waking)
        c.arm(); // the one gone may have been the first due
}

void FrameClock::restFor(const void* key, double ms) {
    Clock& c = Clock::clock();
    auto it = c.find(key);
    if (it == c.entries.end() || !c.timer)
        return;
    it->dueHalf = ms > 0 ? qint64(std::ceil((c.nowMs() + ms) / kHalfMs)) : 0;
    if (c.timer->isActive())
        c.arm();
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
