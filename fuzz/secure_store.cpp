// The account store's file as it may be found on disk, read back: the first byte picks how the
// rest becomes the file (as it is, or sealed the store's way so its JSON is reached), then the
// session entry read from it as a restart reads it.
#include "core/secure_store.h"
#include "core/platform/protector.h"
#include "features/account/account_answers.h"
#include "features/account/account_service.h"
#include "fuzz_input.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <memory>

using namespace talvix;

namespace {

// Seals nothing: the file's own framing and JSON are what is under test here.
class OpenProtector : public Protector {
public:
    std::optional<QByteArray> protect(const QByteArray& plain) override { return plain; }
    std::optional<QByteArray> unprotect(const QByteArray& sealed) override { return sealed; }
};

QString folder() {
    static QTemporaryDir dir;
    return dir.path();
}

void writeFile(const QByteArray& bytes) {
    QFile file(folder() + QLatin1Char('/') + QLatin1String(SecureStore::kFileName));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t choice = input.byte();
    QByteArray bytes = input.rest();
    // The real protector on a file it did not write: it must refuse it, not fail otherwise.
    const bool real = choice & 1;
    if (choice & 2)
        bytes = QByteArrayLiteral("TVXS\x01") + bytes;
    writeFile(bytes);
    SecureStore store(folder(), real ? userProtector(folder()) : std::make_unique<OpenProtector>());
    const QString key = QLatin1String(SecureSessionVault::kKey);
    const SecureStore::Read read = store.read(key);
    const bool gone = !QFile::exists(store.filePath());
    FUZZ_CHECK(read.ok != gone);
    if (read.value) {
        // The session a restart takes from the entry: only a plain token goes into a header.
        if (const std::optional<StoredSession> session = storedSessionFrom(*read.value)) {
            FUZZ_CHECK(isSessionToken(session->token));
            const std::optional<StoredSession> again =
                storedSessionFrom(storedSessionText(session->token, session->email, session->name));
            FUZZ_CHECK(again && again->token == session->token && again->email == session->email &&
                       again->name == session->name);
        }
    }
    // A write after any read keeps the value, whatever the file was.
    if (choice & 4) {
        const QString value = QString::fromUtf8(bytes.left(64));
        FUZZ_CHECK(store.write(key, value));
        const SecureStore::Read back = store.read(key);
        FUZZ_CHECK(back.ok && back.value == value);
    }
    QFile::remove(store.filePath());
    return 0;
}
