#pragma once

// Stand-ins for the system's task tools and for the engine, for the programs that test ending the
// engine: Wine's tasklist prints nothing and its taskkill has no /T. A test program that includes
// this answers as tasklist or taskkill when it runs under that name (see runAsStandInTool).
#include "support.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cwctype>
#include <memory>

namespace talvix::test {

inline std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) {
        c = wchar_t(std::towlower(c));
    }
    return text;
}

inline std::wstring baseName(const std::wstring& path) {
    return path.substr(path.find_last_of(L"\\/") + 1);
}

inline std::wstring processName(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    std::wstring name;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            name = entry.szExeFile;
            break;
        }
    }
    CloseHandle(snapshot);
    return name;
}

// Stand-in tasklist: exactly the options the app passes, answered in tasklist's CSV form.
inline int fakeTasklist(int argc, wchar_t** argv) {
    if (argc != 6 || std::wstring(argv[1]) != L"/FI" || std::wstring(argv[2]).rfind(L"PID eq ", 0) != 0 ||
        std::wstring(argv[3]) != L"/FO" || std::wstring(argv[4]) != L"CSV" ||
        std::wstring(argv[5]) != L"/NH") {
        std::printf("ERROR: Invalid argument/option.\r\n");
        return 1;
    }
    const DWORD pid = DWORD(std::wcstoul(argv[2] + 7, nullptr, 10));
    const std::wstring name = processName(pid);
    if (name.empty()) {
        std::printf("INFO: No tasks are running which match the specified criteria.\r\n");
        return 0;
    }
    std::printf("\"%s\",\"%lu\",\"Console\",\"1\",\"4,321 K\"\r\n", win32::toUtf8(name).c_str(), pid);
    return 0;
}

// Stand-in taskkill: /F /T /PID n ends process n when it still runs.
inline int fakeTaskkill(int argc, wchar_t** argv) {
    if (argc != 5 || std::wstring(argv[1]) != L"/F" || std::wstring(argv[2]) != L"/T" ||
        std::wstring(argv[3]) != L"/PID") {
        return 1;
    }
    const DWORD pid = DWORD(std::wcstoul(argv[4], nullptr, 10));
    HANDLE process = processName(pid).empty() ? nullptr : OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process) {
        std::printf("ERROR: The process not found.\r\n");
        return 128;
    }
    const BOOL ended = TerminateProcess(process, 1);
    CloseHandle(process);
    return ended ? 0 : 128;
}

struct StandInTools {
    StandInTools() : root(L"tools") {
        const std::wstring system32 = root.path() + L"\\System32";
        CreateDirectoryW(system32.c_str(), nullptr);
        ready = CopyFileW(ownProgram().c_str(), (system32 + L"\\tasklist.exe").c_str(), FALSE) &&
                CopyFileW(ownProgram().c_str(), (system32 + L"\\taskkill.exe").c_str(), FALSE);
    }
    TempFolder root;
    bool ready = false;
};

// A program named like the engine (in mixed case, as a file system may keep it) that sleeps.
struct FakeEngine {
    FakeEngine() : folder(L"engine") {
        program = folder.path() + L"\\TalvixW.exe";
        if (CopyFileW(ownProgram().c_str(), program.c_str(), FALSE)) {
            process = std::make_unique<Child>(program, std::vector<std::wstring>{L"idle", L"60000"});
        }
    }
    TempFolder folder;
    std::wstring program;
    std::unique_ptr<Child> process;
};

// When this program runs as a copy named tasklist.exe or taskkill.exe, answers as that tool and
// gives its exit code.
inline std::optional<int> runAsStandInTool(int argc, wchar_t** argv) {
    const std::wstring self = lower(baseName(ownProgram()));
    if (self == L"tasklist.exe") {
        return fakeTasklist(argc, argv);
    }
    if (self == L"taskkill.exe") {
        return fakeTaskkill(argc, argv);
    }
    return std::nullopt;
}

} // namespace talvix::test
