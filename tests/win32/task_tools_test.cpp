// Running programs with argument lists and the task tools. Besides its cases this program acts as
// its own helpers: an argument echo, a sleeper, and (when copied under their names into a stand-in
// system folder) tasklist and taskkill, because Wine's tasklist prints nothing at all.
#include "check.h"
#include "stand_in_tools.h"
#include "support.h"

#include "core/platform/win32/task_tools.h"

#include <shellapi.h>

#include <cstdio>
#include <cwctype>
#include <memory>

using namespace talvix;
using namespace talvix::test;

namespace {

// Drives runProgram and the task tool functions against real child processes, chiefly this same
// executable in another role. wmain picks the role: first by file name, for copies named
// tasklist.exe or taskkill.exe, then by the first argument, and otherwise it runs the cases. The
// helpers report through standard output, the exit code and, for the sleeper, a pid file, and the
// cases compare that with what they asked for. One case points SystemRoot at the copied tools; the
// last one uses whatever tools the system has.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Returns at most 63 bytes, plenty for a pid of up to 10 digits. A file that is not there yet
// gives an empty string, which strtoul turns into 0, so a caller can poll until the number is
// nonzero. The wide sharing flags keep a read from blocking a writer or a rename.
std::string readFile(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    char buffer[64];
    DWORD read = 0;
    const BOOL ok = ReadFile(file, buffer, sizeof(buffer) - 1, &read, nullptr);
    CloseHandle(file);
    return ok ? std::string(buffer, read) : std::string();
}

// Drops the '\r' that text-mode output puts before each '\n'. "a\r\nb\n" gives "a" and "b": after
// the last '\n' start is 5, the size of the text, so no empty line is added. Blank lines in
// between are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        result.push_back(line);
        start = end + 1;
    }
    return result;
}

// Echo: each argument as the C runtime and as CommandLineToArgvW split it, in hex of UTF-8.
int echoArguments(int argc, wchar_t** argv) {
    for (int i = 2; i < argc; ++i) {
        // Hex keeps an argument such as "line\nbreak" on one output line; printed raw, it would
        // reach lines() as two.
        std::printf("crt %s\n", hex(win32::toUtf8(argv[i])).c_str());
    }
    int count = 0;
    // Windows programs split their command line by either of these two parsers, whose quote
    // handling differs in places, so the quoting has to suit both. The array is a single block,
    // released with LocalFree.
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 2; i < count; ++i) {
        std::printf("shell %s\n", hex(win32::toUtf8(split[i])).c_str());
    }
    LocalFree(split);
    return 0;
}

} // namespace

TEST_CASE(argumentsReachTheProgramUnchanged) {
    // Each entry strains the quoting in its own way. An empty argument vanishes unless quoted.
    // "C:\Program Files\Talvix\" needs quotes for its space, and then its last backslash must be
    // doubled or it would escape the closing quote. Backslashes not followed by a quote, as in
    // "a\\b", must stay as they are.
    const std::vector<std::string> arguments = {
        "plain",
        "PID eq 1234",
        "",
        "tab\there",
        "say \"hi\"",
        "\"",
        "trailing\\",
        "C:\\Program Files\\Talvix\\",
        "back\\\\\"slash",
        "\\\\server\\share",
        "a\\\\b",
        "Zo\xc3\xab \xe2\x9c\x93",
        "line\nbreak",
    };
    const win32::ToolRun run = win32::runProgram(
        win32::toUtf8(ownProgram()),
        [&] {
            std::vector<std::string> all = {"echo"};
            all.insert(all.end(), arguments.begin(), arguments.end());
            return all;
        }(),
        std::chrono::seconds(20));
    REQUIRE(run.started);
    CHECK(!run.timedOut);
    CHECK_EQ(run.exitCode, std::uint32_t(0));
    std::vector<std::string> expected;
    for (const std::string& argument : arguments) {
        expected.push_back("crt " + hex(argument));
    }
    for (const std::string& argument : arguments) {
        expected.push_back("shell " + hex(argument));
    }
    std::vector<std::string> got = lines(run.output);
    CHECK_EQ(got.size(), expected.size());
    // Bounded by both sizes, so a wrong line count, checked above, cannot lead to a read past the
    // shorter list.
    for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        CHECK_EQ(got[i], expected[i]);
    }
}

