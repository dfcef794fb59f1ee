/*
 * Decides at start-up whether this process runs the app or hands over to one that already does.
 * The constructor creates a named mutex; if it already existed, it looks for the other instance's
 * window, a limited number of times, and activates the one it finds. The search compares titles
 * first and opens a process only for a match, to compare program files.
 */
#include "runner/win32/single_instance.h"

#include "core/platform/win32/utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace talvix::win32 {

namespace {

std::wstring imagePathOf(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    // Tries 260, 520 and so on up to 16640 characters; an error other than a short buffer ends the
    // loop at once, and both ways out give an empty path.
    while (path.size() <= 32768) {
        DWORD size = DWORD(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
            path.resize(size);
            return path;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        path.resize(path.size() * 2);
    }
    return {};
}

std::wstring imagePathOf(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        return {};
    }
    std::wstring path = imagePathOf(process);
    CloseHandle(process);
    return path;
}

struct Search {
    std::wstring title;
    std::wstring ownImage;
    HWND found = nullptr;
};

std::wstring titleOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    std::wstring text(std::size_t(length) + 1, L'\0');
    // GetWindowTextW returns the characters copied without the terminator, so this drops the extra
    // one and follows a title that changed after its length was read.
    text.resize(std::size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

BOOL CALLBACK visitWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    if (titleOf(window) != search->title) {
        return TRUE;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The pid stays 0 when the window is already gone.
    if (pid == 0 || pid == GetCurrentProcessId()) {
        return TRUE;
    }
    const std::wstring image = imagePathOf(pid);
    // File names on Windows ignore letter case.
    if (image.empty() || CompareStringOrdinal(image.c_str(), int(image.size()), search->ownImage.c_str(),
                                              int(search->ownImage.size()), TRUE) != CSTR_EQUAL) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

} // namespace

void* findRunningWindow(const std::string& title) {
    Search search;
    search.title = toUtf16(title);
    search.ownImage = imagePathOf(GetCurrentProcess());
    if (search.title.empty() || search.ownImage.empty()) {
        return nullptr;
    }
    // The callback's FALSE makes EnumWindows return FALSE as well, so only `found` tells the
    // outcome.
    EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void activateWindow(void* window) {
    HWND hwnd = static_cast<HWND>(window);
    ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(hwnd);
}

int exitCodeFor(InstanceRole role) {
    return role == InstanceRole::Unreachable ? 1 : 0;
}

SingleInstance::SingleInstance(const InstanceOptions& options) {
    const std::wstring name = toUtf16(options.mutexName);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    // Read before any other call can replace the error. An existing mutex also gives a valid
    // handle, so the handle alone cannot tell the two cases apart.
    const bool existed = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    m_mutex = mutex;
    if (!existed) {
        // Also when the mutex could not be made at all: better two windows than none.
        m_role = InstanceRole::First;
        return;
    }
    m_role = InstanceRole::Unreachable;
    for (int attempt = 0; attempt < options.tries; ++attempt) {
        if (void* window = findRunningWindow(options.windowTitle)) {
            activateWindow(window);
            m_role = InstanceRole::HandedOver;
            break;
        }
        Sleep(options.retryDelayMs);
    }
    // A named mutex lives until its last handle closes; kept open here, it would make later starts
    // see a running instance after the first had quit.
    CloseHandle(mutex);
    m_mutex = nullptr;
}

SingleInstance::~SingleInstance() {
    if (m_mutex) {
        CloseHandle(static_cast<HANDLE>(m_mutex));
    }
}

} // namespace talvix::win32
