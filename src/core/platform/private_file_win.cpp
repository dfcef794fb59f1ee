#include "core/platform/private_file.h"

#include <QDir>
#include <QSaveFile>

namespace talvix {

bool makePrivateFolder(const QString& folder) {
    // The roaming profile folder gives only this user (and the system) access; ours inherits it.
    return !folder.isEmpty() && QDir().mkpath(folder);
}

bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace talvix
