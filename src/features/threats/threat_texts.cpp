/*
 * Turns the engine's JSON objects, file paths and action names into the English text shown for
 * threats. The functions are static and keep no state, so they can be called in any order. JSON is
 * read through lookups that give an empty or absent value for a missing key or a wrong type, and
 * the wording falls back from there instead of failing.
 */
#include "features/threats/threat_texts.h"

#include "core/format/engine_time.h"
#include "core/format/format.h"

#include <QJsonValue>

namespace talvix {

QString ThreatTexts::fileName(const QString& path) {
    // Both separators count and the later one wins: in "C:\a/b.txt" they sit at 2 and 4, so the
    // name starts at 5. lastIndexOf gives -1 for a missing one, so a path with neither comes back
    // whole.
    const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return at < 0 ? path : path.mid(at + 1);
}

QString ThreatTexts::folderOf(const QString& path) {
    const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (at < 0)
        return {};
    if (at == 0)
        return path.left(1);
    // "C:\file.exe" keeps its root.
    if (at == 2 && path.at(1) == u':')
        return path.left(3);
    // "C:\Users\a.exe" has its last separator at 8, which leaves "C:\Users" without a trailing
    // one.
    return path.left(at);
}

QString ThreatTexts::when(const QString& value) {
    const std::optional<QDateTime> time = parseEngineTime(value);
    if (!time)
        return {};
    const QDate day = time->date();
    // The day comes before the month and neither is padded: 3 May starts with "3/5".
    return QStringLiteral("%1/%2 %3").arg(day.day()).arg(day.month()).arg(clock(*time));
}

std::optional<QString> ThreatTexts::text(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    // A number, a null or a missing key gives nullopt. An empty string still counts as a value, so
    // a caller's value_or default does not replace it.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool ThreatTexts::dangerous(const QJsonObject& threat) {
    return threat.value(QStringLiteral("verdict")).toString() == QLatin1String("malicious");
}

std::optional<QString> ThreatTexts::name(const QJsonObject& threat) {
    return text(threat, QStringLiteral("name"));
}

QString ThreatTexts::sentence(const QJsonObject& threat) {
    // toObject gives an empty object for a missing level, so a threat without a result or an
    // explanation simply reaches the fallback below.
    const QJsonObject result = threat.value(QStringLiteral("result")).toObject();
    const QJsonObject explanation = result.value(QStringLiteral("explanation")).toObject();
    if (const auto said = text(explanation, QStringLiteral("sentence")))
        return *said;
    return (dangerous(threat) ? QStringLiteral("Dangerous") : QStringLiteral("Suspicious")) +
           QStringLiteral(": ") + name(threat).value_or(QStringLiteral("unknown threat"));
}

QString ThreatTexts::found(const QJsonObject& threat) {
    const QString source = threat.value(QStringLiteral("source")).toString();
    const QString by = source == QLatin1String("realtime")
                           ? QStringLiteral("real-time protection")
                           : QStringLiteral("a ") + source + QStringLiteral(" scan");
    return when(threat.value(QStringLiteral("found_at")).toString()) + QStringLiteral(" by ") + by;
}

QString ThreatTexts::decisionMessage(const QString& action, int count) {
    if (action == QLatin1String("quarantine"))
        return QStringLiteral("%1 %2 locked away in Quarantine. You can restore from there.")
            .arg(count)
            .arg(count == 1 ? QStringLiteral("threat is") : QStringLiteral("threats are"));
    if (action == QLatin1String("delete"))
        return QStringLiteral("%1 deleted.").arg(count);
    if (action == QLatin1String("allow"))
        return QStringLiteral("Talvix won't warn about %1 again.")
            .arg(count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    // Any other action ends up here; among those the page sends, that is "ignore".
    return QStringLiteral("%1 ignored for now.").arg(count);
}

std::optional<QString> ThreatTexts::decisionTitle(const QString& action) {
    if (action == QLatin1String("quarantine"))
        return QStringLiteral("Fixed");
    return std::nullopt;
}

QString ThreatTexts::checkAgainMessage(qint64 resolved, qint64 stillThreats) {
    // Nothing was resolved, so the message is only about what remains: 0 resolved and 3 left reads
    // "Checked again: all 3 are still threats."
    if (resolved < 1) {
        return QStringLiteral("Checked again: ") +
               (stillThreats == 1 ? QStringLiteral("it is still a threat")
                                  : QStringLiteral("all %1 are still threats").arg(stillThreats)) +
               QStringLiteral(".");
    }
    QString message = QStringLiteral("%1 no longer %2. ")
                          .arg(resolved)
                          .arg(resolved == 1 ? QStringLiteral("is a threat") : QStringLiteral("are threats"));
    if (stillThreats >= 1)
        message += QStringLiteral("%1 still need your decision.").arg(stillThreats);
    return message;
}

QString ThreatTexts::itemCount(qint64 count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("item")
                                                             : QStringLiteral("items"));
}

} // namespace talvix
