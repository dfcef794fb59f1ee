/*
 * Groups a count's digits with commas, taking the magnitude as unsigned so that even the lowest
 * qint64 can be negated.
 */
#include "features/internet/internet_format.h"

namespace talvix::internet {

QString fmt(qint64 n) {
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -(n + 1) + 1ULL : quint64(n));
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

} // namespace talvix::internet
