#pragma once

// The shell's own open and select calls. Explorer's command line is split at commas, so a path
// such as C:\dl\a,b.exe handed to it as an argument may open something else; these calls take the
// link or path as one string.
#include <string>

namespace talvix::win32 {

// Opens a link, folder or file as the shell's "open" verb does (the default browser for a link, a
// window for a folder). False when the shell refused it.
bool shellOpen(const std::wstring& target);

// Opens the folder holding `path` with that item selected. False when the path is unknown to the
// shell or the folder could not be opened.
bool shellReveal(const std::wstring& path);

} // namespace talvix::win32
