/*
 * Turns the engine's JSON objects into plain records. Each fromJson builds a fresh value by
 * passing one key after another to small readers that test the JSON type before converting, so a
 * value of the wrong type becomes none, zero or a default instead of an error. Deleted files take
 * a separate route with inline readers, because their list can be very long, and end up grouped by
 * chanceRank; earlier versions keep the order they came in. In both item lists an element without
 * a usable id is dropped, while any other bad field only loses its own value.
 */
#include "features/recovery/recovery_answers.h"

#include "core/engine/json_read.h"

#include <QJsonArray>
#include <algorithm>

namespace talvix::recovery {

namespace {

// A text key; numbers and other scalars in their text form, so "drive": 5 still names something.
std::optional<QString> text(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    // Arrays and objects count as absent, so a structured value is never shown to the user as
    // text.
    if (v.isUndefined() || v.isNull() || v.isArray() || v.isObject())
        return std::nullopt;
    return textForm(v);
}

// The fallback stands in for a missing key, null, an array or an object alike. Callers that pass
// {} get an empty QString and need no optional.
QString text(const QJsonObject& o, const QString& key, const QString& fallback) {
    return text(o, key).value_or(fallback);
}

std::optional<double> number(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    // Text is not parsed: "progress": "0.5" gives none, not 0.5.
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

// Sizes and counts: whole numbers; a fraction is cut, anything else is 0.
qint64 count(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Converting a double outside the range of qint64 is undefined in C++, so the range is tested
    // first. The limit lies just below 2^53 (about 9.007e15), up to which a double holds every
    // whole number exactly. Written as a negation, the test would turn away NaN too.
    if (!(d > -9e15 && d < 9e15))
        return 0;
    // Cuts toward zero: 12.9 gives 12 and -12.9 gives -12. Negative values are passed on.
    return qint64(d);
}

bool flag(const QJsonObject& o, const QString& key, bool fallback) {
    const QJsonValue v = o.value(key);
    // Only a JSON boolean counts; 1 or "true" gives the fallback.
    return v.isBool() ? v.toBool() : fallback;
}

// For keys where the engine sends a list but only its size is kept. Elements are counted whatever
// their type; a plain number under the key gives 0.
int length(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    return v.isArray() ? int(v.toArray().size()) : 0;
}

QList<QJsonObject> objects(const QJsonObject& o, const QString& key) {
    QList<QJsonObject> list;
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return list;
    for (const QJsonValue& element : v.toArray()) {
        // Elements of another type are skipped, so the result can be shorter than the array; the
        // order of the rest stays.
        if (element.isObject())
            list << element.toObject();
    }
    return list;
}

} // namespace

DriveRecord DriveRecord::fromJson(const QJsonObject& o) {
    DriveRecord d;
    d.drive = text(o, QStringLiteral("drive"), {});
    d.label = text(o, QStringLiteral("label"));
    d.fs = text(o, QStringLiteral("fs"));
    d.size = count(o, QStringLiteral("size"));
    d.system = flag(o, QStringLiteral("system"), false);
    d.kind = text(o, QStringLiteral("kind"));
    d.internal = flag(o, QStringLiteral("internal"), false);
    d.media = text(o, QStringLiteral("media"));
    // The one flag here that defaults to true: a record that doesn't mention can_search leaves the
    // drive searchable.
    d.canSearch = flag(o, QStringLiteral("can_search"), true);
    d.note = text(o, QStringLiteral("note"));
    return d;
}

QList<DriveRecord> drivesFromJson(const QList<QJsonObject>& list) {
    QList<DriveRecord> drives;
    drives.reserve(list.size());
    for (const QJsonObject& o : list)
        drives << DriveRecord::fromJson(o);
    return drives;
}

JobStatus JobStatus::fromJson(const QJsonObject& o) {
    JobStatus s;
    static const QStringList kStates{QStringLiteral("idle"), QStringLiteral("running"),
                                     QStringLiteral("done"), QStringLiteral("failed"),
                                     QStringLiteral("cancelled")};
    const QString state = text(o, QStringLiteral("state"), QStringLiteral("idle"));
    // Callers compare the state with fixed words, so an unknown one such as "paused" is stored as
    // "idle" and never reaches them.
    s.state = kStates.contains(state) ? state : QStringLiteral("idle");
    s.phase = text(o, QStringLiteral("phase"));
    s.progress = number(o, QStringLiteral("progress"));
    // 1.2 becomes 1.0 and -0.1 becomes 0.0. An absent progress stays none, which remains distinct
    // from a job at 0.
    if (s.progress)
        s.progress = std::clamp(*s.progress, 0.0, 1.0);
    s.message = text(o, QStringLiteral("message"));
    s.found = count(o, QStringLiteral("found"));
    s.drive = text(o, QStringLiteral("drive"));
    s.name = text(o, QStringLiteral("name"));
    s.folder = text(o, QStringLiteral("folder"));
    s.restored = count(o, QStringLiteral("restored"));
    s.bytes = count(o, QStringLiteral("bytes"));
    s.failed = length(o, QStringLiteral("failed"));
    s.damaged = length(o, QStringLiteral("damaged"));
    s.noSpace = flag(o, QStringLiteral("no_space"), false);
    // count() alone would give 0 for a missing key. The type test keeps "not told" (none) apart
    // from a real 0.
    if (o.value(QStringLiteral("snapshots")).isDouble())
        s.snapshots = count(o, QStringLiteral("snapshots"));
    s.outcome = text(o, QStringLiteral("outcome"));
    s.summary = text(o, QStringLiteral("summary"), {});
    const QJsonValue log = o.value(QStringLiteral("log"));
    if (log.isArray()) {
        // Every element becomes a line, whatever its type, so the log keeps as many lines as the
        // engine sent.
        for (const QJsonValue& line : log.toArray())
            s.log << textForm(line);
    }
    s.foundFolder = text(o, QStringLiteral("found_folder"));
    return s;
}

// The result is also an index into the four buckets of FoundItems::fromJson: a further rank needs
// a further bucket there.
int chanceRank(const QString& chance) {
    if (chance == QLatin1String("good"))
        return 0;
    if (chance == QLatin1String("partial"))
        return 1;
    if (chance == QLatin1String("poor"))
        return 2;
    return 3;
}

FoundItems FoundItems::fromJson(const QJsonObject& answer) {
    FoundItems found;
    // Lists can hold 100,000 files: each element is read once, straight from its values.
    const QJsonValue list = answer.value(QLatin1StringView("items"));
    // A missing key or a value of another type gives an empty array, so the answer then simply has
    // no items.
    const QJsonArray array = list.toArray();
    QList<FoundItem> read;
    read.reserve(array.size());
    // The same rule as text(), but for a value already looked up, and with strings returned
    // directly as the common case.
    const auto textOf = [](const QJsonValue& v) -> std::optional<QString> {
        if (v.isString())
            return v.toString();
        if (v.isUndefined() || v.isNull() || v.isArray() || v.isObject())
            return std::nullopt;
        return textForm(v);
    };
    // The same rule as count(); both limits must stay alike, or sizes would read differently in
    // the two item lists.
    const auto wholeOrZero = [](const QJsonValue& v) -> qint64 {
        const double d = v.toDouble();
        return v.isDouble() && d > -9e15 && d < 9e15 ? qint64(d) : 0;
    };
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        const std::optional<qint64> id = wholeNumber(o.value(QLatin1StringView("id")));
        if (!id)
            continue;
        FoundItem item;
        item.id = *id;
        item.name = textOf(o.value(QLatin1StringView("name"))).value_or(QString());
        item.folder = textOf(o.value(QLatin1StringView("folder")));
        item.size = wholeOrZero(o.value(QLatin1StringView("size")));
        const QJsonValue modified = o.value(QLatin1StringView("modified"));
        // Left as none when absent, so an unknown time isn't taken for 0, which would mean 1970.
        if (modified.isDouble())
            item.modified = modified.toDouble();
        item.chance = textOf(o.value(QLatin1StringView("chance"))).value_or(QString());
        item.kind = textOf(o.value(QLatin1StringView("kind"))).value_or(QString());
        item.source = textOf(o.value(QLatin1StringView("source"))).value_or(QString());
        read.append(std::move(item));
    }
    // Good chances first, the engine's order within one chance: four buckets in one pass.
    QList<FoundItem> buckets[4];
    // With ids 1 poor, 2 good, 3 partial and 4 good, the result is 2, 4, 3, 1. The rank can be
    // read in the same statement because std::move only casts; the item is emptied inside append.
    for (FoundItem& item : read)
        buckets[chanceRank(item.chance)].append(std::move(item));
    found.items.reserve(read.size());
    for (QList<FoundItem>& bucket : buckets) {
        for (FoundItem& item : bucket)
            found.items.append(std::move(item));
    }
    found.drive = text(answer, QStringLiteral("drive"));
    found.fs = text(answer, QStringLiteral("fs"));
    return found;
}

VersionItems VersionItems::fromJson(const QJsonObject& answer) {
    VersionItems versions;
    for (const QJsonObject& o : objects(answer, QStringLiteral("items"))) {
        const std::optional<qint64> id = wholeNumber(o.value(QStringLiteral("id")));
        if (!id)
            continue;
        VersionItem item;
        item.id = *id;
        item.name = text(o, QStringLiteral("name"), {});
        item.folder = text(o, QStringLiteral("folder"), {});
        item.status = text(o, QStringLiteral("status"), {});
        // Unlike FoundItem's modified, a missing time becomes 0 here; fractions of a second are
        // kept.
        item.snapshot = number(o, QStringLiteral("snapshot")).value_or(0);
        item.size = count(o, QStringLiteral("size"));
        versions.items << std::move(item);
    }
    versions.folder = text(answer, QStringLiteral("folder"));
    versions.snapshots = count(answer, QStringLiteral("snapshots"));
    return versions;
}

FileRepairAnswer FileRepairAnswer::fromJson(const QJsonObject& answer) {
    FileRepairAnswer a;
    a.output = text(answer, QStringLiteral("output"));
    // An empty path counts as no output, so a caller needs to test only the optional.
    if (a.output && a.output->isEmpty())
        a.output.reset();
    a.note = text(answer, QStringLiteral("note"), {});
    return a;
}

UsbCheck UsbCheck::fromJson(const QJsonObject& answer) {
    UsbCheck c;
    c.infected = flag(answer, QStringLiteral("infected"), false);
    c.hidden = length(answer, QStringLiteral("hidden"));
    c.shortcuts = length(answer, QStringLiteral("shortcuts"));
    c.payloads = length(answer, QStringLiteral("payloads"));
    const QJsonValue autorun = answer.value(QStringLiteral("autorun"));
    // Only the presence of a value matters: whatever isn't null counts, regardless of its type or
    // content.
    c.autorun = !autorun.isUndefined() && !autorun.isNull();
    c.checked = count(answer, QStringLiteral("checked"));
    return c;
}

UsbFix UsbFix::fromJson(const QJsonObject& answer) {
    UsbFix f;
    // These three arrive as numbers, while UsbCheck's hidden and shortcuts arrive as lists. Mixing
    // up count() and length() would give 0 without an error.
    f.unhidden = count(answer, QStringLiteral("unhidden"));
    f.shortcutsRemoved = count(answer, QStringLiteral("shortcuts_removed"));
    f.quarantined = count(answer, QStringLiteral("quarantined"));
    f.failed = length(answer, QStringLiteral("failed"));
    return f;
}

} // namespace talvix::recovery
