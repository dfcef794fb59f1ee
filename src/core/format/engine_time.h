#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace talvix {

// The one reader of engine times: ISO 8601 date and time, with or without a fraction of a second
// (any number of digits) and with or without a zone ("Z", "+02:00", "+0200", "+02"). A time
// without a zone is local time. The result is in local time; a text that does not parse is none.
std::optional<QDateTime> parseEngineTime(const QString& text);

// An engine time parsed as written, without moving it to local time; none when it does not parse.
std::optional<QDateTime> timeAsWritten(const QString& text);

} // namespace talvix
