/*
 * Reads the owner SID from the security descriptor of a file or folder and compares it in turn
 * with the current token's user, two well-known SIDs and one service SID; a failed read counts as
 * no match.
 */
#include "core/platform/win32/file_owner.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace talvix::win32 {

namespace {

// Returns the raw TOKEN_USER block. Its Sid field points into that same block, so the vector has
// to stay alive while the SID is in use; empty means the token could not be read.
std::vector<unsigned char> currentUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        user.clear();
    }
    CloseHandle(token);
    return user;
}

bool isWellKnown(PSID owner, WELL_KNOWN_SID_TYPE type) {
    unsigned char sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    return CreateWellKnownSid(type, nullptr, sid, &size) && EqualSid(owner, sid);
}

// Service SIDs have no WELL_KNOWN_SID_TYPE value, so this one is parsed from its text form into
// memory that LocalFree releases.
bool isTrustedInstaller(PSID owner) {
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                &installer)) {
        return false;
    }
    const bool same = EqualSid(owner, installer);
    LocalFree(installer);
    return same;
}

} // namespace

bool ownedByUserOrSystem(const std::wstring& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool trusted = false;
    if (owner && IsValidSid(owner)) {
        const std::vector<unsigned char> user = currentUser();
        trusted =
            (!user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
            isWellKnown(owner, WinBuiltinAdministratorsSid) || isWellKnown(owner, WinLocalSystemSid) ||
            isTrustedInstaller(owner);
    }
    // `owner` points inside `descriptor`: free only the descriptor, and only after the last
    // comparison.
    LocalFree(descriptor);
    return trusted;
}

} // namespace talvix::win32
