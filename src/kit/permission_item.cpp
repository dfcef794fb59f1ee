/*
 * Turns single values of a permission object into text and offers its settings link only when the
 * platform link check accepts it.
 */
#include "kit/permission_item.h"

#include "core/platform/shell_links.h"

#include <QJsonValue>

namespace talvix {

QString permissionText(const QJsonObject& item, const QString& key) {
    const QJsonValue v = item.value(key);
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble());
    // A missing key, null, array or object ends here, so callers need no check of their own.
    return {};
}

std::optional<QString> settingsLink(const QJsonObject& item) {
    const QString link = permissionText(item, QStringLiteral("settings_url"));
    if (!urlAccepted(link))
        return std::nullopt;
    return link;
}

} // namespace talvix