TEST_CASE(outputAndExitCodeAreCollected) {
    // The helper prints i % 10 for i from 0 to 299999 and exits with 7. The output has to be read
    // while the child runs, since a child blocks on a full pipe and would never reach its exit.
    const win32::ToolRun run =
        win32::runProgram(win32::toUtf8(ownProgram()), {"print", "300000", "7"}, std::chrono::seconds(20));
    REQUIRE(run.started);
    CHECK(!run.timedOut);
    CHECK_EQ(run.exitCode, std::uint32_t(7));
    // More than a pipe holds at once, in order.
    CHECK_EQ(run.output.size(), std::size_t(300000));
    CHECK(run.output.find_first_not_of("0123456789") == std::string::npos);
    CHECK_EQ(run.output.substr(0, 10), std::string("0123456789"));
}

TEST_CASE(aProgramThatRunsTooLongIsGivenUpOn) {
    // The child also leaves its pid in a file: on a loaded machine it may not have printed it
    // within the half second, and the test still has to find it to end it.
    TempFolder folder(L"sleeper");
    const std::wstring pidFile = folder.path() + L"\\pid";
    const win32::ToolRun run =
        win32::runProgram(win32::toUtf8(ownProgram()), {"sleep", "30000", win32::toUtf8(pidFile)},
                          std::chrono::milliseconds(500));
    REQUIRE(run.started);
    CHECK(run.timedOut);
    // Left running, as the tools' callers expect; the test ends it.
    DWORD pid = DWORD(std::strtoul(run.output.c_str(), nullptr, 10));
    // Empty output parses as 0, which is no child's pid, so 0 means the number has to come from
    // the file.
    if (pid == 0) {
        waitFor([&] { return (pid = DWORD(std::strtoul(readFile(pidFile).c_str(), nullptr, 10))) != 0; });
    }
    REQUIRE(pid != 0);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    REQUIRE(process != nullptr);
    // A wait of 0 ms times out only while the process still runs, which shows that runProgram did
    // not end it.
    CHECK(WaitForSingleObject(process, 0) == WAIT_TIMEOUT);
    TerminateProcess(process, 1);
    CloseHandle(process);
}

TEST_CASE(aProgramThatCannotStartIsReported) {
    const win32::ToolRun missing =
        win32::runProgram("C:\\no\\such\\program.exe", {}, std::chrono::seconds(5));
    CHECK(!missing.started);
    // The byte 0xFF occurs nowhere in valid UTF-8, so this argument has no UTF-16 form and the
    // start must be refused.
    const win32::ToolRun badText =
        win32::runProgram(win32::toUtf8(ownProgram()), {"\xff"}, std::chrono::seconds(5));
    CHECK(!badText.started);
}

TEST_CASE(theToolsFolderComesFromSystemRoot) {
    {
        EnvOverride root(L"SystemRoot", L"D:\\Win");
        CHECK_EQ(win32::toolsFolder(), std::string("D:\\Win\\System32"));
    }
    {
        // A null value removes the variable, while the "" below leaves it set but empty; both must
        // fall back to C:\Windows. Each block's EnvOverride restores the variable before the next
        // begins.
        EnvOverride root(L"SystemRoot", nullptr);
        CHECK_EQ(win32::toolsFolder(), std::string("C:\\Windows\\System32"));
    }
    {
        EnvOverride root(L"SystemRoot", L"");
        CHECK_EQ(win32::toolsFolder(), std::string("C:\\Windows\\System32"));
    }
}

TEST_CASE(theEngineNameIsMatchedAsAQuotedCsvField) {
    struct Row {
        const char* output;
        bool engine;
    };
    // Case is ignored but both quotes count: "mytalvixw.exe" has no quote right before the
    // engine's name, and "talvixw.exe.bak" has none right after it.
    const Row rows[] = {
        {"\"talvixw.exe\",\"4242\",\"Console\",\"1\",\"12,345 K\"\r\n", true},
        {"\"TALVIXW.EXE\",\"4242\",\"Console\",\"1\",\"12,345 K\"\r\n", true},
        {"\"notepad.exe\",\"4242\",\"Console\",\"1\",\"2,000 K\"\r\n", false},
        {"\"mytalvixw.exe\",\"4242\",\"Console\",\"1\",\"2,000 K\"\r\n", false},
        {"\"talvixw.exe.bak\",\"4242\",\"Console\",\"1\",\"2,000 K\"\r\n", false},
        {"INFO: No tasks are running which match the specified criteria.\r\n", false},
        {"", false},
    };
    for (const Row& row : rows) {
        CHECK_EQ(win32::tasklistNamesEngine(row.output), row.engine);
    }
}

