/*
 * Builds the path of the account store's folder from the roaming application-data folder and a
 * subfolder named after the program. The subfolder comes from the version texts, each cleaned by
 * folderName(), with the program's file name as the fallback for the product. Only the text of the
 * path is made here; no folder is created.
 */
#include "core/platform/win32/roaming_folder.h"

#include "core/platform/win32/utf16.h"
#include "core/platform/win32/version_info.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace talvix::win32 {

namespace {

// One path component: reserved and control characters replaced, trailing dots and spaces
// dropped (Windows strips them, so "Labs." and "Labs" would be the same folder).
std::string folderName(std::string name) {
    // The unsigned cast keeps UTF-8 bytes from 0x80 up from looking negative and so below 0x20.
    // Example: "Labs: Tools. " becomes "Labs_ Tools. " here and "Labs_ Tools" once the end is
    // trimmed. A name of dots and spaces alone ends up empty, which callers treat as missing.
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
            c == '?' || c == '*') {
            c = '_';
        }
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    if (name == "." || name == "..") {
        name.clear();
    }
    return name;
}

// Cuts at the last dot only, so "a.b.exe" gives "a.b"; a name whose only dot comes first, such as
// ".exe", stays whole.
std::string programStem(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}

} // namespace

std::optional<std::string> roamingAppDataFolder() {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::string> folder;
    if (SUCCEEDED(result) && path) {
        bool ok = false;
        std::string text = toUtf8(path, &ok);
        if (ok && !text.empty()) {
            folder = std::move(text);
        }
    }
    // Freed on failure too: the call may hand back a buffer either way.
    CoTaskMemFree(path);
    return folder;
}

std::string storeSubfolder(const std::string& programPath) {
    const VersionTexts texts = readVersionTexts(programPath);
    std::string product = texts.product ? folderName(*texts.product) : std::string();
    // Tested after cleaning, so a product text that cleans to nothing also falls back to the file
    // name.
    if (product.empty()) {
        product = folderName(programStem(programPath.empty() ? runningProgramPath() : programPath));
    }
    const std::string company = texts.company ? folderName(*texts.company) : std::string();
    if (company.empty()) {
        return product;
    }
    if (product.empty()) {
        return company;
    }
    return company + "\\" + product;
}

std::optional<std::string> secureStoreFolder(const std::string& programPath) {
    const std::optional<std::string> roaming = roamingAppDataFolder();
    const std::string subfolder = storeSubfolder(programPath);
    if (!roaming || subfolder.empty()) {
        return std::nullopt;
    }
    std::string folder = *roaming;
    // back() needs a non-empty string, which roamingAppDataFolder() ensures by returning none
    // instead of empty text. A root such as "D:\" gets no second separator.
    if (folder.back() != '\\') {
        folder += '\\';
    }
    return folder + subfolder;
}

} // namespace talvix::win32
