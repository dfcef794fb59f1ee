#pragma once

// One read of a page's load that runs beside others: its answer, or its failure's sentence.

#include "core/engine/engine_exception.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

template <class T> struct EngineRead {
    std::optional<T> value;
    std::optional<QString> error;
};

// Awaits `task`, keeping an EngineException's sentence; anything else goes on.
template <class T> QCoro::Task<EngineRead<T>> attemptRead(QCoro::Task<T> task) {
    EngineRead<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const EngineException& e) {
        out.error = e.message();
    }
    co_return out;
}

template <class T> QCoro::Task<EngineRead<T>> skippedRead() {
    co_return EngineRead<T>{};
}

} // namespace talvix
