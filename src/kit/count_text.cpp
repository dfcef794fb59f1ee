/*
 * Writes the digits without their sign, inserts commas from the right, then restores the minus.
 */
#include "kit/count_text.h"

namespace talvix {

QString groupDigits(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

} // namespace talvix
