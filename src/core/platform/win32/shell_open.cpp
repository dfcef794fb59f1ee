/*
 * Hands a path or link to the shell to open or to show in its folder, with COM initialised on the
 * calling thread for the length of each call.
 */
#include "core/platform/win32/shell_open.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace talvix::win32 {

namespace {

// The shell calls want COM on the calling thread; the app's UI thread has it already, other
// threads get it for the call.
class ComForCall {
public:
    ComForCall() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComForCall() {
        // S_FALSE (COM already initialised here) is a success too and needs its own
        // CoUninitialize. A failure, such as a thread in another apartment mode, must not be
        // balanced.
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }
    ComForCall(const ComForCall&) = delete;
    ComForCall& operator=(const ComForCall&) = delete;

private:
    HRESULT m_result;
};

} // namespace

bool shellOpen(const std::wstring& target) {
    if (target.empty()) {
        return false;
    }
    ComForCall com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No error box from the shell, and no work left running in the background after the call
    // returns, since COM may be released right then.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

bool shellReveal(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    ComForCall com;
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
    if (!item) {
        return false;
    }
    // With a count of 0, `item` itself is what gets selected, in its parent folder.
    const HRESULT result = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
    return SUCCEEDED(result);
}

} // namespace talvix::win32
