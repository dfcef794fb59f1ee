// Starting the engine detached, and believing or ending the process that "agent.pid" names. Besides
// its cases this program is its own child: a reporter of what a detached start gives it, an idle
// process (also as a copy named like the engine), a listener, and the stand-in task tools.
#include "check.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "stand_in_tools.h"
#include "support.h"

#include "core/platform/win32/engine_control.h"
#include "core/platform/win32/process_control.h"
#include "core/platform/win32/tcp_owner.h"

#include <cstdio>

using namespace talvix;
using namespace talvix::test;

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string readWholeFile(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(file);
    return text;
}

// The text of a file that a child writes once (to a temporary name, then renamed), or empty
// when it does not turn up.
std::string waitForFile(const std::wstring& path) {
    return waitFor([&] { return isFile(path); }) ? readWholeFile(path) : std::string();
}

bool writeOnce(const std::wstring& path, const std::string& text) {
    const std::wstring partial = path + L".part";
    return writeFile(partial, text) && MoveFileW(partial.c_str(), path.c_str());
}

// Ends a process we know only by id (a detached start gives no handle).
void endByPid(std::uint32_t pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (process) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

const char* fileType(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return "none";
    }
    switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        return "char";
    case FILE_TYPE_DISK:
        return "disk";
    case FILE_TYPE_PIPE:
        return "pipe";
    default:
        return "unknown";
    }
}

// Only a process attached to a console can open its screen buffer.
bool hasConsole() {
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(screen);
    return true;
}

// Child: writes what it was given (its arguments in hex, console, standard streams) to the file
// named first, then idles until ended.
int report(int argc, wchar_t** argv) {
    std::string text;
    for (int i = 3; i < argc; ++i) {
        text += "arg " + hex(win32::toUtf8(argv[i])) + "\n";
    }
    text += std::string("console ") + (hasConsole() ? "yes" : "no") + "\n";
    text += std::string("stdin ") + fileType(STD_INPUT_HANDLE) + "\n";
    text += std::string("stdout ") + fileType(STD_OUTPUT_HANDLE) + "\n";
    text += std::string("stderr ") + fileType(STD_ERROR_HANDLE) + "\n";
    DWORD written = 0;
    const BOOL wrote = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "x", 1, &written, nullptr);
    text += std::string("write ") + (wrote && written == 1 ? "ok" : "failed") + "\n";
    writeOnce(argv[2], text);
    Sleep(30000);
    return 0;
}

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

// A listener on 127.0.0.1 at a port of the system's choice; 0 when none could be made.
std::uint16_t listenOnLoopback(SOCKET& s) {
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(s, 4) != 0) {
        return 0;
    }
    int size = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// Child: listens, writes the port to the file named, idles until ended.
int listenAndIdle(const std::wstring& portFile) {
    Winsock winsock;
    SOCKET s = INVALID_SOCKET;
    const std::uint16_t port = listenOnLoopback(s);
    if (!port) {
        return 2;
    }
    writeOnce(portFile, std::to_string(port));
    Sleep(30000);
    return 0;
}

// This process attached to a console for the rest of the case, its standard handles unchanged.
class ConsoleForCase {
public:
    ConsoleForCase() {
        if (hasConsole()) {
            return;
        }
        const HANDLE saved[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                GetStdHandle(STD_ERROR_HANDLE)};
        m_made = AllocConsole();
        SetStdHandle(STD_INPUT_HANDLE, saved[0]);
        SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
        SetStdHandle(STD_ERROR_HANDLE, saved[2]);
    }
    ~ConsoleForCase() {
        if (m_made) {
            FreeConsole();
        }
    }
    ConsoleForCase(const ConsoleForCase&) = delete;
    ConsoleForCase& operator=(const ConsoleForCase&) = delete;
    bool ready() const { return hasConsole(); }

private:
    bool m_made = false;
};

std::string pidText(std::uint32_t pid) {
    return std::to_string(pid) + "\r\n";
}

} // namespace

