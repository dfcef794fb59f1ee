/*
 * Creates processes that share no console or streams with the app, and answers whose a running
 * process is and which file it runs. A start checks the extension, converts the texts to UTF-16,
 * builds one command line and passes a one-entry handle list to the system. Both queries by id go
 * through openToQuery() and stillRunning(), so an ended process gets the same negative answer as
 * an unknown one. Nothing is kept between calls, and the handles opened here are closed before
 * each return.
 */
#include "core/platform/win32/process_control.h"

#include "core/platform/win32/handle.h"
#include "core/platform/win32/task_tools.h"
#include "core/platform/win32/utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>

namespace talvix::win32 {

namespace {

// The user SID in a token's TokenUser information; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE token) {
    // The first call has no buffer and only reports the size needed; the second fills the block.
    // The SID pointer in it refers to the block itself, so moving the vector keeps it valid while
    // a copy would still point into the old one.
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return {};
    }
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    return buffer;
}

// Works for the pseudo handle of GetCurrentProcess() too, because the process handle is only
// borrowed and never closed here.
std::vector<unsigned char> userOfProcess(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) {
        return {};
    }
    Handle token(raw);
    return tokenUser(token.get());
}

// A process that has ended can still be opened while others hold a handle to it.
bool stillRunning(HANDLE process) {
    // A process handle becomes signalled when the process ends, so a zero wait that times out
    // means it still runs. The wait needs the SYNCHRONIZE right that openToQuery() asks for.
    return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

HANDLE openToQuery(std::uint32_t pid) {
    return OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
}

// `commandLine` is a non-const reference because CreateProcessW may write into that buffer. Handle
// inheritance is TRUE since the handle list in `startup` only narrows what is inheritable; it
// passes nothing on by itself.
BOOL create(const std::wstring& program, std::wstring& commandLine, DWORD flags, STARTUPINFOEXW& startup,
            PROCESS_INFORMATION& info) {
    return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                          nullptr, &startup.StartupInfo, &info);
}

// Compares the last four characters, folding only ASCII letters: "A.EXE" passes, "setup.exe.bat"
// ends in ".bat" and does not.
bool endsWithExe(const std::string& path) {
    static constexpr char kSuffix[] = ".exe";
    if (path.size() < 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        char c = path[path.size() - 4 + i];
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
        if (c != kSuffix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::uint32_t> startDetached(const std::string& program,
                                           const std::vector<std::string>& arguments) {
    // CreateProcess hands a batch file to the command interpreter.
    if (!endsWithExe(program)) {
        return std::nullopt;
    }
    bool ok = true;
    const std::wstring wideProgram = toUtf16(program, &ok);
    if (!ok || wideProgram.empty()) {
        return std::nullopt;
    }
    std::vector<std::wstring> wideArguments;
    for (const std::string& argument : arguments) {
        wideArguments.push_back(toUtf16(argument, &ok));
        if (!ok) {
            return std::nullopt;
        }
    }
    std::wstring commandLine = commandLineFor(wideProgram, wideArguments);

    // The null device for all three streams: a program given no streams at all may fail on its
    // first write. These are the only handles the program receives.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nullDevice(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
    if (!nullDevice) {
        return std::nullopt;
    }
    // The attribute list stores a pointer to this array, not its contents, so the array must live
    // until the list is deleted.
    HANDLE inherited[] = {nullDevice.get()};
    SIZE_T attributeSize = 0;
    // Expected to fail: with no list given, it only writes the needed byte count for one
    // attribute.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    auto attributeBuffer = std::make_unique<unsigned char[]>(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.get());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize)) {
        return std::nullopt;
    }
    // Without the list every inheritable handle of the app would reach the program: no start then.
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof(inherited), nullptr, nullptr)) {
        DeleteProcThreadAttributeList(attributes);
        return std::nullopt;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullDevice.get();
    startup.StartupInfo.hStdOutput = nullDevice.get();
    startup.StartupInfo.hStdError = nullDevice.get();
    startup.lpAttributeList = attributes;
    const DWORD flags =
        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION info{};
    // A job that ends its processes when the app ends would take the program along; leave it
    // when the job lets us, else stay in it.
    BOOL inJob = FALSE;
    BOOL created = FALSE;
    // CREATE_BREAKAWAY_FROM_JOB makes the creation fail when the job forbids leaving, so a failed
    // first attempt falls through to a second one without the flag. Outside a job only the second
    // attempt is made.
    if (IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) && inJob) {
        created = create(wideProgram, commandLine, flags | CREATE_BREAKAWAY_FROM_JOB, startup, info);
    }
    if (!created) {
        created = create(wideProgram, commandLine, flags, startup, info);
    }
    // Deleted only now because `startup` points to the list during both attempts.
    DeleteProcThreadAttributeList(attributes);
    if (!created) {
        return std::nullopt;
    }
    // Closing these handles does not end the program; the caller gets just the id.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<std::uint32_t>(info.dwProcessId);
}

// Compares the user SIDs of the two process tokens. If either cannot be read the answer is false,
// so two unreadable tokens never count as equal.
bool processOfCurrentUser(std::uint32_t pid) {
    Handle process(openToQuery(pid));
    if (!process || !stillRunning(process.get())) {
        return false;
    }
    const std::vector<unsigned char> theirs = userOfProcess(process.get());
    const std::vector<unsigned char> ours = userOfProcess(GetCurrentProcess());
    if (theirs.empty() || ours.empty()) {
        return false;
    }
    const auto* theirUser = reinterpret_cast<const TOKEN_USER*>(theirs.data());
    const auto* ourUser = reinterpret_cast<const TOKEN_USER*>(ours.data());
    return EqualSid(theirUser->User.Sid, ourUser->User.Sid);
}

std::optional<std::string> processProgramName(std::uint32_t pid) {
    Handle process(openToQuery(pid));
    if (!process || !stillRunning(process.get())) {
        return std::nullopt;
    }
    // The path length is not known beforehand, so the buffer doubles from 260 characters while the
    // system calls it too small: 520, 1040 and so on up to 33280, the first size past the 32768
    // limit, after which it gives up. On success `size` is the length without the terminator.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = DWORD(path.size());
        if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
            path.resize(size);
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) {
            return std::nullopt;
        }
        path.resize(path.size() * 2);
    }
    // Keeps what follows the last separator; a path without one is taken whole.
    const std::size_t slash = path.find_last_of(L"\\/");
    bool ok = true;
    std::string name = toUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1), &ok);
    if (!ok || name.empty()) {
        return std::nullopt;
    }
    return name;
}

} // namespace talvix::win32
