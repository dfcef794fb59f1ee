#pragma once

// What the process sets up before any window exists: a console for diagnostics, COM, per-monitor
// DPI, and where the main window first appears.
namespace talvix::win32 {

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

// The main window's first place in logical pixels; it stays there when the app's own window set-up
// fails.
inline constexpr WindowGeometry kInitialGeometry{10, 10, 1280, 720};

// `logical` in physical pixels at `dpi` (96 is 100 %), each product truncated toward zero; a DPI
// of 0 counts as 96.
WindowGeometry scaleForDpi(WindowGeometry logical, unsigned dpi);

// The DPI of the monitor nearest to a point in physical pixels; 96 when the system cannot tell.
unsigned monitorDpiAt(int x, int y);

// kInitialGeometry scaled for the monitor nearest to its origin.
WindowGeometry initialWindowGeometry();

// Per-monitor DPI awareness for the process (version 2 where the system has it). True when the
// process is per-monitor aware afterwards, also when the manifest had already made it so.
bool enablePerMonitorDpiAwareness();

enum class ConsoleUse {
    Parent, // attached to the console of the program that started us
    Own,    // a new console, because a debugger runs us and there was none to attach to
    None,
};

// Gives diagnostics a console: the parent's when there is one, else a new one under a debugger.
// Standard output and error that were redirected at start stay where they point.
ConsoleUse attachDiagnosticsConsole();

// A single-threaded COM apartment for the calling thread while the object lives.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // False when the thread already had another kind of apartment; nothing is undone then.
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

} // namespace talvix::win32
