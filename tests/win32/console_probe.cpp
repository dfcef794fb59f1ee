// A window-subsystem program like the app: attaches the diagnostics console, then writes to both
// standard streams. Its exit status is the console use.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "runner/win32/process_setup.h"

#include <cstdio>
#include <iostream>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const talvix::win32::ConsoleUse use = talvix::win32::attachDiagnosticsConsole();
    std::printf("diagnostics on stdout\n");
    std::cout << "and through iostream" << std::endl;
    std::fprintf(stderr, "diagnostics on stderr\n");
    std::fflush(stdout);
    return int(use);
}
