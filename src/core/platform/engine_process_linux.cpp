/*
 * Finds, starts, checks and ends the engine on Linux. A pid text passes two gates before it
 * counts: `pidIn` accepts the number, then `isEngineProcess` asks /proc who owns that process and
 * what it runs. `engineProcessRunning` stops there, while `endEngineProcess` also holds a pidfd
 * across the check and the kill. The program search takes its order from `findEngineProgram` and
 * supplies only the disk lookups.
 */
#include "core/platform/engine_process.h"

#include "core/platform/data_dir_rule.h"
#include "core/platform/engine_pid_rule.h"
#include "core/platform/engine_search_rule.h"

#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <climits>
#include <qcoro/qcorotimer.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace talvix {
namespace {

constexpr char kEngineName[] = "talvixw";

// Reads at most 512 bytes. A file that cannot be opened gives an empty text, which matches no
// engine name.
std::string readSmallFile(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file) {
        return text;
    }
    char buffer[512];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    text.assign(buffer, got);
    return text;
}

// The process runs the engine: its name, or the file name of its program, is the engine's.
bool isEngineProcess(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    struct stat info {};
    // The owner of the /proc folder stands for the process's user; a process that is gone fails
    // the stat.
    if (::stat(base.c_str(), &info) != 0 || info.st_uid != ::geteuid()) {
        return false;
    }
    std::string comm = readSmallFile(base + "/comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) {
        comm.pop_back();
    }
    if (comm == kEngineName) {
        return true;
    }
    char target[PATH_MAX];
    // readlink writes no terminating zero, so `length` alone bounds the text.
    const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    std::string exe(target, std::size_t(length));
    // The kernel adds this suffix once the running program's file is removed or replaced:
    // "/opt/x/talvixw (deleted)" must still give "talvixw".
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() &&
        exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
        exe.resize(exe.size() - deleted.size());
    }
    const auto slash = exe.rfind('/');
    return exe.substr(slash == std::string::npos ? 0 : slash + 1) == kEngineName;
}

// The INT_MAX limit keeps the cast to pid_t lossless: "4294967297" is refused instead of wrapping
// to 1. Passing our own id keeps the app from ending itself.
std::optional<pid_t> pidIn(const QByteArray& text) {
    const auto trusted = trustedEnginePid(std::string_view(text.constData(), std::size_t(text.size())),
                                          std::uint64_t(::getpid()), std::uint64_t(INT_MAX));
    if (!trusted) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*trusted);
}

// A pidfd turns readable when its process ends; the zero timeout makes this a glance, not a wait.
bool exited(int pidfd) {
    pollfd entry{pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

} // namespace

std::optional<QString> engineProgramIn(const QString& programFolder) {
    const auto exists = [](const std::string& path) {
        return QFileInfo(QString::fromStdString(path)).isFile();
    };
    const auto ownedSafely = [](const std::string& path) {
        // The entry itself (a link counts as what another user could have planted) and what it
        // leads to.
        struct stat entry {};
        struct stat target {};
        if (::lstat(path.c_str(), &entry) != 0 || ::stat(path.c_str(), &target) != 0) {
            return false;
        }
        const std::uint32_t user = ::geteuid();
        // A link's own mode is left out because Linux reports links as 0777, which the write-bit
        // test would always refuse.
        const bool link = S_ISLNK(entry.st_mode);
        return (!link || entry.st_uid == user || entry.st_uid == 0) &&
               ownerAllowsOnLinux(target.st_uid, target.st_mode, user) &&
               (link || ownerAllowsOnLinux(entry.st_uid, entry.st_mode, user));
    };
    const auto found = findEngineProgram(programFolder.toStdString(), PathStyle::Linux, exists, ownedSafely);
    if (!found) {
        return std::nullopt;
    }
    return QString::fromStdString(*found);
}

bool startEngineDetached(const QString& program) {
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("agent")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool engineProcessRunning(const QByteArray& pidFileText) {
    const auto pid = pidIn(pidFileText);
    return pid && isEngineProcess(*pid);
}

// The text is taken by value, since a reference could dangle once the coroutine suspends.
QCoro::Task<bool> endEngineProcess(QByteArray pidFileText) {
    const auto found = pidIn(pidFileText);
    if (!found) {
        co_return false;
    }
    const pid_t pid = *found;
    // A handle on this very process: if the id is taken by another one after the checks, the
    // signal goes nowhere instead of to it.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        co_return false;
    }
    bool ended = false;
    // Must follow the opening of the pidfd: checked earlier, the id could pass to another process
    // before the handle is taken.
    if (isEngineProcess(pid)) {
        ended = ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
    }
    if (ended) {
        // Give the system a moment to take the process down, so that the engine started next
        // finds its port free.
        for (int i = 0; i < 100 && !exited(pidfd); ++i) {
            // At most 100 waits of 20 ms, about 2 seconds, with the event loop running meanwhile.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        }
    }
    ::close(pidfd);
    // True means the signal was accepted, even if the wait ran out first.
    co_return ended;
}

} // namespace talvix
