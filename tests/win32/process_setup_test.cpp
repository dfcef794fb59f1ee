// Process set-up: DPI awareness, the first window geometry, COM apartments and the console attach.
#include "check.h"
#include "support.h"

#include "runner/win32/process_setup.h"

#include <objbase.h>

#include <thread>

using namespace talvix;
using namespace talvix::test;

namespace {

// What kind of apartment the calling thread is in, -1 when none.
int apartment() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) {
        // The query fails on a thread where COM has not been initialised.
        return -1;
    }
    return int(type);
}

// An apartment belongs to a thread, so each COM case gets a new one and leaves the main thread
// alone. The join comes before the return, so checks made in the body are counted for the right
// case.
template <typename Body> void onNewThread(Body body) {
    std::thread thread(body);
    thread.join();
}

} // namespace

TEST_CASE(theFirstGeometryIsScaledForTheMonitor) {
    struct Row {
        unsigned dpi;
        win32::WindowGeometry expected;
    };
    // Values scale by dpi/96 and lose their fraction: at 168 the factor is 1.75, so 10 becomes 17
    // and 720 becomes 1260. A dpi of 0 leaves the geometry unscaled.
    const Row rows[] = {
        {96, {10, 10, 1280, 720}},   {120, {12, 12, 1600, 900}}, // 12.5 truncated
        {144, {15, 15, 1920, 1080}}, {168, {17, 17, 2240, 1260}},
        {192, {20, 20, 2560, 1440}}, {0, {10, 10, 1280, 720}},
    };
    for (const Row& row : rows) {
        const win32::WindowGeometry got = win32::scaleForDpi(win32::kInitialGeometry, row.dpi);
        CHECK_EQ(got.x, row.expected.x);
        CHECK_EQ(got.y, row.expected.y);
        CHECK_EQ(got.width, row.expected.width);
        CHECK_EQ(got.height, row.expected.height);
    }
    // Toward zero on a monitor left of the main one as well.
    CHECK_EQ(win32::scaleForDpi({-10, -10, 1, 1}, 120).x, -12);

    // Asks at the corner of the initial geometry, so the comparison below uses the monitor on
    // which the window would open.
    const unsigned dpi = win32::monitorDpiAt(10, 10);
    CHECK(dpi >= 96 && dpi <= 960);
    CHECK(win32::initialWindowGeometry() == win32::scaleForDpi(win32::kInitialGeometry, dpi));
}

TEST_CASE(theProcessBecomesPerMonitorDpiAware) {
    CHECK(win32::enablePerMonitorDpiAwareness());
    // Reads the awareness back from Windows, so the case does not rest on the function's own
    // return value.
    CHECK(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) ==
          DPI_AWARENESS_PER_MONITOR_AWARE);
    // Once set it cannot be set again; that still counts as aware.
    CHECK(win32::enablePerMonitorDpiAwareness());
}

TEST_CASE(comIsASingleThreadedApartmentWhileTheObjectLives) {
    onNewThread([] {
        {
            win32::ComApartment com;
            CHECK(com.ok());
            // Both answers mean single-threaded: the first such apartment in a process is reported
            // as the main one.
            CHECK(apartment() == APTTYPE_STA || apartment() == APTTYPE_MAINSTA);
            {
                // Nested: counted and balanced.
                win32::ComApartment again;
                CHECK(again.ok());
            }
            CHECK(apartment() == APTTYPE_STA || apartment() == APTTYPE_MAINSTA);
        }
        // Shows that both objects undid their initialisation; one left over would keep the thread
        // in its apartment.
        CHECK_EQ(apartment(), -1);
    });
}

TEST_CASE(aThreadInAnotherApartmentIsLeftAsItWas) {
    onNewThread([] {
        REQUIRE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        {
            win32::ComApartment com;
            // A thread already in the multithreaded apartment cannot change its kind, so the
            // object reports failure.
            CHECK(!com.ok());
        }
        // A failed initialisation must not be balanced with CoUninitialize. If the object's
        // destructor did so, it would undo the call made at the start of this thread.
        CHECK_EQ(apartment(), int(APTTYPE_MTA));
        CoUninitialize();
    });
}

TEST_CASE(theConsoleAttachKeepsRedirectedOutput) {
    // The probe has to be built into the same folder as this test program.
    const std::wstring probe = folderOf(ownProgram()) + L"\\console_probe.exe";
    REQUIRE(isFile(probe));
    const win32::ToolRun run = win32::runProgram(win32::toUtf8(probe), {}, std::chrono::seconds(20));
    REQUIRE(run.started);
    CHECK(!run.timedOut);
    CHECK(run.output.find("diagnostics on stdout") != std::string::npos);
    CHECK(run.output.find("and through iostream") != std::string::npos);
    // The captured output holds standard output only, so the probe's stderr line must not appear
    // in it.
    CHECK(run.output.find("diagnostics on stderr") == std::string::npos);
    // Indexed by the probe's exit code, which is its ConsoleUse as a number, so the texts must
    // keep the order of that enum. The result is noted and not checked, and a code of 3 or more
    // prints as "?".
    const char* uses[] = {"the parent's console", "a console of its own", "no console"};
    note(std::string("the window-subsystem probe used ") + (run.exitCode < 3 ? uses[run.exitCode] : "?"));
}

int wmain() {
    return runCases("process_setup");
}
