#pragma once

// The engine's process as the app deals with it on Windows: the process named in "agent.pid", which
// must be this user's before anything is believed of it or done to it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace talvix::win32 {

inline constexpr std::string_view kEngineProgramName = "talvixw.exe";

// The process id that the text of "agent.pid" names (never this process's own), or none.
std::optional<std::uint32_t> enginePidFrom(std::string_view pidFileText);

// Whether every listener that takes connections to 127.0.0.1:`port` belongs to the process named
// in "agent.pid", and that process is this user's. No listener at all is false.
bool engineOwnsListener(std::uint16_t port, std::string_view pidFileText);

// Whether the server side of the loopback connection from 127.0.0.1:`clientPort` to
// 127.0.0.1:`port` belongs to the process named in "agent.pid", and that process is this user's.
bool engineOwnsConnection(std::uint16_t port, std::uint16_t clientPort, std::string_view pidFileText);

// Whether the process named in "agent.pid" runs, is this user's and runs the engine program.
bool ownEngineRunning(std::string_view pidFileText);

// Ends the process named in "agent.pid" with its children, when it is this user's and tasklist
// names the engine program behind its id; then waits up to `exitWait` for it to be gone. True
// when taskkill said it ended it.
bool endOwnEngine(std::string_view pidFileText, std::chrono::milliseconds exitWait);

} // namespace talvix::win32
