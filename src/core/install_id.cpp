/*
 * Reads the stored id on each call and, when there is none that parses as a UUID, creates one and
 * tries to save it.
 */
#include "core/install_id.h"

#include "core/platform/data_dir.h"
#include "core/platform/private_file.h"

#include <QFile>
#include <QUuid>

namespace talvix {

QString installId() {
    static QString madeThisRun;
    const QString path = dataPath(QStringLiteral("install.id"));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QUuid stored = QUuid::fromString(QString::fromLatin1(file.read(64)).trimmed());
        if (!stored.isNull()) {
            return stored.toString(QUuid::WithoutBraces);
        }
    }
    // Made once per run, so repeated calls agree even while saving keeps failing.
    if (madeThisRun.isEmpty()) {
        madeThisRun = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    if (ensureDataDir()) {
        writePrivateFile(path, madeThisRun.toLatin1() + '\n');
    }
    return madeThisRun;
}

} // namespace talvix
