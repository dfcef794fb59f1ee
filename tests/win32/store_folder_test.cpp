// The secure store's folder: the roaming application-data folder, then company and product from
// the running program's version resource (this program carries the app's resource script).
#include "check.h"
#include "support.h"

#include "core/platform/win32/environment.h"
#include "core/platform/win32/roaming_folder.h"

using namespace talvix;
using namespace talvix::test;

// Checks the roaming folder against the APPDATA variable, then the store path built on it:
// storeSubfolder gives company and product for the running program, and secureStoreFolder joins
// the roaming folder and that subfolder with a backslash.
TEST_CASE(theRoamingFolderIsTheUsersAppData) {
    const std::optional<std::string> roaming = win32::roamingAppDataFolder();
    REQUIRE(roaming.has_value());
    const std::optional<std::string> appData = win32::environmentValue("APPDATA");
    REQUIRE(appData.has_value());
    CHECK_EQ(*roaming, *appData);
    CHECK(GetFileAttributesW(win32::toUtf16(*roaming).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_CASE(theStoreFolderIsNamedAfterCompanyAndProduct) {
    const std::optional<std::string> roaming = win32::roamingAppDataFolder();
    REQUIRE(roaming.has_value());
    CHECK_EQ(win32::storeSubfolder(), std::string("Talvix Labs\\Talvix Antivirus"));
    CHECK_EQ(win32::secureStoreFolder(),
             std::optional<std::string>(*roaming + "\\Talvix Labs\\Talvix Antivirus"));
}

TEST_CASE(withoutAProductTheProgramNameStandsIn) {
    // This other test program has to lie in the same folder as the running one, or the case stops
    // at the next line.
    const std::wstring other = folderOf(ownProgram()) + L"\\dpapi_test.exe";
    REQUIRE(isFile(other));
    // The expected name is the file name without ".exe", with no company folder before it.
    CHECK_EQ(win32::storeSubfolder(win32::toUtf8(other)), std::string("dpapi_test"));
}

int wmain() {
    return runCases("store_folder");
}
