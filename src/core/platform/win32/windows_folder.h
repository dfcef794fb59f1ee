#pragma once

// Programs of the Windows folder by full path: a bare name would also be looked for in the app's
// folder and the current folder, where anyone may have put a program of that name.
#include <string>
#include <string_view>

namespace talvix::win32 {

// `name` in the Windows folder (GetWindowsDirectoryW), e.g. C:\Windows\explorer.exe; empty when
// the folder cannot be read.
std::wstring windowsFolderProgram(std::wstring_view name);

} // namespace talvix::win32
