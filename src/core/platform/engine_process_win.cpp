#include "core/platform/engine_process.h"

#include "core/platform/data_dir_rule.h"
#include "core/platform/engine_search_rule.h"
#include "core/platform/win32/engine_control.h"
#include "core/platform/win32/file_owner.h"
#include "core/platform/win32/process_control.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <chrono>
#include <qcoro/qcorofuture.h>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace talvix {
namespace {

// Time for the ended engine to be gone, so that the one started next finds the port free.
constexpr std::chrono::milliseconds kExitWait{2000};

std::string_view viewOf(const QByteArray& text) {
    return std::string_view(text.constData(), std::size_t(text.size()));
}

// The task tools take up to ten seconds each: they run on a thread of their own, never on the
// event loop's. None when no thread can be made.
std::optional<QFuture<bool>> endInBackground(QByteArray pidFileText) {
    QPromise<bool> promise;
    QFuture<bool> future = promise.future();
    promise.start();
    try {
        std::thread([promise = std::move(promise), text = std::move(pidFileText)]() mutable {
            promise.addResult(win32::endOwnEngine(viewOf(text), kExitWait));
            promise.finish();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return future;
}

} // namespace

std::optional<QString> engineProgramIn(const QString& programFolder) {
    const auto exists = [](const std::string& path) {
        return QFileInfo(QString::fromStdString(path)).isFile();
    };
    const auto ownedSafely = [](const std::string& path) {
        return win32::ownedByUserOrSystem(QString::fromStdString(path).toStdWString());
    };
    const auto found = findEngineProgram(QDir::toNativeSeparators(programFolder).toStdString(),
                                         PathStyle::Windows, exists, ownedSafely);
    if (!found) {
        return std::nullopt;
    }
    return QString::fromStdString(*found);
}

bool startEngineDetached(const QString& program) {
    const std::string path = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath()).toStdString();
    return win32::startDetached(path, {"agent"}).has_value();
}

bool engineProcessRunning(const QByteArray& pidFileText) {
    return win32::ownEngineRunning(viewOf(pidFileText));
}

QCoro::Task<bool> endEngineProcess(QByteArray pidFileText) {
    if (!win32::enginePidFrom(viewOf(pidFileText))) {
        co_return false;
    }
    std::optional<QFuture<bool>> ending = endInBackground(std::move(pidFileText));
    if (!ending) {
        co_return false;
    }
    QFuture<bool> future = std::move(*ending);
    co_return co_await std::move(future);
}

} // namespace talvix
