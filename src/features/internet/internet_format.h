#pragma once

// What the internet security page's texts share with its cards, without a widget: the colour a
// header takes and the number format of its counts.

#include "core/theme/shield_colors.h"

#include <QString>

namespace talvix::internet {

using ColorRole = QColor ShieldColors::*;

// 1234567 gives "1,234,567"; 999 stays "999".
QString fmt(qint64 n);

} // namespace talvix::internet
