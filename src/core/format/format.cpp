/*
 * Turns byte counts, moments and clock texts into the short English wording shown to the user. No
 * function here keeps state, and only ago needs the current time, which it takes from now() so
 * that a replaced clock also moves its answers. ago passes moments a week old or older to
 * dateText, while clockOf reads and wraps its text before clock puts it on the 12-hour dial.
 */
#include "core/format/format.h"

#include "core/now.h"

#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>

namespace talvix {
namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr qint64 kGiB = 1024 * kMiB;

// Optional sign and ASCII digits only; nullopt when it is anything else or would overflow.
std::optional<qint64> parseWhole(const QString& text) {
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    // Empty text and a lone sign both end up here, since no digit is left to read.
    if (at == text.size()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        // Tested before multiplying, because signed overflow is undefined. The digits build a
        // positive number first, so the negation at the end always fits, and the smallest qint64
        // written out is refused.
        if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10) {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// The % operator keeps the sign of its left side: -1 % 24 is -1, which becomes 23 here. The
// modulus must be positive.
qint64 floorMod(qint64 value, qint64 modulus) {
    const qint64 rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

} // namespace

QString formatBytes(qint64 bytes) {
    if (bytes < kMiB) {
        return QString::number(std::llround(double(bytes) / kKiB)) + QStringLiteral(" KB");
    }
    if (bytes < kGiB) {
        return QString::number(std::llround(double(bytes) / kMiB)) + QStringLiteral(" MB");
    }
    // Round in tenths as an integer so the decimal is never subject to binary-to-text rounding.
    const qint64 tenths = std::llround(double(bytes) / kGiB * 10.0);
    // 1,610,612,736 bytes is 15 tenths, which splits into 1 and 5 and reads "1.5 GB".
    return QStringLiteral("%1.%2 GB").arg(tenths / 10).arg(tenths % 10);
}

qint64 addBytes(qint64 total, qint64 more) {
    qint64 sum = 0;
    // A sum can only overflow when both numbers have the same sign, so the sign of more tells
    // which end was passed.
    if (__builtin_add_overflow(total, more, &sum))
        return more > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

QString ago(const QDateTime& time) {
    const qint64 ms = time.msecsTo(now());
    // Truncating division: whole units elapsed. Future times land in "just now".
    if (ms < 60'000) {
        return QStringLiteral("just now");
    }
    if (const qint64 minutes = ms / 60'000; minutes < 60) {
        return QStringLiteral("%1 min ago").arg(minutes);
    }
    if (const qint64 hours = ms / 3'600'000; hours < 24) {
        return QStringLiteral("%1 h ago").arg(hours);
    }
    // Days are spans of 24 hours, not calendar days: 47 hours ago still gives 1 and reads
    // "yesterday".
    const qint64 days = ms / 86'400'000;
    if (days == 1) {
        return QStringLiteral("yesterday");
    }
    if (days < 7) {
        return QStringLiteral("%1 days ago").arg(days);
    }
    return dateText(time.date());
}

QString dateText(const QDate& date) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An invalid date has month 0, which would index before the start of kMonths.
    if (!date.isValid())
        return {};
    return QStringLiteral("%1 %2 %3")
        .arg(date.day())
        .arg(QLatin1String(kMonths[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString clock(const QDateTime& time) {
    const QTime t = time.time();
    // Hours 0 and 12 both leave 0 and are shown as 12, while 13 becomes 1.
    const int hour = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString clockOf(const QString& text) {
    const QStringList parts = text.split(u':');
    if (parts.size() != 2) {
        return text;
    }
    const auto hours = parseWhole(parts[0]);
    const auto minutes = parseWhole(parts[1]);
    if (!hours || !minutes) {
        return text;
    }
    // Roll over as a calendar would; only the time of day is shown, so work modulo one day
    // (and never multiply the raw values, which may be huge).
    const qint64 minuteOfDay = floorMod(floorMod(*hours, 24) * 60 + floorMod(*minutes, 1440), 1440);
    // For "25:70" the hours wrap to 1, and 60 + 70 gives minute 130, so 2:10. The date is only a
    // carrier, as clock reads nothing but the time.
    const QDateTime at(QDate(2000, 1, 1), QTime(int(minuteOfDay / 60), int(minuteOfDay % 60)));
    return clock(at);
}

} // namespace talvix
