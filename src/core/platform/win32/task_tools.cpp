/*
 * Runs a program with its standard output captured under a deadline, and uses that to question
 * tasklist and to call taskkill. runProgram() quotes the arguments into one command line, gives
 * the child a pipe and two null-device handles, reads until the pipe breaks, then waits for the
 * exit code. One deadline covers both the reading and the waiting. Callers must look at `started`
 * and `timedOut` before `exitCode`, which stays 0 when no code was read.
 */
#include "core/platform/win32/task_tools.h"

#include "core/platform/win32/environment.h"
#include "core/platform/win32/handle.h"
#include "core/platform/win32/utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <vector>

namespace talvix::win32 {

namespace {

// An empty argument needs quotes as well, or it would vanish from the command line.
bool needsQuotes(std::wstring_view argument) {
    return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

void appendQuoted(std::wstring& line, std::wstring_view argument) {
    if (!needsQuotes(argument)) {
        line += argument;
        return;
    }
    // Backslashes are literal unless they run into a quote: then each is doubled, and so are the
    // ones before the closing quote.
    line += L'"';
    // Counts the run of backslashes not yet written, because how many to write depends on what
    // follows. Two before a quote become five (2 * 2 + 1, the last one escaping the quote); two
    // before a letter stay two; two at the end become four, so that the closing quote still
    // closes.
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The pipe end the child writes to is inheritable; ours is overlapped, so that reading can keep
// to the deadline even when the program never closes its output.
bool makeOutputPipe(Handle& ours, Handle& theirs) {
    // Anonymous pipes do not support overlapped reads, hence a named one. Process id, counter and
    // tick count keep names apart between processes and between concurrent calls, and
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name exists already.
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\talvix-tool-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64());
    ours.reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, nullptr));
    if (!ours) {
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    theirs.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
    return bool(theirs);
}

// Never wraps below zero: past the deadline it returns 0, which turns the waits into a plain
// check.
DWORD remainingMs(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : DWORD(deadline - now);
}

} // namespace

std::wstring commandLineFor(std::wstring_view program, const std::vector<std::wstring>& arguments) {
    // The program name is parsed without backslash escapes: plain quotes suffice (paths hold none).
    std::wstring line = L"\"";
    line += program;
    line += L'"';
    for (const std::wstring& argument : arguments) {
        line += L' ';
        appendQuoted(line, argument);
    }
    return line;
}

std::string toolsFolder() {
    std::string root = environmentValue("SystemRoot").value_or(std::string());
    if (root.empty()) {
        root = "C:\\Windows";
    }
    return root + "\\System32";
}

ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   std::chrono::milliseconds limit) {
    ToolRun run;
    bool ok = true;
    const std::wstring wideProgram = toUtf16(program, &ok);
    if (!ok || wideProgram.empty()) {
        return run;
    }
    std::vector<std::wstring> wideArguments;
    for (const std::string& argument : arguments) {
        wideArguments.push_back(toUtf16(argument, &ok));
        if (!ok) {
            return run;
        }
    }
    std::wstring commandLine = commandLineFor(wideProgram, wideArguments);

    Handle readEnd;
    Handle writeEnd;
    if (!makeOutputPipe(readEnd, writeEnd)) {
        return run;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nullInput(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
    Handle nullError(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
    if (!nullInput || !nullError) {
        return run;
    }

    // Only these three handles reach the child, whatever else the app has open as inheritable.
    HANDLE inherited[] = {nullInput.get(), writeEnd.get(), nullError.get()};
    // This first call only reports the buffer size that one attribute needs.
    SIZE_T attributeSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<unsigned char> attributeBuffer(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize)) {
        return run;
    }
    const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof(inherited), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullInput.get();
    startup.StartupInfo.hStdOutput = writeEnd.get();
    startup.StartupInfo.hStdError = nullError.get();
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION info{};
    const DWORD flags =
        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL created = CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        flags, nullptr, nullptr, &startup.StartupInfo, &info);
    DeleteProcThreadAttributeList(attributes);
    if (!created) {
        return run;
    }
    run.started = true;
    Handle process(info.hProcess);
    CloseHandle(info.hThread);
    // Our copy of the write end must go, or the pipe never reports its end.
    writeEnd.reset();
    nullInput.reset();
    nullError.reset();

    // The time starts once the process exists. A zero or negative limit puts the deadline at the
    // present moment.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(limit.count() > 0 ? limit.count() : 0);
    Handle readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Without the event no read could be held to the deadline, so the run is reported as timed out
    // although the program has started.
    if (!readDone) {
        run.timedOut = true;
        return run;
    }
    char buffer[4096];
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = readDone.get();
        // The event is manual-reset and serves every read, so it is cleared before the next one
        // starts.
        ResetEvent(readDone.get());
        DWORD got = 0;
        // A read can finish at once, with `got` already set, or stay pending and finish through
        // the event. Both ways meet at the append below.
        if (!ReadFile(readEnd.get(), buffer, sizeof(buffer), &got, &overlapped)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {
                break;
            }
            if (error != ERROR_IO_PENDING) {
                break;
            }
            if (WaitForSingleObject(readDone.get(), remainingMs(deadline)) != WAIT_OBJECT_0) {
                // The pending read still refers to `buffer` and `overlapped` on this stack. After
                // the cancel, the waiting GetOverlappedResult holds the return back until the
                // system has finished with both.
                CancelIo(readEnd.get());
                GetOverlappedResult(readEnd.get(), &overlapped, &got, TRUE);
                run.timedOut = true;
                return run;
            }
            if (!GetOverlappedResult(readEnd.get(), &overlapped, &got, FALSE)) {
                break; // the broken pipe: all output read
            }
        }
        run.output.append(buffer, got);
    }
    // A program can close its output before it exits, so the end of the pipe is not enough; only
    // the time left from the same deadline is spent here.
    if (WaitForSingleObject(process.get(), remainingMs(deadline)) != WAIT_OBJECT_0) {
        run.timedOut = true;
        return run;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    run.exitCode = code;
    return run;
}

// Folds ASCII capitals on a copy, then searches with both quotes included: a field "TALVIXW.EXE"
// matches, while "mytalvixw.exe" does not because no quote stands right before the name.
bool tasklistNamesEngine(std::string_view output) {
    std::string lower(output);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return lower.find("\"talvixw.exe\"") != std::string::npos;
}

// The filter text, such as "PID eq 412", holds spaces and reaches tasklist as one quoted argument.
// The answer rests on the output and not on the exit code, since tasklist reports success even
// when no process matches.
bool isEngineProcess(std::uint32_t pid) {
    const ToolRun run =
        runProgram(toolsFolder() + "\\tasklist.exe",
                   {"/FI", "PID eq " + std::to_string(pid), "/FO", "CSV", "/NH"}, kTaskToolLimit);
    return run.started && !run.timedOut && tasklistNamesEngine(run.output);
}

// /F forces the end and /T includes the child processes. A run that passes the limit counts as
// false, even if taskkill finishes its work later.
bool endProcessTree(std::uint32_t pid) {
    const ToolRun run = runProgram(toolsFolder() + "\\taskkill.exe",
                                   {"/F", "/T", "/PID", std::to_string(pid)}, kTaskToolLimit);
    return run.started && !run.timedOut && run.exitCode == 0;
}

} // namespace talvix::win32
