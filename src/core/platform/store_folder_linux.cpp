/*
 * Builds the store's path from the environment and two build-time names, without creating or
 * checking the folder.
 */
#include "core/platform/store_folder.h"

#include "core/build_settings.h"

#include <QDir>
#include <QtGlobal>

namespace talvix {

QString secureStoreFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rule: only an absolute path counts.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            return {};
        }
        // With XDG_DATA_HOME as "data", which is relative, and HOME as "/home/u", base becomes
        // "/home/u/.local/share".
        base = home + QStringLiteral("/.local/share");
    }
    return base + QLatin1Char('/') + QStringLiteral(TALVIX_COMPANY_NAME) + QLatin1Char('/') +
           QStringLiteral(TALVIX_PRODUCT_NAME);
}

} // namespace talvix
