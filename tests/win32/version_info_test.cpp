// Names from the version resource: this program carries the app's own resource script.
#include "check.h"
#include "support.h"

#include "core/build_settings.h"
#include "core/platform/win32/version_info.h"

#include <vector>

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

// The resource carries the build's one version: numbers and the "1.0.0+10" text.
TEST_CASE(theResourceCarriesTheBuildsVersion) {
    const std::wstring self = ownProgram();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self.c_str(), &ignored);
    REQUIRE(size > 0);
    std::vector<char> data(size);
    REQUIRE(GetFileVersionInfoW(self.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    REQUIRE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    CHECK_EQ(int(HIWORD(fixed->dwFileVersionMS)), TALVIX_VERSION_MAJOR);
    CHECK_EQ(int(LOWORD(fixed->dwFileVersionMS)), TALVIX_VERSION_MINOR);
    CHECK_EQ(int(HIWORD(fixed->dwFileVersionLS)), TALVIX_VERSION_PATCH);
    CHECK_EQ(int(LOWORD(fixed->dwFileVersionLS)), TALVIX_BUILD_NUMBER);
    wchar_t* text = nullptr;
    REQUIRE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904e4\\ProductVersion",
                           reinterpret_cast<void**>(&text), &length));
    CHECK_EQ(win32::toUtf8(std::wstring(text)), std::string(TALVIX_VERSION_FULL));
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
