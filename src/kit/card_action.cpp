/*
 * Awaits a card's action, shows an engine error as a toast, then runs the finishing step if the
 * owner still exists.
 */
#include "kit/card_action.h"

#include "core/engine/engine_exception.h"
#include "kit/toast.h"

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
        // Held until finish() has run, then rethrown to the awaiting caller.
        other = std::current_exception();
    }
    if (owner && finish)
        finish();
    if (other)
        std::rethrow_exception(other);
}

} // namespace talvix
