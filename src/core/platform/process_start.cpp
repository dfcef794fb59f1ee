#include "core/platform/process_start.h"

#include <QPointer>
#include <QStandardPaths>
#include <coroutine>
#include <memory>

namespace talvix {
namespace {

// Resumes on the first of QProcess::started and QProcess::errorOccurred; yields whether the
// process started.
class StartOutcome {
public:
    explicit StartOutcome(QProcess& process) : m_process(&process) {}

    bool await_ready() const noexcept { return m_process->state() != QProcess::Starting; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        auto* context = new QObject(m_process);
        const auto settle = [this, context, awaiting](bool started) {
            // First outcome wins: drop both connections before resuming.
            QObject::disconnect(m_process, nullptr, context, nullptr);
            context->deleteLater();
            m_started = started;
            awaiting.resume();
        };
        QObject::connect(m_process, &QProcess::started, context, [settle] { settle(true); });
        QObject::connect(m_process, &QProcess::errorOccurred, context,
                         [settle](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) {
                                 settle(false);
                             }
                         });
    }

    bool await_resume() const noexcept { return m_started || m_process->state() == QProcess::Running; }

private:
    QProcess* m_process;
    bool m_started = false;
};

} // namespace

QCoro::Task<bool> startProcess(QProcess& process, const QString& program, const QStringList& arguments) {
    // Resolving first also means a missing program fails here, without a start attempt.
    const QString resolved = QStandardPaths::findExecutable(program);
    if (resolved.isEmpty()) {
        co_return false;
    }
    process.start(resolved, arguments);
    co_return co_await StartOutcome(process);
}

} // namespace talvix