TEST_CASE(theAgentPidIsBelievedOnlyWhenItReadsAsAnotherProcess) {
    struct Row {
        std::string text;
        std::optional<std::uint32_t> pid;
    };
    const std::uint32_t own = GetCurrentProcessId();
    const Row rows[] = {
        {"4242", 4242u},
        {" 4242\r\n", 4242u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0", std::nullopt},
        {"1", std::nullopt},
        {std::to_string(own), std::nullopt},
        {"-42", std::nullopt},
        {"+42", std::nullopt},
        {"42a", std::nullopt},
        {"4 2", std::nullopt},
        {"0x2A", std::nullopt},
        {"", std::nullopt},
        {" \r\n", std::nullopt},
    };
    for (const Row& row : rows) {
        CHECK_EQ(win32::enginePidFrom(row.text), row.pid);
    }
}

TEST_CASE(aDetachedStartGetsItsArgumentsTheNullDeviceAndNoConsoleOrHandles) {
    // A console of our own for the program to leave behind (a test run often has none).
    ConsoleForCase console;
    if (!console.ready()) {
        note("no console could be made here, so leaving it behind is not shown");
    }
    TempFolder folder(L"detached");
    const std::wstring reportFile = folder.path() + L"\\report";
    // A handle the app might have open as inheritable: the write end of a pipe. Its read end
    // reports the pipe's end only once no process holds a write end any more.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    REQUIRE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    const std::vector<std::string> arguments = {"agent", "say \"hi\"", "C:\\Program Files\\Talvix\\", "",
                                                "Zo\xc3\xab"};
    std::vector<std::string> all = {"report", win32::toUtf8(reportFile)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::optional<std::uint32_t> pid = win32::startDetached(win32::toUtf8(ownProgram()), all);
    CloseHandle(writeEnd);
    REQUIRE(pid.has_value());
    const std::string got = waitForFile(reportFile);

    DWORD available = 0;
    const BOOL peeked = PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr);
    const DWORD peekError = GetLastError();
    CloseHandle(readEnd);
    // Still running (it idles after the report), so a held write end would keep the pipe open.
    CHECK(win32::processOfCurrentUser(*pid));
    CHECK(!peeked && peekError == ERROR_BROKEN_PIPE);
    endByPid(*pid);

    std::string expected;
    for (const std::string& argument : arguments) {
        expected += "arg " + hex(argument) + "\n";
    }
    expected += "console no\nstdin char\nstdout char\nstderr char\nwrite ok\n";
    CHECK_EQ(got, expected);
}

TEST_CASE(aDetachedStartOfWhatIsNoProgramFails) {
    TempFolder folder(L"detached-refused");
    CHECK_EQ(win32::startDetached("C:\\no\\such\\talvixw.exe", {"agent"}), std::optional<std::uint32_t>());
    CHECK_EQ(win32::startDetached(win32::toUtf8(ownProgram()), {"\xff"}), std::optional<std::uint32_t>());
    CHECK_EQ(win32::startDetached("", {"agent"}), std::optional<std::uint32_t>());
    // A batch file would run in the command interpreter: refused before anything runs.
    const std::wstring marker = folder.path() + L"\\ran";
    const std::wstring batch = folder.path() + L"\\talvixw.cmd";
    REQUIRE(writeFile(batch, "@echo ran > \"" + win32::toUtf8(marker) + "\"\r\n"));
    CHECK_EQ(win32::startDetached(win32::toUtf8(batch), {"agent"}), std::optional<std::uint32_t>());
    Sleep(300);
    CHECK(!isFile(marker));
    // Letter case of the file name does not matter.
    const std::wstring upper = folder.path() + L"\\TALVIXW.EXE";
    REQUIRE(CopyFileW(ownProgram().c_str(), upper.c_str(), FALSE));
    const std::optional<std::uint32_t> pid = win32::startDetached(win32::toUtf8(upper), {"idle", "30000"});
    CHECK(pid.has_value());
    if (pid) {
        endByPid(*pid);
    }
}

