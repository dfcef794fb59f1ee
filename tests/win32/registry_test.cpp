// The theme value in the (Wine) registry, and the window look that follows from it.
#include "check.h"
#include "support.h"

#include "runner/win32/dwm_look.h"
#include "runner/win32/registry.h"

using namespace talvix;
using namespace talvix::test;

namespace {

// Writes real values under HKEY_CURRENT_USER and checks what the win32 readers make of them, from
// the raw DWORD through appsUseLightTheme and darkTitleBarFor to a live window. The first case
// works in a key of its own. The other two change the user's Personalize key, so each declares a
// SavedThemeValue before its first write, and its destructor puts the old state back when the
// case's scope ends.
const std::wstring kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

bool setDword(const std::wstring& key, const wchar_t* name, DWORD value) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &value, sizeof(value)) ==
           ERROR_SUCCESS;
}

// The registry wants the size of a REG_SZ in bytes with the terminator counted: L"0" is one
// character, so (1 + 1) * 2 = 4 bytes.
bool setText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                           DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void removeValue(const std::wstring& key, const wchar_t* name) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name);
}

// Puts the user's own "AppsUseLightTheme" back at the end of a case.
class SavedThemeValue {
public:
    SavedThemeValue() {
        DWORD size = sizeof(m_value);
        // The type filter makes the call succeed only for a DWORD, so m_value holds a real setting
        // whenever m_had is true.
        m_had = RegGetValueW(HKEY_CURRENT_USER, kPersonalize.c_str(), L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                             nullptr, &m_value, &size) == ERROR_SUCCESS;
    }
    ~SavedThemeValue() {
        if (m_had) {
            setDword(kPersonalize, L"AppsUseLightTheme", m_value);
        } else {
            // "No value" is a state of its own, so the case's write is deleted; a leftover 0 would
            // read as a wish for dark.
            removeValue(kPersonalize, L"AppsUseLightTheme");
        }
    }

private:
    DWORD m_value = 0;
    bool m_had = false;
};

// The style lacks WS_VISIBLE, so the window exists without appearing. The caller destroys it; null
// means it could not be created.
HWND makeWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TalvixLookTest";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"Talvix Antivirus", WS_OVERLAPPEDWINDOW, 10, 10,
                           300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
}

} // namespace

TEST_CASE(aUserDwordIsReadOnlyWhenPresentAndOfThatType) {
    const std::wstring key = L"Software\\TalvixTests\\Registry" + std::to_wstring(GetCurrentProcessId());
    const std::string key8 = win32::toUtf8(key);
    CHECK_EQ(win32::readUserDword(key8, "Missing"), std::optional<std::uint32_t>());

    // Until this write creates the key, "Missing" tests an absent key; "Absent" below tests an
    // absent value in a key that exists.
    REQUIRE(setDword(key, L"Zero", 0));
    REQUIRE(setDword(key, L"Big", 0xFFFFFFFFu));
    REQUIRE(setText(key, L"Text", L"0"));
    // A stored 0 must come back as a present 0, because darkTitleBarFor answers true for 0 but
    // nothing for an empty optional.
    CHECK_EQ(win32::readUserDword(key8, "Zero"), std::optional<std::uint32_t>(0));
    CHECK_EQ(win32::readUserDword(key8, "Big"), std::optional<std::uint32_t>(0xFFFFFFFFu));
    CHECK_EQ(win32::readUserDword(key8, "Text"), std::optional<std::uint32_t>());
    CHECK_EQ(win32::readUserDword(key8, "Absent"), std::optional<std::uint32_t>());
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TalvixTests");
}

TEST_CASE(theThemeValueWithAndWithoutItInTheRegistry) {
    SavedThemeValue saved;
    removeValue(kPersonalize, L"AppsUseLightTheme");
    CHECK_EQ(win32::appsUseLightTheme(), std::optional<std::uint32_t>());
    CHECK_EQ(win32::darkTitleBarFor(win32::appsUseLightTheme()), std::optional<bool>());

    REQUIRE(setDword(kPersonalize, L"AppsUseLightTheme", 0));
    CHECK_EQ(win32::appsUseLightTheme(), std::optional<std::uint32_t>(0));
    CHECK_EQ(win32::darkTitleBarFor(win32::appsUseLightTheme()), std::optional<bool>(true));

    REQUIRE(setDword(kPersonalize, L"AppsUseLightTheme", 1));
    CHECK_EQ(win32::appsUseLightTheme(), std::optional<std::uint32_t>(1));
    CHECK_EQ(win32::darkTitleBarFor(win32::appsUseLightTheme()), std::optional<bool>(false));

    // Anything but 0 means light.
    CHECK_EQ(win32::darkTitleBarFor(2u), std::optional<bool>(false));
}

TEST_CASE(theWindowLookIsAskedForAndItsRefusalIgnored) {
    SavedThemeValue saved;
    HWND window = makeWindow();
    REQUIRE(window != nullptr);

    // Without the value nothing is asked of the system.
    removeValue(kPersonalize, L"AppsUseLightTheme");
    CHECK(!win32::applySystemTheme(window));

    REQUIRE(setDword(kPersonalize, L"AppsUseLightTheme", 0));
    const bool dark = win32::applySystemTheme(window);
    const bool rounded = win32::applyRoundedCorners(window);
    if (underWine()) {
        note(std::string("Wine answered the dark title bar with ") + (dark ? "success" : "failure") +
             " and the rounded corners with " + (rounded ? "success" : "failure") +
             "; it draws neither, so the look itself is not shown here");
    } else {
        // Only the dark title bar has to succeed on Windows; the rounded corners' result is used
        // just for the note under Wine.
        CHECK(dark);
    }
    DestroyWindow(window);
}

int wmain() {
    return runCases("registry");
}
