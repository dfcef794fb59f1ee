#include "core/platform/engine_peer.h"

#include "core/platform/data_dir.h"
#include "core/platform/win32/engine_control.h"

#include <QFile>
#include <optional>
#include <string_view>

namespace talvix {

namespace {

// The text of "agent.pid", or none when it cannot be read.
std::optional<QByteArray> pidFileText() {
    QFile file(dataPath(QStringLiteral("agent.pid")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A pid file is a few digits; anything long is not one.
    const QByteArray text = file.read(64);
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return text;
}

std::string_view view(const QByteArray& text) {
    return std::string_view(text.constData(), std::size_t(text.size()));
}

} // namespace

bool engineListenerTrusted(quint16 port) {
    const auto text = pidFileText();
    return text && win32::engineOwnsListener(port, view(*text));
}

bool enginePeerTrusted(quint16 port, quint16 localPort) {
    const auto text = pidFileText();
    return text && win32::engineOwnsConnection(port, localPort, view(*text));
}

} // namespace talvix
