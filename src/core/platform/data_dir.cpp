/*
 * Supplies the data folder's rule with the real environment and this system's path style, and
 * creates the folder on request.
 */
#include "core/platform/data_dir.h"

#include "core/platform/data_dir_rule.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace talvix {

QString dataDir() {
    const auto env = [](const char* name) -> std::optional<std::string> {
        // Unset and empty are kept apart because the rule treats them differently: an empty
        // LOCALAPPDATA is used as it is, while an unset one falls back to the profile folder.
        if (!qEnvironmentVariableIsSet(name)) {
            return std::nullopt;
        }
        return qEnvironmentVariable(name).toStdString();
    };
    return QString::fromStdString(dataDirRule(env, kHostPathStyle));
}

QString dataPath(const QString& name) { return dataDir() + QChar(pathSeparator(kHostPathStyle)) + name; }

bool ensureDataDir() {
    const QString dir = dataDir();
    if (QDir(dir).exists()) {
        return true;
    }
    // mkpath creates missing parents too, but the permissions below are set on the last folder
    // only.
    if (!QDir().mkpath(dir)) {
        return false;
    }
    // Owner-only: the folder holds the engine's access token.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace talvix
