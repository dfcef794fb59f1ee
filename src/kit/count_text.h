#pragma once

// Whole numbers as cards show them.

#include <QString>

namespace talvix {

// "," before every group of three digits: 1234567 -> "1,234,567", -1234 -> "-1,234".
QString groupDigits(qint64 value);

} // namespace talvix
