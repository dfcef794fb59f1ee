#include "kit/frame_clock.h"

#include <QTimer>
#include <algorithm>
#include <vector>

namespace talvix {
namespace {

struct Entry {
    const void* key;
    quint64 id;
    FrameClock::Callback callback;
};

struct Clock {
    std::vector<Entry> entries;
    quint64 nextId = 1;
    QTimer* timer = nullptr;

    auto find(const void* key) {
        return std::find_if(entries.begin(), entries.end(), [key](const Entry& e) { return e.key == key; });
    }

    void tick() {
        // Callbacks may add or remove entries. Those added now wait for the next tick; those
        // removed now are not called any more (their owner may be gone).
        std::vector<quint64> ids;
        ids.reserve(entries.size());
        for (const Entry& entry : entries)
            ids.push_back(entry.id);
        for (quint64 id : ids) {
            auto it =
                std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
            if (it == entries.end())
                continue;
            FrameClock::Callback callback = it->callback; // the entry may vanish during the call
            callback();
        }
    }
};

Clock& clock() {
    static Clock instance;
    return instance;
}

} // namespace

void FrameClock::add(const void* key, Callback callback) {
    Clock& c = clock();
    if (c.find(key) == c.entries.end())
        c.entries.push_back({key, c.nextId++, std::move(callback)});
    if (!c.timer) {
        c.timer = new QTimer; // kept for the whole run, stopped while idle
        c.timer->setInterval(kIntervalMs);
        QObject::connect(c.timer, &QTimer::timeout, [] { clock().tick(); });
    }
    if (!c.timer->isActive())
        c.timer->start();
}

void FrameClock::remove(const void* key) {
    Clock& c = clock();
    auto it = c.find(key);
    if (it != c.entries.end())
        c.entries.erase(it);
    if (c.entries.empty() && c.timer)
        c.timer->stop();
}

bool FrameClock::contains(const void* key) {
    return clock().find(key) != clock().entries.end();
}

int FrameClock::count() {
    return int(clock().entries.size());
}

bool FrameClock::running() {
    return clock().timer && clock().timer->isActive();
}

void FrameClock::tickForTests() {
    clock().tick();
}

} // namespace talvix
