#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace talvix {

// Changes sent one after another, in the order they were made: each job starts once the one
// before it has ended. Overlapping saves could reach the engine in either order, so no answer
// would surely hold both changes. Jobs left when the owner goes still run (they check for
// themselves whether there is anything left to apply).
class SaveQueue {
public:
    using Job = std::function<QCoro::Task<>()>;

    explicit SaveQueue(QString place);
    void push(Job job);
    // Jobs waiting or running.
    int pending() const;

private:
    struct Shared {
        std::deque<Job> jobs;
        bool running = false;
        int pending = 0;
    };
    static QCoro::Task<> drain(std::shared_ptr<Shared> shared, QString place);

    std::shared_ptr<Shared> m_shared;
    QString m_place;
};

} // namespace talvix
