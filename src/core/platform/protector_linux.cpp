/*
 * Seals bytes with libsodium's secretbox under a key kept in a file, and opens them again. The
 * sealed form is the nonce, then the authentication tag, then the ciphertext, so it carries
 * everything but the key. Each call reads the key file afresh into a Key that is wiped on leaving,
 * and the object itself holds only paths. Sealing may create or replace the key file, after which
 * data sealed under an earlier key no longer opens; opening never touches it.
 */
#include "core/platform/protector.h"

#include "core/platform/private_file.h"

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvix {

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32);

// The key's bytes, wiped when they go.
struct Key {
    unsigned char bytes[kKeySize];
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Unlike a plain memset before the end of a lifetime, sodium_memzero is not optimised away.
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// A read may return fewer bytes than asked, so it repeats until size is reached; a file that ends
// early counts as failure.
bool readAll(int fd, unsigned char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += std::size_t(got);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* from, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, from + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += std::size_t(put);
    }
    return true;
}

// Missing means only that nothing exists at the path, so a key may be created there. Every other
// failure is Unusable, which protect handles with more care and unprotect treats like Missing.
enum class KeyState { Read, Missing, Unusable };

// A symbolic link is never followed: whoever planted it would choose our key.
KeyState readKey(const QByteArray& path, Key& key) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? KeyState::Missing : KeyState::Unusable;
    }
    struct stat info {};
    KeyState state = KeyState::Unusable;
    // Checked on the open descriptor, so the answers concern the very file that is read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_size == off_t(kKeySize) && readAll(fd, key.bytes, kKeySize)) {
        state = KeyState::Read;
    }
    ::close(fd);
    return state;
}

bool createKey(const QString& folder, const QByteArray& path, Key& key) {
    if (!makePrivateFolder(folder)) {
        return false;
    }
    // O_EXCL makes this fail when the name is already taken, so an existing key is never
    // overwritten; of two processes creating it at once, one gets false.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    randombytes_buf(key.bytes, kKeySize);
    const bool ok = writeAll(fd, key.bytes, kKeySize) && ::fsync(fd) == 0;
    ::close(fd);
    // A partly written key must not stay, since readKey would find its size wrong and report it
    // Unusable.
    if (!ok) {
        ::unlink(path.constData());
    }
    return ok;
}

class SecretboxProtector final : public Protector {
public:
    explicit SecretboxProtector(const QString& folder)
        : m_folder(folder), m_keyPath((folder + QStringLiteral("/secure-store.key")).toLocal8Bit()) {}

    std::optional<QByteArray> protect(const QByteArray& plain) override {
        // Returns 1 when already initialised, so repeated calls are fine and only a negative
        // result is a failure.
        if (sodium_init() < 0) {
            return std::nullopt;
        }
        Key key;
        switch (readKey(m_keyPath, key)) {
        case KeyState::Read:
            break;
        case KeyState::Missing:
            if (!createKey(m_folder, m_keyPath, key)) {
                return std::nullopt;
            }
            break;
        case KeyState::Unusable: {
            // A key of the wrong size opens nothing; a plain file of ours is replaced, anything else
            // (a link, a folder, another owner's file) is left alone and nothing is written.
            struct stat info {};
            if (::lstat(m_keyPath.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
                info.st_uid != ::geteuid() || ::unlink(m_keyPath.constData()) != 0 ||
                !createKey(m_folder, m_keyPath, key)) {
                return std::nullopt;
            }
            break;
        }
        }
        // With a 24-byte nonce and a 16-byte tag, 10 plain bytes give 50 sealed ones. The calls
        // below fill them all.
        QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                          Qt::Uninitialized);
        auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
        // A new nonce for each message: using one twice under the same key would break the secrecy
        // of both.
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.constData()),
                              static_cast<unsigned long long>(plain.size()), nonce, key.bytes);
        return sealed;
    }

    std::optional<QByteArray> unprotect(const QByteArray& sealed) override {
        // The size check also keeps the subtractions below from wrapping. Exactly 40 bytes is
        // valid and opens to empty data.
        if (sodium_init() < 0 ||
            std::size_t(sealed.size()) < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
            return std::nullopt;
        }
        Key key;
        if (readKey(m_keyPath, key) != KeyState::Read) {
            return std::nullopt;
        }
        const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
        const std::size_t cipherSize = std::size_t(sealed.size()) - crypto_secretbox_NONCEBYTES;
        QByteArray plain(qsizetype(cipherSize - crypto_secretbox_MACBYTES), Qt::Uninitialized);
        // The tag is verified first, so a wrong key or a single changed byte ends in none, not in
        // garbled output.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                       nonce + crypto_secretbox_NONCEBYTES, cipherSize, nonce,
                                       key.bytes) != 0) {
            return std::nullopt;
        }
        return plain;
    }

private:
    QString m_folder;
    QByteArray m_keyPath;
};

} // namespace

std::unique_ptr<Protector> userProtector(const QString& folder) {
    return std::make_unique<SecretboxProtector>(folder);
}

} // namespace talvix
