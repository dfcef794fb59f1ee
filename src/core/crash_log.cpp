/*
 * Turns errors into timestamped entries in a log file that is rotated by size. Qt's critical and
 * fatal messages, std::terminate and direct callers all end in record(), which builds the text,
 * takes the mutex, asks isRepeat() and then calls append(). The mutex covers both the repeat table
 * and the file steps, while a per-thread flag turns back a nested call before it reaches the
 * mutex. The hooks work only once install() has run.
 */
#include "core/crash_log.h"

#include "core/engine/engine_exception.h"
#include "core/now.h"
#include "core/platform/data_dir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QtGlobal>
#include <cstdlib>

namespace talvix {
namespace {

constexpr qint64 kRepeatWindowMs = 60'000;
constexpr qint64 kRotateAbove = 512 * 1024;
// A flood of distinct texts within one minute must not grow the filter without bound.
constexpr qsizetype kMaxRemembered = 1000;

QMutex& lock() {
    static QMutex m;
    return m;
}

// Every text written within the last minute, with the time it was written.
QHash<QString, QDateTime>& recent() {
    static QHash<QString, QDateTime> r;
    return r;
}

// A record that fails inside record() (a Qt warning raised by a file step reaching our own
// handler) must not recurse or deadlock.
thread_local bool t_recording = false;

QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

// The caller holds lock(). Expired entries go first, so a text written at 0 ms is a repeat at
// 59,999 ms and is written again at 60,000. A repeat does not renew the stored time, so a constant
// error still shows about once a minute.
bool isRepeat(const QString& text, const QDateTime& at) {
    auto& seen = recent();
    for (auto it = seen.begin(); it != seen.end();) {
        const qint64 age = it.value().msecsTo(at);
        // A negative age means the clock was set back; keeping the entry could silence its text
        // for far longer than the window.
        if (age >= kRepeatWindowMs || age < 0) {
            it = seen.erase(it);
        } else {
            ++it;
        }
    }
    if (seen.contains(text)) {
        return true;
    }
    if (seen.size() >= kMaxRemembered) {
        auto oldest = seen.begin();
        for (auto it = seen.begin(); it != seen.end(); ++it) {
            if (it.value() < oldest.value()) {
                oldest = it;
            }
        }
        seen.erase(oldest);
    }
    seen.insert(text, at);
    return false;
}

void append(const QByteArray& bytes) {
    if (!ensureDataDir()) {
        return;
    }
    const QString path = dataPath(QStringLiteral("app-errors.log"));
    // Checked before the write, so the file can pass 524,288 bytes by its last entry.
    // QFile::rename does not overwrite, hence the removal first; one older file is kept.
    if (QFileInfo(path).size() > kRotateAbove) {
        const QString old = path + QStringLiteral(".old");
        QFile::remove(old);
        if (!QFile::rename(path, old)) {
            return;
        }
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(bytes);
    }
}

QString describe(std::exception_ptr error) {
    if (!error) {
        return QStringLiteral("no exception");
    }
    try {
        std::rethrow_exception(error);
    } catch (const EngineException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        CrashLog::record(QStringLiteral("drawing"), message);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

[[noreturn]] void onTerminate() {
    if (const auto error = std::current_exception()) {
        CrashLog::recordCurrent(QStringLiteral("background"), error);
    } else {
        CrashLog::record(QStringLiteral("background"),
                         QStringLiteral("terminate called without an exception"));
    }
    // The runtime's own handler prints the exception before aborting.
    if (g_previousTerminate) {
        g_previousTerminate();
    }
    std::abort();
}

} // namespace

void CrashLog::install() {
    // A second pass would save onMessage as its own previous handler, and a message would then
    // recurse without end.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    g_previousHandler = qInstallMessageHandler(onMessage);
    g_previousTerminate = std::set_terminate(onTerminate);
}

void CrashLog::record(const QString& place, const QString& error, const QString& stack) {
    if (t_recording) {
        return;
    }
    t_recording = true;
    try {
        const QString text = place + QStringLiteral(": ") + error;
        const QDateTime at = now().toLocalTime();
        QMutexLocker guard(&lock());
        // Remembered before any file step, so the filter holds even when writing fails.
        if (!isRepeat(text, at)) {
            QString entry = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u' ' + text + u'\n';
            QString trace = stack;
            // A stack ending in several line breaks keeps just one; an empty stack leaves a blank
            // line after the entry.
            while (trace.endsWith(u'\n')) {
                trace.chop(1);
            }
            entry += trace + u'\n';
            append(entry.toUtf8());
        }
    } catch (...) {
        // The crash log never reports its own failures.
    }
    t_recording = false;
}

void CrashLog::recordCurrent(const QString& place, std::exception_ptr error) {
    try {
        // describe() runs before record() and its catch, so this block holds whatever building the
        // text throws.
        record(place, describe(error));
    } catch (...) {
    }
}

void CrashLog::resetForTests() {
    QMutexLocker guard(&lock());
    recent().clear();
}

} // namespace talvix
