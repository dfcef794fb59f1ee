/*
 * Prepares a Windows process for its windows and its diagnostics: DPI awareness, a scaled first
 * geometry, a console and COM. The newer DPI functions are looked up at run time, and where one is
 * absent the code falls back to an older function or to 96 DPI. initialWindowGeometry feeds the
 * DPI from monitorDpiAt into scaleForDpi; the console and COM parts stand on their own.
 */
#include "runner/win32/process_setup.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace talvix::win32 {

namespace {

// Functions of later Windows versions, looked up so that the program still starts on older ones.
template <typename Function> Function systemFunction(const wchar_t* library, const char* name) {
    // Takes a module that is already loaded, else loads it from the system directory. That load is
    // never released, so the returned pointer stays valid.
    HMODULE module = GetModuleHandleW(library);
    if (!module) {
        module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (!module) {
        return nullptr;
    }
    // Null when the library lacks the function, so callers must test the pointer before the call.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int scaled(int value, unsigned dpi) {
    // Multiplies in 64 bits so that the product cannot overflow before the division: 1280 at 144
    // DPI is 184320 / 96 = 1920.
    return int(std::int64_t(value) * std::int64_t(dpi) / 96);
}

bool perMonitorAware() {
    using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
    using GetAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto getContext = systemFunction<GetContext>(L"user32.dll", "GetThreadDpiAwarenessContext");
    const auto getAwareness =
        systemFunction<GetAwareness>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
    if (getContext && getAwareness) {
        // Versions 1 and 2 of per-monitor awareness both map to this value, so either counts.
        return getAwareness(getContext()) == DPI_AWARENESS_PER_MONITOR_AWARE;
    }
    using GetProcessAwareness = HRESULT(WINAPI*)(HANDLE, int*);
    const auto getProcess = systemFunction<GetProcessAwareness>(L"shcore.dll", "GetProcessDpiAwareness");
    int awareness = 0;
    return getProcess && SUCCEEDED(getProcess(nullptr, &awareness)) && awareness == 2;
}

// A stream is kept when it was redirected at start (a pipe, a file); else it goes to the console.
bool redirected(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    // GetFileType also gives FILE_TYPE_UNKNOWN when it fails, so an unusable handle counts as not
    // redirected.
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void bindToConsole(bool keepOutput, bool keepError) {
    FILE* stream = nullptr;
    if (!keepOutput && freopen_s(&stream, "CONOUT$", "w", stdout) == 0) {
        // Output written before there was a console may have left the stream in a failed state, in
        // which it would drop all later text.
        std::cout.clear();
    }
    if (!keepError && freopen_s(&stream, "CONOUT$", "w", stderr) == 0) {
        std::cerr.clear();
    }
}

} // namespace

WindowGeometry scaleForDpi(WindowGeometry logical, unsigned dpi) {
    if (dpi == 0) {
        dpi = 96;
    }
    return {scaled(logical.x, dpi), scaled(logical.y, dpi), scaled(logical.width, dpi),
            scaled(logical.height, dpi)};
}

unsigned monitorDpiAt(int x, int y) {
    // The nearest monitor is used even when the point lies on none, for example after a display
    // was unplugged.
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    const auto getDpi = systemFunction<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
    UINT dpiX = 0;
    UINT dpiY = 0;
    // 0: the effective DPI, the one the user chose for that monitor.
    if (monitor && getDpi && SUCCEEDED(getDpi(monitor, 0, &dpiX, &dpiY)) && dpiX > 0) {
        return dpiX;
    }
    // Falls back to the DPI of the whole screen, which is not specific to the monitor at the
    // point.
    if (HDC screen = GetDC(nullptr)) {
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        if (dpi > 0) {
            return unsigned(dpi);
        }
    }
    return 96;
}

WindowGeometry initialWindowGeometry() {
    return scaleForDpi(kInitialGeometry, monitorDpiAt(kInitialGeometry.x, kInitialGeometry.y));
}

bool enablePerMonitorDpiAwareness() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (const auto setContext = systemFunction<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        // Tries version 2 first, then version 1 for systems that know this function but not the
        // newer context.
        if (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
            setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
            return true;
        }
        // Both calls also fail when the awareness is already fixed, so the state in force decides
        // the result.
        return perMonitorAware(); // set before, by the manifest or an earlier call
    }
    using SetAwareness = HRESULT(WINAPI*)(int);
    if (const auto setAwareness = systemFunction<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
        // 2: per-monitor aware (Windows 8.1).
        return SUCCEEDED(setAwareness(2)) || perMonitorAware();
    }
    return false;
}

ConsoleUse attachDiagnosticsConsole() {
    // Both streams are checked before a console is attached, since attaching can replace the
    // standard handles and hide whether they were redirected.
    const bool keepOutput = redirected(STD_OUTPUT_HANDLE);
    const bool keepError = redirected(STD_ERROR_HANDLE);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        bindToConsole(keepOutput, keepError);
        return ConsoleUse::Parent;
    }
    // AllocConsole fails if the process already has a console; the result is then None and the
    // streams stay as they are.
    if (IsDebuggerPresent() && AllocConsole()) {
        bindToConsole(keepOutput, keepError);
        return ConsoleUse::Own;
    }
    return ConsoleUse::None;
}

ComApartment::ComApartment() {
    // S_FALSE (already a single-threaded apartment) counts too and must be balanced as well.
    m_ok = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment() {
    // Each successful initialisation needs one matching call on the same thread; after a failed
    // one, this call would undo somebody else's.
    if (m_ok) {
        CoUninitialize();
    }
}

} // namespace talvix::win32
