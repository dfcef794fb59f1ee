#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

namespace talvix {

// Thrown by `alive` when the object a coroutine belongs to was deleted while it waited. It is no
// error: `spawn` drops it without a record, `catch (const EngineException&)` lets it pass, and a
// catch-all block must let it go on unlogged.
struct OwnerGone {};

// Awaits `task` and gives its value while `owner` still lives; once `owner` is gone the
// coroutine that awaits this ends by `OwnerGone`, also when the task failed, so nothing after
// the await runs against a deleted object. Use it as `co_await alive(this, m_client->...())`.
template <class T> QCoro::Task<T> alive(const QObject* owner, QCoro::Task<T> task) {
    QPointer<const QObject> self(owner);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            throw OwnerGone{};
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            throw OwnerGone{};
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*value);
    }
}

} // namespace talvix
