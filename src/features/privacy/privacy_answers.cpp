/*
 * Turns the engine's JSON answers into plain structs that the privacy cards can show. Small
 * helpers do the lenient part: they turn odd values into text or leave them out, so one bad field
 * does not cost the whole answer. The leak report is stricter, because without its required fields
 * there is nothing to attribute the breaches to. Its errors are caught per element when a whole
 * list is read, and reach the caller when a single report is read.
 */
#include "features/privacy/privacy_answers.h"

#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"

#include <QJsonArray>

namespace talvix::privacy {

namespace {

// Text a view only shows: a text as is, absent or null as empty, anything else in its JSON form.
QString shownText(const QJsonObject& obj, const char* key) {
    const QJsonValue value = obj.value(QLatin1String(key));
    return value.isUndefined() || value.isNull() ? QString() : textForm(value);
}

// A list of shown texts; a key that is not a list reads as empty.
QStringList shownTexts(const QJsonObject& obj, const char* key) {
    QStringList out;
    // toArray() gives an empty array for a missing key or another type, so the loop simply does
    // not run. Nulls are dropped: ["a", null, "b"] yields two texts, so positions may differ from
    // the JSON.
    for (const QJsonValue& element : obj.value(QLatin1String(key)).toArray()) {
        if (!element.isNull() && !element.isUndefined())
            out.append(textForm(element));
    }
    return out;
}

// The objects of a list; elements that are not objects are skipped.
QList<QJsonObject> objectsIn(const QJsonObject& obj, const char* key) {
    QList<QJsonObject> out;
    for (const QJsonValue& element : obj.value(QLatin1String(key)).toArray()) {
        if (element.isObject())
            out.append(element.toObject());
    }
    return out;
}

ScamVerdict verdictOf(const QJsonValue& value) {
    // toString() is empty for anything but a JSON string, so a missing, null or numeric verdict
    // falls through to unknown. The match is case-sensitive: "Scam" is unknown too.
    const QString text = value.toString();
    if (text == QLatin1String("scam"))
        return ScamVerdict::scam;
    if (text == QLatin1String("suspicious"))
        return ScamVerdict::suspicious;
    if (text == QLatin1String("safe"))
        return ScamVerdict::safe;
    return ScamVerdict::unknown;
}

} // namespace

// The comparison includes the JSON type, so 0 and the text "false" also read as on.
bool switchOn(const QJsonObject& settings, const QString& key) {
    // Only an explicit false turns a guard off.
    return settings.value(key) != QJsonValue(false);
}

ScamAnswer ScamAnswer::fromJson(const QJsonObject& answer) {
    ScamAnswer out;
    out.verdict = verdictOf(answer.value(QLatin1String("verdict")));
    out.reasons = shownTexts(answer, "reasons");
    out.advice = shownTexts(answer, "advice");
    for (const QJsonObject& link : objectsIn(answer, "links"))
        out.links.append({shownText(link, "domain"), shownText(link, "verdict")});
    out.phones = shownTexts(answer, "phones");
    out.upiIds = shownTexts(answer, "upi_ids");
    return out;
}

LeakReport LeakReport::fromJson(const QJsonValue& element) {
    if (!element.isObject())
        throw ModelError("a leak report is not an object");
    const QJsonObject obj = element.toObject();
    LeakReport report;
    report.email = reqText(obj, QStringLiteral("email"));
    for (const QJsonValue& value : reqArray(obj, QStringLiteral("breaches"))) {
        // Skipped before the append, so [5, {}] gives one breach with empty fields, not two.
        if (!value.isObject())
            continue;
        const QJsonObject breach = value.toObject();
        report.breaches.append({shownText(breach, "name"), shownText(breach, "year"),
                                shownText(breach, "domain"), shownTexts(breach, "data")});
    }
    // An absent or unreadable count becomes 0 and can't be told from a real zero afterwards.
    report.passwordsLeaked = wholeNumber(obj.value(QLatin1String("passwords_leaked"))).value_or(0);
    report.checkedAt = optTime(obj, QStringLiteral("checked_at"));
    return report;
}

QList<LeakReport> leakReportsFrom(const QList<QJsonObject>& answer) {
    QList<LeakReport> out;
    for (const QJsonObject& element : answer) {
        // The try sits inside the loop so that a ModelError costs one report; other exceptions
        // still end the read.
        try {
            out.append(LeakReport::fromJson(element));
        } catch (const ModelError&) {
            // Left out: the other addresses still show.
        }
    }
    return out;
}

ShredAnswer ShredAnswer::fromJson(const QJsonObject& answer) {
    ShredAnswer out;
    // Not read through shownText, which would replace the default "0" with an empty text.
    const QJsonValue shredded = answer.value(QLatin1String("shredded"));
    if (!shredded.isUndefined() && !shredded.isNull())
        out.shredded = textForm(shredded);
    out.failed = shownTexts(answer, "failed");
    out.refused = shownTexts(answer, "refused");
    return out;
}

TrustDocument TrustDocument::fromJson(const QJsonObject& answer) {
    TrustDocument out;
    out.folder = shownText(answer, "folder");
    out.neverSent = shownTexts(answer, "never_sent");
    for (const QJsonObject& c : objectsIn(answer, "connections")) {
        // Filled by position: the order must match the fields of TrustConnection, and as all five
        // are strings the compiler would not notice a swap.
        out.connections.append({shownText(c, "who"), shownText(c, "why"), shownText(c, "address"),
                                shownText(c, "sends"), shownText(c, "when")});
    }
    for (const QJsonObject& item : objectsIn(answer, "stored")) {
        out.stored.append(
            {shownText(item, "what"), wholeNumber(item.value(QLatin1String("bytes"))).value_or(0)});
    }
    return out;
}

} // namespace talvix::privacy
