#include "kit/card_action.h"

#include "core/engine/engine_exception.h"
#include "kit/toast.h"

#include <QTimer>
#include <exception>

namespace talvix {

QCoro::Task<> runCardAction(QPointer<QObject> owner, QPointer<QWidget> context,
                            std::function<QCoro::Task<>()> action, std::function<void()> finish) {
    std::exception_ptr other;
    try {
        co_await action();
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    } catch (...) {
        other = std::current_exception();
    }
    if (owner && finish)
        finish();
    if (other)
        std::rethrow_exception(other);
}

void retryWhileEmpty(QObject* owner, int ms, std::function<bool()> empty, std::function<void()> load) {
    if (!empty())
        return;
    QTimer::singleShot(ms, owner, [empty = std::move(empty), load = std::move(load)] {
        if (empty())
            load();
    });
}

} // namespace talvix
