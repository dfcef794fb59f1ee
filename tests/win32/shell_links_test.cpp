// The shell links start explorer by its full path in the Windows folder: a program named
// explorer.exe planted in the current folder never runs in its place. Copied under that name,
// this program is the planted one and leaves a mark in the folder it runs in.
#include "check.h"
#include "support.h"

#include "core/platform/win32/shell_open.h"
#include "core/platform/win32/windows_folder.h"

#include <cwctype>

using namespace talvix;
using namespace talvix::test;

namespace {

const wchar_t* const kMark = L"planted-explorer-ran";

std::wstring lowered(std::wstring text) {
    for (wchar_t& c : text) {
        c = wchar_t(std::towlower(c));
    }
    return text;
}

std::wstring windowsFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetWindowsDirectoryW(folder.data(), UINT(folder.size())));
    return folder;
}

std::wstring imageOf(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = DWORD(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
        return {};
    }
    path.resize(size);
    return path;
}

// Starts a command line as Qt's process start does on Windows: no program name of its own, so
// a bare name goes through the system's search, current folder included.
struct Started {
    bool ok = false;
    std::wstring image;
};

Started startAsQtDoes(const std::wstring& program, const std::wstring& argument) {
    std::wstring line = win32::commandLineFor(program, {argument});
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    Started started;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return started;
    }
    started.ok = true;
    started.image = imageOf(info.hProcess);
    // The planted program ends at once; the real explorer keeps its window until it is ended.
    if (WaitForSingleObject(info.hProcess, 3000) == WAIT_TIMEOUT) {
        TerminateProcess(info.hProcess, 0);
        WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return started;
}

// A folder with a planted explorer.exe, made the current folder for the case.
class PlantedFolder {
public:
    PlantedFolder() : m_folder(L"planted") {
        m_planted = CopyFileW(ownProgram().c_str(), (m_folder.path() + L"\\explorer.exe").c_str(), FALSE);
        m_previous.resize(GetCurrentDirectoryW(0, nullptr));
        GetCurrentDirectoryW(DWORD(m_previous.size()), m_previous.data());
        m_previous.resize(m_previous.size() - 1);
        SetCurrentDirectoryW(m_folder.path().c_str());
    }
    ~PlantedFolder() { SetCurrentDirectoryW(m_previous.c_str()); }

    bool planted() const { return m_planted; }
    bool ran() const { return isFile(m_folder.path() + L"\\" + kMark); }

private:
    TempFolder m_folder;
    bool m_planted = false;
    std::wstring m_previous;
};

} // namespace

TEST_CASE(explorerIsNamedByItsPathInTheWindowsFolder) {
    const std::wstring program = win32::windowsFolderProgram(L"explorer.exe");
    CHECK_EQ(win32::toUtf8(program), win32::toUtf8(windowsFolder() + L"\\explorer.exe"));
    CHECK(isFile(program));
}

TEST_CASE(plantedExplorerInTheCurrentFolderNeverRuns) {
    PlantedFolder folder;
    CHECK(folder.planted());
    const std::wstring program = win32::windowsFolderProgram(L"explorer.exe");
    const Started started = startAsQtDoes(program, windowsFolder());
    CHECK(started.ok);
    // Wine's explorer in the Windows folder hands on to the one in System32: either is the system's.
    CHECK(lowered(started.image).starts_with(lowered(windowsFolder() + L"\\")));
    CHECK(!folder.ran());
}

// The fault this guards against: by bare name, the system's search finds the planted one first.
TEST_CASE(bareNameWouldFindThePlantedOne) {
    PlantedFolder folder;
    CHECK(folder.planted());
    const Started started = startAsQtDoes(L"explorer.exe", windowsFolder());
    CHECK(started.ok);
    CHECK(folder.ran());
}

// The shell's open call takes the path as one string: a program in a folder with a comma in its
// name is the one that runs. (Explorer's command line would have been cut at the comma.)
TEST_CASE(aPathWithACommaReachesTheShellWhole) {
    TempFolder folder(L"comma");
    const std::wstring inner = folder.path() + L"\\a,b";
    REQUIRE(CreateDirectoryW(inner.c_str(), nullptr));
    const std::wstring probe = inner + L"\\probe.exe";
    REQUIRE(CopyFileW(ownProgram().c_str(), probe.c_str(), FALSE));
    CHECK(win32::shellOpen(probe));
    CHECK(waitFor([&] { return isFile(inner + L"\\probe-ran"); }));
    // Nothing is opened for a path that is not there.
    CHECK(!win32::shellReveal(folder.path() + L"\\missing,file.txt"));
    // The probe's file can go once it has ended.
    waitFor([&] { return DeleteFileW(probe.c_str()) != 0; });
}

int wmain(int argc, wchar_t** argv) {
    if (lowered(ownProgram()).ends_with(L"\\probe.exe")) {
        // Started by the shell: leave the mark beside itself.
        writeFile(folderOf(ownProgram()) + L"\\probe-ran", "ran");
        return 0;
    }
    if (lowered(ownProgram()).ends_with(L"\\explorer.exe")) {
        // The planted program: leave the mark where it was started.
        writeFile(kMark, "ran");
        return 0;
    }
    (void)argc;
    (void)argv;
    return runCases("shell_links");
}
