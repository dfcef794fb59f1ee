#include "core/platform/win32/engine_control.h"

#include "core/platform/engine_pid_rule.h"
#include "core/platform/win32/process_control.h"
#include "core/platform/win32/task_tools.h"
#include "core/platform/win32/tcp_owner.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace talvix::win32 {

namespace {

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::uint32_t> enginePidFrom(std::string_view pidFileText) {
    const auto pid = trustedEnginePid(pidFileText, GetCurrentProcessId(), 0xFFFFFFFFull);
    if (!pid) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*pid);
}

bool engineOwnsListener(std::uint16_t port, std::string_view pidFileText) {
    const auto pid = enginePidFrom(pidFileText);
    if (!pid) {
        return false;
    }
    // No check of the program's name: a launcher may run the engine under another one.
    return loopbackListenerPid(port) == pid && processOfCurrentUser(*pid);
}

bool engineOwnsConnection(std::uint16_t port, std::uint16_t clientPort, std::string_view pidFileText) {
    const auto pid = enginePidFrom(pidFileText);
    if (!pid) {
        return false;
    }
    return loopbackConnectionPid(port, clientPort) == pid && processOfCurrentUser(*pid);
}

bool ownEngineRunning(std::string_view pidFileText) {
    const auto pid = enginePidFrom(pidFileText);
    if (!pid || !processOfCurrentUser(*pid)) {
        return false;
    }
    const auto name = processProgramName(*pid);
    return name && sameNameIgnoringCase(*name, kEngineProgramName);
}

bool endOwnEngine(std::string_view pidFileText, std::chrono::milliseconds exitWait) {
    const auto pid = enginePidFrom(pidFileText);
    if (!pid) {
        return false;
    }
    // While we hold this handle the id cannot pass to another process, so the checks below and
    // taskkill all concern the same one.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, *pid);
    if (!process) {
        return false;
    }
    bool ended = false;
    if (processOfCurrentUser(*pid) && isEngineProcess(*pid)) {
        ended = endProcessTree(*pid);
    }
    if (ended) {
        // The engine started next must find the port free.
        WaitForSingleObject(process, DWORD(exitWait.count() > 0 ? exitWait.count() : 0));
    }
    CloseHandle(process);
    return ended;
}

} // namespace talvix::win32
