#pragma once

#include <QDateTime>
#include <QString>

namespace talvix {

// "512 KB", "3 MB", "1.5 GB" (1 KB = 1024 bytes, halves rounded away from zero).
QString formatBytes(qint64 bytes);

// total + more, stopping at the largest or smallest number: the engine's sizes are not bounded,
// and a sum of them must not wrap into a negative size.
qint64 addBytes(qint64 total, qint64 more);

// How long ago, in words: "just now", "5 min ago", "3 h ago", "yesterday", "4 days ago",
// or the date ("3 Feb 2025") from a week on. Measured against talvix::now().
QString ago(const QDateTime& time);

// A date as the app writes it: "3 Feb 2025".
QString dateText(const QDate& date);

// The clock time on a 12-hour dial: "7:05 AM", "12:00 PM".
QString clock(const QDateTime& time);

// "07:05" -> "7:05 AM"; out-of-range values roll over ("25:70" -> "2:10 AM"). A text that is
// not two whole numbers joined by ":" comes back unchanged.
QString clockOf(const QString& text);

} // namespace talvix
