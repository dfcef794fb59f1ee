/*
 * Keeps a map of texts in one protected file. Each operation loads and decrypts the whole file; a
 * change then edits the map and writes everything back, with no copy held in memory between calls.
 * The private load sorts failures into kinds, and read, write and remove each decide what those
 * kinds mean to the caller.
 */
#include "core/secure_store.h"

#include "core/platform/private_file.h"
#include "core/platform/protector.h"
#include "core/platform/store_folder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvix {

namespace {

const QByteArray kMagic = QByteArrayLiteral("TVXS");
constexpr char kVersion = 1;
// A session entry is a few hundred bytes; anything this large is not our file.
constexpr qint64 kLargestFile = 4 * 1024 * 1024;

} // namespace

SecureStore::SecureStore(QString folder, std::unique_ptr<Protector> protector)
    : m_folder(std::move(folder)), m_protector(std::move(protector)) {}

SecureStore::~SecureStore() = default;

std::shared_ptr<SecureStore> SecureStore::forApp() {
    const QString folder = secureStoreFolder();
    return std::make_shared<SecureStore>(folder, userProtector(folder));
}

// With no folder the path is empty, which load reports as unreadable and save refuses.
QString SecureStore::filePath() const {
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + QLatin1String(kFileName);
}

// Missing and Unreadable leave the disk as it is; Damaged means deletion of the file has been
// attempted. The map is filled only on Ok and is empty otherwise.
SecureStore::Load SecureStore::load(QMap<QString, QString>& map) {
    map.clear();
    const QString path = filePath();
    if (path.isEmpty()) {
        return Load::Unreadable;
    }
    QFile file(path);
    if (!file.exists()) {
        return Load::Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Load::Unreadable;
    }
    if (file.size() > kLargestFile) {
        // Closed first, because Windows does not normally delete a file that is still open.
        file.close();
        QFile::remove(path);
        return Load::Damaged;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error. Without this check a partial read would
    // look damaged and the file would be deleted.
    if (file.error() != QFileDevice::NoError) {
        return Load::Unreadable;
    }
    file.close();

    std::optional<QByteArray> plain;
    // The size test comes first so that the version byte at index 4 exists. The protector's data
    // starts at index 5.
    if (bytes.size() > kMagic.size() && bytes.startsWith(kMagic) && bytes.at(kMagic.size()) == kVersion) {
        plain = m_protector->unprotect(bytes.mid(kMagic.size() + 1));
    }
    QJsonParseError error{};
    const QJsonDocument document = plain ? QJsonDocument::fromJson(*plain, &error) : QJsonDocument();
    if (!plain || error.error != QJsonParseError::NoError || !document.isObject()) {
        // Nothing can ever open it again; left in place it would fail every start.
        QFile::remove(path);
        return Load::Damaged;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Values that are not strings are skipped, so the next save drops them from the file.
        if (it.value().isString()) {
            map.insert(it.key(), it.value().toString());
        }
    }
    return Load::Ok;
}

// Replaces the whole file with `map`: entries missing from it are gone afterwards. Nothing is
// written when the folder cannot be made or the protector fails.
bool SecureStore::save(const QMap<QString, QString>& map) {
    if (m_folder.isEmpty() || !makePrivateFolder(m_folder)) {
        return false;
    }
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    const std::optional<QByteArray> sealed =
        m_protector->protect(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!sealed) {
        return false;
    }
    return writePrivateFile(filePath(), kMagic + QByteArray(1, kVersion) + *sealed);
}

// Only a damaged file gives `ok` false. An unreadable one looks the same as a missing key: `ok`
// true and no value.
SecureStore::Read SecureStore::read(const QString& key) {
    QMap<QString, QString> map;
    if (load(map) == Load::Damaged) {
        return Read{false, std::nullopt};
    }
    const auto it = map.constFind(key);
    return Read{true, it == map.constEnd() ? std::nullopt : std::optional<QString>(*it)};
}

bool SecureStore::write(const QString& key, const QString& value) {
    QMap<QString, QString> map;
    // A damaged or unreadable file gives an empty map: the new file replaces it whole.
    load(map);
    map.insert(key, value);
    return save(map);
}

bool SecureStore::remove(const QString& key) {
    QMap<QString, QString> map;
    switch (load(map)) {
    case Load::Missing:
    case Load::Damaged:
        return true; // nothing of it is left
    case Load::Unreadable:
        // The entry may still be in the file, so its removal cannot be reported as done.
        return false;
    case Load::Ok:
        break;
    }
    if (!map.contains(key)) {
        return true;
    }
    map.remove(key);
    // Removing the last entry deletes the file rather than storing an empty object.
    if (map.isEmpty()) {
        return QFile::remove(filePath());
    }
    return save(map);
}

} // namespace talvix