TEST_CASE(aProcessIsOursAndNamedOnlyWhileItRuns) {
    FakeEngine engine;
    REQUIRE(engine.process && engine.process->started());
    const std::uint32_t pid = engine.process->pid();
    CHECK(win32::processOfCurrentUser(pid));
    CHECK(win32::processOfCurrentUser(GetCurrentProcessId()));
    CHECK_EQ(win32::processProgramName(pid), std::optional<std::string>("TalvixW.exe"));
    CHECK(win32::ownEngineRunning(pidText(pid)));

    // Another program of ours is running, but it is not the engine.
    Child other(ownProgram(), {L"idle", L"30000"});
    REQUIRE(other.started());
    CHECK(win32::processOfCurrentUser(other.pid()));
    CHECK(!win32::ownEngineRunning(pidText(other.pid())));

    // Ended, even while our handle keeps the id from being reused.
    engine.process->kill();
    CHECK(!win32::processOfCurrentUser(pid));
    CHECK_EQ(win32::processProgramName(pid), std::optional<std::string>());
    CHECK(!win32::ownEngineRunning(pidText(pid)));

    CHECK(!win32::processOfCurrentUser(0));
    CHECK(!win32::ownEngineRunning("not a pid"));
}

TEST_CASE(theEngineIsEndedOnlyWhenItIsOursAndNamedSo) {
    StandInTools tools;
    REQUIRE(tools.ready);
    EnvOverride root(L"SystemRoot", tools.root.path().c_str());
    FakeEngine engine;
    REQUIRE(engine.process && engine.process->started());
    Child other(ownProgram(), {L"idle", L"30000"});
    REQUIRE(other.started());

    CHECK(!win32::endOwnEngine(pidText(other.pid()), std::chrono::milliseconds(2000)));
    CHECK(!other.waitForEnd(200));
    CHECK(!win32::endOwnEngine("", std::chrono::milliseconds(2000)));
    CHECK(!win32::endOwnEngine(std::to_string(GetCurrentProcessId()), std::chrono::milliseconds(2000)));

    // The call waits for the end, however long a loaded machine takes, and not longer.
    CHECK(win32::endOwnEngine(pidText(engine.process->pid()), std::chrono::milliseconds(kEventWaitMs)));
    // Gone by the time the call returns: the engine started next finds its port free.
    CHECK(engine.process->waitForEnd(0));
    CHECK(!win32::endOwnEngine(pidText(engine.process->pid()), std::chrono::milliseconds(2000)));
}

TEST_CASE(theListenerMustBelongToTheProcessInTheAgentPid) {
    Winsock winsock;
    TempFolder folder(L"engine-listener");
    const std::wstring portFile = folder.path() + L"\\port";
    Child listener(ownProgram(), {L"listen", portFile});
    REQUIRE(listener.started());
    const std::string portText = waitForFile(portFile);
    const std::uint16_t port = std::uint16_t(std::strtoul(portText.c_str(), nullptr, 10));
    REQUIRE(port != 0);
    Child other(ownProgram(), {L"idle", L"30000"});
    REQUIRE(other.started());

    if (underWine() && win32::loopbackListenerPids(port) == std::vector<std::uint32_t>{0}) {
        note("Wine gives 0 as every listener's owner pid: no listener can be shown to be the engine's");
        CHECK(!win32::engineOwnsListener(port, pidText(listener.pid())));
    } else {
        CHECK(win32::engineOwnsListener(port, pidText(listener.pid())));
    }
    CHECK(!win32::engineOwnsListener(port, pidText(other.pid())));
    CHECK(!win32::engineOwnsListener(port, "garbage"));

    // A listener of this very process: the agent.pid can never name the app itself.
    SOCKET own = INVALID_SOCKET;
    const std::uint16_t ownPort = listenOnLoopback(own);
    REQUIRE(ownPort != 0);
    CHECK(!win32::engineOwnsListener(ownPort, pidText(GetCurrentProcessId())));
    closesocket(own);

    // Nothing listens any more.
    listener.kill();
    CHECK(!win32::engineOwnsListener(port, pidText(listener.pid())));
}

int wmain(int argc, wchar_t** argv) {
    if (const std::optional<int> code = runAsStandInTool(argc, argv)) {
        return *code;
    }
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"report" && argc >= 3) {
        return report(argc, argv);
    }
    if (mode == L"idle" && argc == 3) {
        Sleep(DWORD(std::wcstoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (mode == L"listen" && argc == 3) {
        return listenAndIdle(argv[2]);
    }
    return runCases("engine_control");
}
