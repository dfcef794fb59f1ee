/*
 * Turns the engine's JSON for a junk scan, its progress and a clean into plain structs, so that
 * the card does not handle raw keys. Fields a category or part cannot do without go through the
 * req helpers; the rest take a fallback when absent. A list entry that is not an object stops the
 * whole scan answer with a ModelError, so no half-read list comes back. Numbers that may carry a
 * fraction pass through one helper that makes them whole and bounded.
 */
#include "features/cleanup/junk_answers.h"

#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"

#include <algorithm>
#include <cmath>

namespace talvix::cleanup {

namespace {

// Sizes and counts the engine may send with a fraction; they are whole bytes here.
qint64 wholeOr(const QJsonObject& obj, const QString& key, qint64 fallback) {
    const std::optional<double> n = optNumber(obj, key);
    if (!n || !std::isfinite(*n))
        return fallback;
    // The clamp comes before the cast because converting a double beyond qint64's range is
    // undefined; 9.0e18 lies just below the limit of about 9.22e18. Truncation goes toward zero,
    // so 12.9 becomes 12.
    return qint64(std::trunc(std::clamp(*n, -9.0e18, 9.0e18)));
}

JunkPart partFrom(const QJsonObject& obj) {
    JunkPart part;
    part.id = reqText(obj, QStringLiteral("id"));
    part.name = reqText(obj, QStringLiteral("name"));
    part.bytes = std::max<qint64>(0, reqInt(obj, QStringLiteral("bytes")));
    part.section = optText(obj, QStringLiteral("section"), QString());
    part.path = optText(obj, QStringLiteral("path"), QString());
    part.blockedBy = optText(obj, QStringLiteral("blocked_by"), QString());
    part.note = optText(obj, QStringLiteral("note"), QString());
    return part;
}

} // namespace

QList<JunkCategory> junkCategoriesFrom(const QJsonArray& answer) {
    QList<JunkCategory> categories;
    categories.reserve(answer.size());
    for (const QJsonValue& value : answer) {
        if (!value.isObject())
            throw ModelError("a junk category that is not an object");
        const QJsonObject obj = value.toObject();
        JunkCategory c;
        c.key = reqText(obj, QStringLiteral("key"));
        c.name = reqText(obj, QStringLiteral("name"));
        c.bytes = reqInt(obj, QStringLiteral("bytes"));
        c.description = optText(obj, QStringLiteral("description"), QString());
        c.deep = optText(obj, QStringLiteral("mode"), QString()) == QLatin1String("deep");
        // Without this key the category counts as ticked by default, while a missing to_bin or
        // mode leaves its flag false.
        c.defaultOn = optBool(obj, QStringLiteral("default_on"), true);
        c.toBin = optBool(obj, QStringLiteral("to_bin"), false);
        const QList<QJsonObject> parts = optObjects(obj, QStringLiteral("parts"));
        c.parts.reserve(parts.size());
        for (const QJsonObject& part : parts)
            c.parts.append(partFrom(part));
        c.moreParts = std::max<qint64>(0, optInt(obj, QStringLiteral("more_parts"), 0));
        categories.append(std::move(c));
    }
    return categories;
}

JunkProgress junkProgressFrom(const QJsonObject& answer) {
    JunkProgress p;
    p.scanning = optBool(answer, QStringLiteral("scanning"), false);
    // Bounded while still 64 bits wide, so the narrowing to int cannot overflow: 250000 becomes
    // 100000 and -3 becomes 0.
    p.steps = int(std::clamp<qint64>(wholeOr(answer, QStringLiteral("steps"), 0), 0, 100000));
    p.step = int(std::clamp<qint64>(wholeOr(answer, QStringLiteral("step"), 0), 0, 100000));
    p.category = optText(answer, QStringLiteral("category"), QString());
    p.key = optText(answer, QStringLiteral("key"), QString());
    p.path = optText(answer, QStringLiteral("path"), QString());
    p.found = std::max<qint64>(0, wholeOr(answer, QStringLiteral("found"), 0));
    return p;
}

CleanOutcome cleanOutcomeFrom(const QJsonObject& answer) {
    CleanOutcome o;
    // Left empty when the engine gives no figure, which keeps "not told" apart from a reported
    // zero.
    if (optNumber(answer, QStringLiteral("freed_bytes")))
        o.freedBytes = std::max<qint64>(0, wholeOr(answer, QStringLiteral("freed_bytes"), 0));
    o.skipped = std::max<qint64>(0, wholeOr(answer, QStringLiteral("skipped"), 0));
    o.blockedBy = optTexts(answer, QStringLiteral("blocked_by"));
    return o;
}

} // namespace talvix::cleanup
