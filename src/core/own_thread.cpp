#include "core/own_thread.h"

#include <QFuture>
#include <QPromise>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <thread>

namespace talvix {

QCoro::Task<bool> checkOnOwnThread(std::function<bool()> check) {
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    // Detached: leaving the app must not wait for a share that does not answer.
    std::thread([promise, check = std::move(check)] {
        bool result = false;
        try {
            result = check();
        } catch (...) {
            result = false;
        }
        promise->addResult(result);
        promise->finish();
    }).detach();
    co_return co_await answer;
}

} // namespace talvix
