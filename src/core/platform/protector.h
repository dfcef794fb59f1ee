#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace talvix {

// Per-user protection of the account store's bytes: only this user on this computer can undo it.
class Protector {
public:
    virtual ~Protector() = default;
    // The protected form of `plain`; none when it cannot be made.
    virtual std::optional<QByteArray> protect(const QByteArray& plain) = 0;
    // What `sealed` protects; none when it is damaged, foreign or its key is gone.
    virtual std::optional<QByteArray> unprotect(const QByteArray& sealed) = 0;
};

// The operating system's per-user protection. On Windows: DPAPI. On Linux: libsodium's secretbox
// with a random 32-byte key in the owner-only file "secure-store.key" inside `folder`.
std::unique_ptr<Protector> userProtector(const QString& folder);

} // namespace talvix
