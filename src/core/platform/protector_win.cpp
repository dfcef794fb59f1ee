/*
 * Adapts the DPAPI helpers to the Protector interface, passing the byte arrays in as views and
 * copying the returned strings into new arrays. It keeps no state, and a helper's refusal is
 * passed on as none.
 */
#include "core/platform/protector.h"

#include "core/platform/win32/dpapi.h"

#include <string_view>

namespace talvix {

namespace {

class DpapiProtector final : public Protector {
public:
    std::optional<QByteArray> protect(const QByteArray& plain) override {
        const auto blob =
            win32::protectForUser(std::string_view(plain.constData(), std::size_t(plain.size())));
        if (!blob) {
            return std::nullopt;
        }
        return QByteArray(blob->data(), qsizetype(blob->size()));
    }

    std::optional<QByteArray> unprotect(const QByteArray& sealed) override {
        const auto plain =
            win32::unprotectForUser(std::string_view(sealed.constData(), std::size_t(sealed.size())));
        if (!plain) {
            return std::nullopt;
        }
        return QByteArray(plain->data(), qsizetype(plain->size()));
    }
};

} // namespace

// The folder is ignored, as Windows manages the keys and no key file is kept here.
std::unique_ptr<Protector> userProtector(const QString&) {
    return std::make_unique<DpapiProtector>();
}

} // namespace talvix
