#pragma once

// Helpers shared by the Win32 test programs: this program's path, child processes of it, temporary
// folders.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "core/platform/win32/task_tools.h"
#include "core/platform/win32/utf16.h"

#include <string>
#include <vector>

namespace talvix::test {

// How long a test waits for something that must happen (a child ends, writes its file): the wait
// ends with the event, so the limit only stops a test that would hang. Children start slowly
// under Wine on a loaded machine; a few seconds are not enough there.
constexpr DWORD kEventWaitMs = 60000;

// Whether `happened` turns true within kEventWaitMs, asked every 25 ms.
template <class F> bool waitFor(F happened) {
    const ULONGLONG start = GetTickCount64();
    while (!happened()) {
        if (GetTickCount64() - start >= kEventWaitMs) {
            return false;
        }
        Sleep(25);
    }
    return true;
}

inline std::wstring ownProgram() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path;
}

inline std::wstring folderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L"\\/"));
}

// Whether this runs under Wine, whose ntdll has a function that Windows lacks.
inline bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A child process with a handle to wait on; ended when the object goes if still running.
class Child {
public:
    Child() = default;
    // Starts `program` with `arguments`; standard handles are inherited.
    Child(const std::wstring& program, const std::vector<std::wstring>& arguments) {
        std::wstring line = win32::commandLineFor(program, arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info)) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
            m_pid = info.dwProcessId;
        }
    }
    ~Child() {
        if (m_process) {
            if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
                TerminateProcess(m_process, 99);
                WaitForSingleObject(m_process, 5000);
            }
            CloseHandle(m_process);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_process != nullptr; }
    DWORD pid() const { return m_pid; }
    HANDLE handle() const { return m_process; }
    // Whether it ended within `ms`.
    bool waitForEnd(DWORD ms) const { return WaitForSingleObject(m_process, ms) == WAIT_OBJECT_0; }
    void kill() {
        TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 5000);
    }

private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& tag) {
        std::wstring base(MAX_PATH + 1, L'\0');
        base.resize(GetTempPathW(DWORD(base.size()), base.data()));
        m_path = base + L"talvix-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(GetTickCount64());
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder() { removeTree(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& path() const { return m_path; }

    static void removeTree(const std::wstring& folder) {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..") {
                    continue;
                }
                const std::wstring path = folder + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    removeTree(path);
                } else {
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

private:
    std::wstring m_path;
};

inline bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

inline bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Sets (or with `value` none, removes) an environment variable for the rest of the case.
class EnvOverride {
public:
    EnvOverride(const wchar_t* name, const wchar_t* value) : m_name(name) {
        wchar_t buffer[32768];
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
        m_wasSet = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        m_old.assign(buffer, length);
        SetEnvironmentVariableW(name, value);
    }
    ~EnvOverride() { SetEnvironmentVariableW(m_name.c_str(), m_wasSet ? m_old.c_str() : nullptr); }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::wstring m_name;
    std::wstring m_old;
    bool m_wasSet = false;
};

} // namespace talvix::test
