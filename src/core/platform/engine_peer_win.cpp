#include "core/platform/engine_peer.h"

#include "core/platform/data_dir.h"
#include "core/platform/win32/engine_control.h"

#include <QFile>
#include <string_view>

namespace talvix {

bool engineListenerTrusted(quint16 port) {
    QFile file(dataPath(QStringLiteral("agent.pid")));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // A pid file is a few digits; anything long is not one.
    const QByteArray text = file.read(64);
    if (file.error() != QFileDevice::NoError) {
        return false;
    }
    return win32::engineOwnsListener(port, std::string_view(text.constData(), std::size_t(text.size())));
}

} // namespace talvix
