// One instance per session: a real first instance (a child process holding the mutex and a window)
// and real second starts, run as further child processes of this program.
#include "check.h"
#include "support.h"

#include "runner/win32/single_instance.h"

using namespace talvix;
using namespace talvix::test;

namespace {

std::wstring uniqueName(const wchar_t* what) {
    static int counter = 0;
    return std::wstring(L"Local\\TalvixTest.") + what + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(++counter);
}

win32::InstanceOptions optionsFor(const std::wstring& mutex, const std::wstring& title, int tries) {
    win32::InstanceOptions options;
    options.mutexName = win32::toUtf8(mutex);
    options.windowTitle = win32::toUtf8(title);
    options.tries = tries;
    options.retryDelayMs = 50;
    return options;
}

// Child: becomes the first instance, opens a window titled `title` in the state asked for (or
// none), says so through the event, and runs until ended.
int holdInstance(const std::wstring& mutex, const std::wstring& title, const std::wstring& show,
                 const std::wstring& readyEvent) {
    win32::SingleInstance instance(optionsFor(mutex, title, 1));
    if (instance.role() != win32::InstanceRole::First) {
        return 3;
    }
    if (show != L"none") {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TalvixTestWindow";
        RegisterClassW(&windowClass);
        HWND window = CreateWindowExW(0, windowClass.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 10,
                                      10, 640, 400, nullptr, nullptr, windowClass.hInstance, nullptr);
        if (!window) {
            return 4;
        }
        if (show == L"minimised") {
            ShowWindow(window, SW_SHOWMINNOACTIVE);
        } else if (show == L"normal") {
            ShowWindow(window, SW_SHOWNORMAL);
        }
    }
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str());
    SetEvent(ready);
    CloseHandle(ready);
    // Serve the window until the test ends this process (or give up after a minute).
    SetTimer(nullptr, 0, 60000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) {
            break;
        }
        DispatchMessageW(&message);
    }
    return 0;
}

// Child: a later start; its exit status is the one the app would end with.
int secondStart(const std::wstring& mutex, const std::wstring& title) {
    win32::SingleInstance instance(optionsFor(mutex, title, 10));
    if (instance.role() == win32::InstanceRole::First) {
        return 2;
    }
    return win32::exitCodeFor(instance.role());
}

// A first instance in a child process, running `program` (this one unless told otherwise).
struct FirstInstance {
    FirstInstance(const std::wstring& mutex, const std::wstring& title, const std::wstring& show,
                  const std::wstring& program = ownProgram())
        : eventName(uniqueName(L"ready")), ready(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str())),
          child(program, {L"hold", mutex, title, show, eventName}) {
        isReady = child.started() && WaitForSingleObject(ready, 20000) == WAIT_OBJECT_0;
    }
    ~FirstInstance() { CloseHandle(ready); }
    std::wstring eventName;
    HANDLE ready;
    Child child;
    bool isReady = false;
};

DWORD runSecondStart(const std::wstring& mutex, const std::wstring& title) {
    Child second(ownProgram(), {L"second", mutex, title});
    if (!second.started() || !second.waitForEnd(20000)) {
        return 100;
    }
    DWORD code = 0;
    GetExitCodeProcess(second.handle(), &code);
    return code;
}

} // namespace

TEST_CASE(aloneTheProcessIsTheFirstInstanceAndKeepsTheName) {
    const std::wstring mutex = uniqueName(L"alone");
    {
        win32::SingleInstance first(optionsFor(mutex, L"Talvix Antivirus", 1));
        CHECK(first.role() == win32::InstanceRole::First);
        // While it lives, another process sees the name taken.
        HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, mutex.c_str());
        CHECK(other != nullptr);
        if (other) {
            CloseHandle(other);
        }
    }
    HANDLE after = OpenMutexW(SYNCHRONIZE, FALSE, mutex.c_str());
    CHECK(after == nullptr);
}

TEST_CASE(secondStartRestoresAMinimisedWindowAndExitsZero) {
    const std::wstring mutex = uniqueName(L"minimised");
    const std::wstring title = L"Talvix Antivirus " + mutex;
    FirstInstance first(mutex, title, L"minimised");
    REQUIRE(first.isReady);
    HWND window = static_cast<HWND>(win32::findRunningWindow(win32::toUtf8(title)));
    REQUIRE(window != nullptr);
    CHECK(IsIconic(window));

    CHECK_EQ(runSecondStart(mutex, title), DWORD(0));
    CHECK(!IsIconic(window));
    CHECK(IsWindowVisible(window));
    CHECK(GetForegroundWindow() == window);
}

TEST_CASE(secondStartShowsAWindowThatIsStillHidden) {
    const std::wstring mutex = uniqueName(L"hidden");
    const std::wstring title = L"Talvix Antivirus " + mutex;
    FirstInstance first(mutex, title, L"hidden");
    REQUIRE(first.isReady);
    HWND window = static_cast<HWND>(win32::findRunningWindow(win32::toUtf8(title)));
    REQUIRE(window != nullptr);
    CHECK(!IsWindowVisible(window));

    CHECK_EQ(runSecondStart(mutex, title), DWORD(0));
    CHECK(IsWindowVisible(window));
}

TEST_CASE(aWindowOfAnotherProgramWithTheTitleIsLeftAlone) {
    // The same code under another file name is another program.
    TempFolder folder(L"foreign");
    const std::wstring other = folder.path() + L"\\other_program.exe";
    REQUIRE(CopyFileW(ownProgram().c_str(), other.c_str(), FALSE));
    const std::wstring mutex = uniqueName(L"foreign");
    const std::wstring title = L"Talvix Antivirus " + mutex;
    {
        FirstInstance first(mutex, title, L"hidden", other);
        REQUIRE(first.isReady);
        HWND window = FindWindowW(nullptr, title.c_str());
        REQUIRE(window != nullptr);
        CHECK(win32::findRunningWindow(win32::toUtf8(title)) == nullptr);

        // The mutex is taken but no window of ours answers: exit status 1, and nothing shown.
        CHECK_EQ(runSecondStart(mutex, title), DWORD(1));
        CHECK(!IsWindowVisible(window));
    }
}

TEST_CASE(aRunningInstanceWithoutWindowCannotBeReached) {
    const std::wstring mutex = uniqueName(L"nowindow");
    FirstInstance first(mutex, L"Talvix Antivirus", L"none");
    REQUIRE(first.isReady);
    CHECK_EQ(runSecondStart(mutex, L"Talvix Antivirus"), DWORD(1));
    // The first instance is not disturbed by the failed hand-over.
    CHECK(!first.child.waitForEnd(0));
}

TEST_CASE(afterTheFirstInstanceIsKilledANewStartIsFirst) {
    const std::wstring mutex = uniqueName(L"killed");
    const std::wstring title = L"Talvix Antivirus " + mutex;
    FirstInstance first(mutex, title, L"normal");
    REQUIRE(first.isReady);
    first.child.kill();
    win32::SingleInstance next(optionsFor(mutex, title, 1));
    CHECK(next.role() == win32::InstanceRole::First);
}

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"hold" && argc == 6) {
        return holdInstance(argv[2], argv[3], argv[4], argv[5]);
    }
    if (mode == L"second" && argc == 4) {
        return secondStart(argv[2], argv[3]);
    }
    return runCases("single_instance");
}
