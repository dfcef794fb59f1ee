/*
 * Reads the company and product names from a program's version resource. The path, given or asked
 * from the system, leads to the raw resource block; its language tables are then tried in turn
 * until one holds both names. A step that fails before the tables are searched gives two empty
 * optionals, and readVersionNames turns a missing name into no result at all.
 */
#include "core/platform/win32/version_info.h"

#include "core/platform/win32/utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <vector>

namespace talvix::win32 {

namespace {

std::wstring runningProgram() {
    std::wstring path(MAX_PATH, L'\0');
    while (path.size() <= 32768) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) {
            return {};
        }
        // On success the length leaves out the terminating zero and is below the buffer size. A
        // length equal to the size means the path was cut off, so the buffer doubles (260, 520,
        // 1040) and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
    return {};
}

// Looks up one text in one language table. Language 0x0409 with code page 1200 (0x04b0) asks for
// \StringFileInfo\040904b0\CompanyName. The value found points into `data`, which must stay alive
// until toUtf8 has copied the text.
std::optional<std::string> stringValue(std::vector<unsigned char>& data, unsigned language, unsigned codePage,
                                       const wchar_t* name) {
    wchar_t query[64];
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), query, &value, &length) || !value || length == 0) {
        return std::nullopt;
    }
    // The length counts the closing zero of the text.
    std::wstring_view text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return toUtf8(text);
}

} // namespace

VersionTexts readVersionTexts(const std::string& programPath) {
    VersionTexts texts;
    const std::wstring path = programPath.empty() ? runningProgram() : toUtf16(programPath);
    if (path.empty()) {
        return texts;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return texts;
    }
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
        return texts;
    }
    // The languages the resource says it has, then US English in Unicode and in Western European.
    std::vector<std::pair<unsigned, unsigned>> translations;
    void* table = nullptr;
    UINT tableLength = 0;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &table, &tableLength) && table) {
        const auto* pairs = static_cast<const WORD*>(table);
        // This length is in bytes, unlike that of a text value. Four bytes make two words and so
        // one pair; an odd word at the end is skipped.
        for (UINT i = 0; i + 1 < tableLength / sizeof(WORD); i += 2) {
            translations.emplace_back(pairs[i], pairs[i + 1]);
        }
    }
    translations.emplace_back(0x0409, 1200);
    translations.emplace_back(0x0409, 1252);
    // Both names from the first table that has both; else each from the first that has it.
    for (const auto& [language, codePage] : translations) {
        auto company = stringValue(data, language, codePage, L"CompanyName");
        auto product = stringValue(data, language, codePage, L"ProductName");
        // A later table with both names wins over halves gathered earlier, so the two names are
        // mixed from different tables only when no table is complete.
        if (company && product) {
            return VersionTexts{company, product};
        }
        if (!texts.company) {
            texts.company = company;
        }
        if (!texts.product) {
            texts.product = product;
        }
    }
    return texts;
}

std::optional<VersionNames> readVersionNames(const std::string& programPath) {
    const VersionTexts texts = readVersionTexts(programPath);
    if (!texts.company || !texts.product) {
        return std::nullopt;
    }
    return VersionNames{*texts.company, *texts.product};
}

std::string runningProgramPath() {
    return toUtf8(runningProgram());
}

} // namespace talvix::win32
