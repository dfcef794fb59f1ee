// Names from the version resource: this program carries the app's own resource script.
#include "check.h"
#include "support.h"

#include "core/platform/win32/version_info.h"

using namespace talvix;
using namespace talvix::test;

TEST_CASE(theRunningProgramNamesCompanyAndProduct) {
    const auto names = win32::readVersionNames();
    REQUIRE(names.has_value());
    CHECK_EQ(names->company, std::string("Talvix Labs"));
    CHECK_EQ(names->product, std::string("Talvix Antivirus"));
    // The same, asked of the file by its path.
    CHECK(win32::readVersionNames(win32::toUtf8(ownProgram())) == names);
}

TEST_CASE(aProgramWithoutVersionResourceHasNoNames) {
    // The test programs beside this one carry no resource script.
    const std::wstring other = folderOf(ownProgram()) + L"\\dpapi_test.exe";
    REQUIRE(isFile(other));
    CHECK(!win32::readVersionNames(win32::toUtf8(other)).has_value());
    CHECK(!win32::readVersionNames("C:\\no\\such\\program.exe").has_value());
}

TEST_CASE(theManifestMakesTheProgramPerMonitorAware) {
    CHECK(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) ==
          DPI_AWARENESS_PER_MONITOR_AWARE);
}

int wmain() {
    return runCases("version_info");
}