TEST_CASE(theEngineIsFoundByPidAndNameAndEndedWithTheStandInTools) {
    StandInTools tools;
    REQUIRE(tools.ready);
    FakeEngine engine;
    REQUIRE(engine.process && engine.process->started());
    EnvOverride root(L"SystemRoot", tools.root.path().c_str());

    CHECK(win32::isEngineProcess(engine.process->pid()));
    // Another program behind a pid is not the engine.
    CHECK(!win32::isEngineProcess(GetCurrentProcessId()));

    CHECK(win32::endProcessTree(engine.process->pid()));
    // Termination is only requested when the tool returns, so the look-ups below must wait for the
    // real end.
    CHECK(engine.process->waitForEnd(kEventWaitMs));
    CHECK(!win32::isEngineProcess(engine.process->pid()));
    CHECK(!win32::endProcessTree(engine.process->pid()));
}

TEST_CASE(theSystemsOwnTaskTools) {
    FakeEngine engine;
    REQUIRE(engine.process && engine.process->started());
    const DWORD pid = engine.process->pid();
    const std::string tools = win32::toolsFolder();

    if (win32::isEngineProcess(pid)) {
        CHECK(!win32::isEngineProcess(GetCurrentProcessId()));
    } else {
        const win32::ToolRun listing =
            win32::runProgram(tools + "\\tasklist.exe", {"/FO", "CSV", "/NH"}, win32::kTaskToolLimit);
        REQUIRE(listing.started);
        if (underWine() && listing.output.empty()) {
            note("Wine's tasklist prints nothing (no /FI, /FO or /NH), so the look-up by pid was shown with "
                 "the stand-in only");
        } else {
            // Only an empty listing under Wine excuses the failed look-up; otherwise it is asked
            // again here and has to succeed.
            CHECK(win32::isEngineProcess(pid));
        }
    }

    if (win32::endProcessTree(pid)) {
        CHECK(engine.process->waitForEnd(kEventWaitMs));
        return;
    }
    const win32::ToolRun usage = win32::runProgram(tools + "\\taskkill.exe", {"/?"}, win32::kTaskToolLimit);
    const std::wstring text = lower(win32::toUtf16(usage.output));
    // A refusal is accepted only under Wine and only when the help text names no /T option. The
    // text was lowercased, so "/t" matches either case.
    REQUIRE(underWine() && text.find(L"/t") == std::wstring::npos);
    note("Wine's taskkill has no /T option, so it refuses \"/F /T /PID n\"; ending by pid without /T:");
    const win32::ToolRun kill = win32::runProgram(tools + "\\taskkill.exe",
                                                  {"/F", "/PID", std::to_string(pid)}, win32::kTaskToolLimit);
    CHECK(kill.started);
    CHECK_EQ(kill.exitCode, std::uint32_t(0));
    CHECK(engine.process->waitForEnd(kEventWaitMs));
}

int wmain(int argc, wchar_t** argv) {
    // Has to come before the mode check: a tasklist.exe copy gets "/FI" as its first argument,
    // which is no mode, and would run all the cases instead of answering.
    if (const std::optional<int> code = runAsStandInTool(argc, argv)) {
        return *code;
    }
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"echo") {
        return echoArguments(argc, argv);
    }
    if ((mode == L"sleep" && (argc == 3 || argc == 4)) || (mode == L"idle" && argc == 3)) {
        if (mode == L"sleep") {
            std::printf("%lu\n", GetCurrentProcessId());
            // Output to a pipe is buffered, so without the flush the pid would stay in this
            // process for the whole sleep.
            std::fflush(stdout);
            if (argc == 4) {
                // Written beside, then moved in, so a reader never sees half of it.
                const std::wstring path = argv[3];
                writeFile(path + L".part", std::to_string(GetCurrentProcessId()));
                MoveFileExW((path + L".part").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
            }
        }
        Sleep(DWORD(std::wcstoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (mode == L"print" && argc == 4) {
        const unsigned long count = std::wcstoul(argv[2], nullptr, 10);
        for (unsigned long i = 0; i < count; ++i) {
            std::putchar('0' + int(i % 10));
        }
        std::fflush(stdout);
        return int(std::wcstoul(argv[3], nullptr, 10));
    }
    return runCases("task_tools");
}
