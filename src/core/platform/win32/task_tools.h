#pragma once

// The system's task tools (tasklist, taskkill) and a way to run any program with a list of
// arguments: never through a shell, standard output captured, under a time limit.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvix::win32 {

struct ToolRun {
    bool started = false;  // false: the program could not be started at all
    bool timedOut = false; // the limit passed first; a program still running is left alone
    std::uint32_t exitCode = 0;
    std::string output; // standard output, the bytes as the program wrote them
};

inline constexpr std::chrono::milliseconds kTaskToolLimit{10000};

// One command line for CreateProcess: the program in quotes, then each argument quoted so that
// the usual argument parser (CommandLineToArgvW, the C runtime) gives it back unchanged.
std::wstring commandLineFor(std::wstring_view program, const std::vector<std::wstring>& arguments);

// %SystemRoot%\System32, with C:\Windows when SystemRoot is unset or empty.
std::string toolsFolder();

// Runs `program` (a full path) with `arguments`, no window, standard input and error on the null
// device, the environment and working folder inherited.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   std::chrono::milliseconds limit);

// Whether tasklist's CSV output names the engine program: "talvixw.exe" as a quoted field, in
// any letter case.
bool tasklistNamesEngine(std::string_view output);

// Whether process `pid` runs the engine program, asked of tasklist in the tools folder.
bool isEngineProcess(std::uint32_t pid);

// Ends process `pid` and its children with taskkill in the tools folder; true when it said so.
bool endProcessTree(std::uint32_t pid);

} // namespace talvix::win32
