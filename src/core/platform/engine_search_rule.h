#pragma once

// Where the engine program may lie, as plain logic (no Qt) so that every platform's build can
// test it.
#include "core/platform/data_dir_rule.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvix {

namespace engine_search_detail {

inline bool isSeparator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

// Length of the part of `path` that no parent can remove: "/" on Linux; "C:\", "C:" or
// "\\server\share\" on Windows.
inline std::size_t rootLength(const std::string& path, PathStyle style) {
    if (style == PathStyle::Linux) {
        return !path.empty() && path[0] == '/' ? 1 : 0;
    }
    if (path.size() >= 2 && path[1] == ':') {
        return path.size() >= 3 && isSeparator(path[2], style) ? 3 : 2;
    }
    if (path.size() >= 2 && isSeparator(path[0], style) && isSeparator(path[1], style)) {
        // A share: the server and share names belong to the root.
        std::size_t at = 2;
        for (int part = 0; part < 2; ++part) {
            while (at < path.size() && !isSeparator(path[at], style)) {
                ++at;
            }
            if (at < path.size()) {
                ++at;
            }
        }
        return at;
    }
    return !path.empty() && isSeparator(path[0], style) ? 1 : 0;
}

inline std::string withoutTrailingSeparators(std::string path, PathStyle style) {
    const std::size_t root = rootLength(path, style);
    while (path.size() > root && isSeparator(path.back(), style)) {
        path.pop_back();
    }
    return path;
}

} // namespace engine_search_detail

// The folder above `folder`, or `folder` itself when it is a root.
inline std::string parentFolder(const std::string& folder, PathStyle style) {
    using namespace engine_search_detail;
    const std::string path = withoutTrailingSeparators(folder, style);
    const std::size_t root = rootLength(path, style);
    if (path.size() <= root) {
        return path;
    }
    std::size_t cut = path.size();
    while (cut > root && !isSeparator(path[cut - 1], style)) {
        --cut;
    }
    return withoutTrailingSeparators(path.substr(0, cut), style);
}

// `folder` joined with a relative path written with "/" between its parts.
inline std::string joinPath(const std::string& folder, const std::string& relative, PathStyle style) {
    const char sep = pathSeparator(style);
    std::string tail = relative;
    for (char& c : tail) {
        if (c == '/') {
            c = sep;
        }
    }
    if (folder.empty()) {
        return tail;
    }
    if (engine_search_detail::isSeparator(folder.back(), style)) {
        return folder + tail;
    }
    return folder + sep + tail;
}

// The places looked at, in order: the bundled engine beside the program, then a development
// environment in the program's folder or one of its 9 parents (fewer when a root comes first).
inline std::vector<std::string> engineCandidates(const std::string& programFolder, PathStyle style) {
    const bool windows = style == PathStyle::Windows;
    std::vector<std::string> candidates;
    candidates.push_back(joinPath(programFolder, windows ? "engine/talvixw.exe" : "engine/talvixw", style));
    const std::string venv = windows ? ".venv/Scripts/talvixw.exe" : ".venv/bin/talvixw";
    std::string folder = engine_search_detail::withoutTrailingSeparators(programFolder, style);
    for (int i = 0; i < 10; ++i) {
        candidates.push_back(joinPath(folder, venv, style));
        const std::string parent = parentFolder(folder, style);
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return candidates;
}

// For a development candidate (".venv/.../talvixw"), the paths whose owners decide whether it may
// run: the program, its folder and the ".venv" folder; empty for the bundled engine.
inline std::vector<std::string> venvChain(const std::string& candidate, PathStyle style) {
    std::vector<std::string> chain;
    std::string path = candidate;
    for (int i = 0; i < 3; ++i) {
        chain.push_back(path);
        path = parentFolder(path, style);
    }
    const std::string& venv = chain.back();
    const std::size_t cut = venv.size() >= 5 ? venv.size() - 5 : 0;
    if (venv.size() < 6 || venv.compare(cut, 5, ".venv") != 0 ||
        !engine_search_detail::isSeparator(venv[cut - 1], style)) {
        return {};
    }
    return chain;
}

// The first candidate for which `exists` holds. A development candidate counts only when
// `ownedSafely` holds for each path of its chain: any user may make a ".venv" folder in a shared
// parent such as C:\ and plant a program there.
inline std::optional<std::string>
findEngineProgram(const std::string& programFolder, PathStyle style,
                  const std::function<bool(const std::string&)>& exists,
                  const std::function<bool(const std::string&)>& ownedSafely = {}) {
    for (const std::string& candidate : engineCandidates(programFolder, style)) {
        if (!exists(candidate)) {
            continue;
        }
        bool safe = true;
        if (ownedSafely) {
            for (const std::string& path : venvChain(candidate, style)) {
                safe = safe && ownedSafely(path);
            }
        }
        if (safe) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Linux: a path of a development chain may belong to the user or root, and neither its group nor
// others may write to it.
inline bool ownerAllowsOnLinux(std::uint32_t owner, std::uint32_t mode, std::uint32_t user) {
    return (owner == user || owner == 0) && (mode & 022) == 0;
}

} // namespace talvix
