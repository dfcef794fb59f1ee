#pragma once

#include <QMap>
#include <QString>
#include <memory>
#include <optional>

namespace talvix {

class Protector;

// The app's per-user store of texts under text keys: one file holding a UTF-8 JSON object, kept
// protected for this user only (see Protector). The file: magic "TVXS", a version byte, then the
// protector's output.
//
// No file reads as empty. A file that cannot be read (permissions, I/O) also reads as empty and is
// kept. A file that cannot be decrypted or holds no JSON object is deleted and the read fails; a
// write after that starts from an empty map. Calls run one after the other on the caller's thread.
class SecureStore {
public:
    static constexpr const char* kFileName = "secure-store.bin";

    SecureStore(QString folder, std::unique_ptr<Protector> protector);
    ~SecureStore();

    // The app's store in secureStoreFolder(), with the user's protector.
    static std::shared_ptr<SecureStore> forApp();

    struct Read {
        bool ok = true;               // false: the file was damaged (and is gone now)
        std::optional<QString> value; // the text under the key, none when there is none
    };
    Read read(const QString& key);
    // False when the value could not be stored.
    bool write(const QString& key, const QString& value);
    // False when the file could not be changed.
    bool remove(const QString& key);

    QString folder() const { return m_folder; }
    QString filePath() const;

private:
    enum class Load { Ok, Missing, Unreadable, Damaged };
    Load load(QMap<QString, QString>& map);
    bool save(const QMap<QString, QString>& map);

    QString m_folder;
    std::unique_ptr<Protector> m_protector;
};

} // namespace talvix
