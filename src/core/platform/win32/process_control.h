#pragma once

// Starting a program detached from the app, and what the system tells about a process by its id:
// whose it is and which program it runs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvix::win32 {

// Starts `program` (the full path of an .exe file: never looked up, never handed to a shell, so a
// batch file is refused) with `arguments` in its own process group, without a console or window,
// standard streams on the null device, working folder and environment inherited, and none of the
// app's other handles. It is not ended with the app; where the app's job allows it, the program
// also leaves that job. The new process's id, or none when the system refuses to start it.
std::optional<std::uint32_t> startDetached(const std::string& program,
                                           const std::vector<std::string>& arguments);

// Whether process `pid` runs and belongs to the user this process runs as. A process the system
// will not let us look at is not ours.
bool processOfCurrentUser(std::uint32_t pid);

// The file name (no folder) of the program process `pid` runs; none when there is no such process
// or it cannot be looked at.
std::optional<std::string> processProgramName(std::uint32_t pid);

} // namespace talvix::win32
