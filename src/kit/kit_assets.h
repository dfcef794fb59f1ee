#pragma once

#include <QString>

namespace talvix {

// Registers the bundled resources and fonts (Sora, the two icon fonts). Safe to call often.
void ensureKitAssets();

// Font families registered by ensureKitAssets.
inline const QString kSoraFamily = QStringLiteral("Sora");
inline const QString kIconsFilledFamily = QStringLiteral("Material Icons");
inline const QString kIconsOutlinedFamily = QStringLiteral("Material Icons Outlined");

} // namespace talvix
