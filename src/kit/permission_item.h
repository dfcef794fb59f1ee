#pragma once

// How the permissions panel reads an element of the engine's permission list, apart from its
// widgets: a value in its text form, and the settings link that "Open Settings" opens.

#include <QJsonObject>
#include <QString>
#include <optional>

namespace talvix {

// A text as is, a boolean as "true" or "false", a number in its shortest form; anything else
// is empty.
QString permissionText(const QJsonObject& item, const QString& key);

// The item's "settings_url" when openUrl would open it; none otherwise.
std::optional<QString> settingsLink(const QJsonObject& item);

} // namespace talvix
