#include "core/format/engine_time.h"

#include <QRegularExpression>

namespace talvix {

std::optional<QDateTime> parseEngineTime(const QString& text) {
    // Date, then optionally a time (seconds and fraction optional), then an optional zone.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"
                       "(?:[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
                       "(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Qt keeps milliseconds; further digits are cut, never rounded up into the next second.
    const QString fraction = m.captured(7);
    const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time = m.hasCaptured(4)
                           ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms)
                           : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime result;
    if (m.hasCaptured(8)) {
        result = QDateTime(date, time, Qt::UTC);
    } else if (m.hasCaptured(9)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        result = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    } else {
        result = QDateTime(date, time, Qt::LocalTime);
    }
    if (!result.isValid())
        return std::nullopt;
    return result.toLocalTime();
}

std::optional<QDateTime> timeAsWritten(const QString& text) {
    const std::optional<QDateTime> parsed = parseEngineTime(text);
    if (!parsed)
        return std::nullopt;
    // Qt keeps the written zone, so time() is the wall time the engine wrote.
    const QDateTime written = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    return written.isValid() ? written : parsed;
}

} // namespace talvix
