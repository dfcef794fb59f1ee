// The data-folder rule with the real Windows environment, and the engine program search with real
// files on a Windows file system.
#include "check.h"
#include "support.h"

#include "core/platform/data_dir_rule.h"
#include "core/platform/engine_search_rule.h"
#include "core/platform/win32/environment.h"
#include "core/platform/win32/file_owner.h"

using namespace talvix;
using namespace talvix::test;

namespace {

// Hands the rule the real environment lookup instead of prepared values, so overrides made before
// the call decide the result.
std::string dataDirNow() {
    return dataDirRule(win32::environmentValue, PathStyle::Windows);
}

// Creates `folder` and its missing parents, as the app does for the data folder.
bool makeFolders(const std::wstring& folder) {
    // Starts at index 3 to step over the drive root. For C:\a\b the first backslash found is at
    // index 4, so C:\a is made here and C:\a\b after the loop.
    for (std::size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
        // The result is ignored because the call also fails for a folder that already exists. Only
        // the final isFolder decides, so calling this for an existing folder succeeds.
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    return isFolder(folder);
}

// Adapts the UTF-8 paths of the search rule to the UTF-16 file check.
bool exists(const std::string& path) {
    return isFile(win32::toUtf16(path));
}

} // namespace

// The lookup must tell three states apart: no value for an unset variable, an empty string for an
// empty one, and the text otherwise. The folder rule depends on it, as it treats an empty
// LOCALAPPDATA differently from a missing one.
TEST_CASE(anEmptyVariableIsNotAnUnsetOne) {
    EnvOverride empty(L"TALVIX_TEST_EMPTY", L"");
    EnvOverride unset(L"TALVIX_TEST_UNSET", nullptr);
    EnvOverride text(L"TALVIX_TEST_TEXT", L"C:\\Users\\Zoë");
    CHECK_EQ(win32::environmentValue("TALVIX_TEST_EMPTY"), std::optional<std::string>(""));
    CHECK_EQ(win32::environmentValue("TALVIX_TEST_UNSET"), std::optional<std::string>());
    CHECK_EQ(win32::environmentValue("TALVIX_TEST_TEXT"),
             std::optional<std::string>("C:\\Users\\Zo\xc3\xab"));
    // Long enough to show that the value is neither cut off nor lost when it outgrows a small
    // buffer.
    const std::wstring longValue(5000, L'x');
    EnvOverride longText(L"TALVIX_TEST_LONG", longValue.c_str());
    CHECK_EQ(win32::environmentValue("TALVIX_TEST_LONG"), std::optional<std::string>(std::string(5000, 'x')));
}

TEST_CASE(theDataFolderFollowsTheEnvironment) {
    TempFolder root(L"datadir");
    const std::string base = win32::toUtf8(root.path());
    // Unset for the whole case, because a value from the surrounding environment would take
    // precedence over the variables tested below.
    EnvOverride home(L"TALVIX_HOME", nullptr);
    {
        // Wine's own profile: the folder lies under the real LOCALAPPDATA.
        const std::optional<std::string> local = win32::environmentValue("LOCALAPPDATA");
        REQUIRE(local.has_value());
        CHECK_EQ(dataDirNow(), *local + "\\TalvixLabs\\Antivirus");
    }
    {
        EnvOverride local(L"LOCALAPPDATA", (root.path() + L"\\Local").c_str());
        CHECK_EQ(dataDirNow(), base + "\\Local\\TalvixLabs\\Antivirus");
    }
    {
        EnvOverride local(L"LOCALAPPDATA", nullptr);
        // With LOCALAPPDATA unset, the rule builds AppData\Local under the profile folder. The ë
        // is one UTF-16 unit but two bytes, C3 AB, in the expected text.
        EnvOverride profile(L"USERPROFILE", (root.path() + L"\\Zoë").c_str());
        CHECK_EQ(dataDirNow(), base + "\\Zo\xc3\xab\\AppData\\Local\\TalvixLabs\\Antivirus");
        // Removes the profile as well, so that HOME takes its place in the next check.
        EnvOverride noProfile(L"USERPROFILE", nullptr);
        EnvOverride unixHome(L"HOME", (root.path() + L"\\home").c_str());
        CHECK_EQ(dataDirNow(), base + "\\home\\AppData\\Local\\TalvixLabs\\Antivirus");
        EnvOverride noHome(L"HOME", nullptr);
        // With none of the variables set the base is empty, and the result begins with a backslash
        // and has no drive.
        CHECK_EQ(dataDirNow(), std::string("\\AppData\\Local\\TalvixLabs\\Antivirus"));
    }
    {
        // An empty LOCALAPPDATA still counts as set: the rule does not go on to the profile
        // folder.
        EnvOverride local(L"LOCALAPPDATA", L"");
        CHECK_EQ(dataDirNow(), std::string("\\TalvixLabs\\Antivirus"));
    }
    {
        // An empty TALVIX_HOME, by contrast, is passed over and LOCALAPPDATA is used.
        EnvOverride emptyHome(L"TALVIX_HOME", L"");
        EnvOverride local(L"LOCALAPPDATA", L"D:\\L");
        CHECK_EQ(dataDirNow(), std::string("D:\\L\\TalvixLabs\\Antivirus"));
        // A non-empty TALVIX_HOME is the data folder itself: its spaces are kept and no subfolders
        // are added.
        EnvOverride talvixHome(L"TALVIX_HOME", L" C:\\as is ");
        CHECK_EQ(dataDirNow(), std::string(" C:\\as is "));
    }
}

TEST_CASE(theDataFolderCanBeMadeAndUsedWithBackslashes) {
    TempFolder root(L"datadir-make");
    EnvOverride home(L"TALVIX_HOME", nullptr);
    EnvOverride local(L"LOCALAPPDATA", nullptr);
    // The space and the two non-ASCII letters take the path through UTF-8 and back. The last check
    // spells the same path directly in UTF-16, so a conversion that altered a letter would make it
    // fail.
    EnvOverride profile(L"USERPROFILE", (root.path() + L"\\Zoë Ünal").c_str());
    const std::wstring folder = win32::toUtf16(dataDirNow());
    REQUIRE(makeFolders(folder));
    const std::wstring token = folder + L"\\api.token";
    CHECK(writeFile(token, "abc"));
    CHECK(isFile(root.path() + L"\\Zoë Ünal\\AppData\\Local\\TalvixLabs\\Antivirus\\api.token"));
}

TEST_CASE(ownersOfFilesAreRead) {
    TempFolder root(L"owner");
    REQUIRE(writeFile(root.path() + L"\\mine.txt", "x"));
    CHECK(win32::ownedByUserOrSystem(root.path()));
    CHECK(win32::ownedByUserOrSystem(root.path() + L"\\mine.txt"));
    // A path that does not exist counts as not owned.
    CHECK(!win32::ownedByUserOrSystem(root.path() + L"\\missing.txt"));
    // The Windows folder belongs to the system.
    std::wstring windows(MAX_PATH, L'\0');
    // The call returns the length without the terminator, so the resize cuts the buffer down to
    // the path itself.
    windows.resize(GetWindowsDirectoryW(windows.data(), UINT(windows.size())));
    CHECK(win32::ownedByUserOrSystem(windows));
}

TEST_CASE(theEngineIsFoundBesideTheProgramOrInADevelopmentEnvironment) {
    TempFolder root(L"engine-search");
    // root\l1\...\l10 with the program in l10, so that root itself is ten folders up.
    std::wstring program = root.path();
    for (int level = 1; level <= 10; ++level) {
        program += L"\\l" + std::to_wstring(level);
    }
    REQUIRE(makeFolders(program));
    const std::string program8 = win32::toUtf8(program);
    // The owner check as the app makes it: the folders made here are this user's.
    const auto owned = [](const std::string& path) {
        return win32::ownedByUserOrSystem(win32::toUtf16(path));
    };
    // Repeats the same search after each change on disk. Earlier files stay in place, so each
    // later result also shows which location wins.
    const auto find = [&] { return findEngineProgram(program8, PathStyle::Windows, exists, owned); };
    CHECK_EQ(find(), std::optional<std::string>());

    // Ten folders up is one too far.
    const std::wstring tooFar = root.path() + L"\\.venv\\Scripts";
    REQUIRE(makeFolders(tooFar));
    REQUIRE(writeFile(tooFar + L"\\talvixw.exe", "MZ"));
    CHECK_EQ(find(), std::optional<std::string>());

    // Two folders up is found, written with backslashes throughout.
    const std::wstring twoUp = folderOf(folderOf(program)) + L"\\.venv\\Scripts";
    REQUIRE(makeFolders(twoUp));
    REQUIRE(writeFile(twoUp + L"\\talvixw.exe", "MZ"));
    CHECK_EQ(find(), std::optional<std::string>(win32::toUtf8(twoUp) + "\\talvixw.exe"));

    // The bundled engine beside the program comes first.
    REQUIRE(makeFolders(program + L"\\engine"));
    REQUIRE(writeFile(program + L"\\engine\\talvixw.exe", "MZ"));
    CHECK_EQ(find(), std::optional<std::string>(program8 + "\\engine\\talvixw.exe"));
}

int wmain() {
    return runCases("data_dir");
}
