/*
 * Hands on the Win32 helper's folder, read as UTF-8, with none becoming empty.
 */
#include "core/platform/store_folder.h"

#include "core/platform/win32/roaming_folder.h"

namespace talvix {

QString secureStoreFolder() {
    const auto folder = win32::secureStoreFolder();
    return folder ? QString::fromStdString(*folder) : QString();
}

} // namespace talvix
