/*
 * Turns the engine's JSON answers into the structs the performance cards work with. Keys a struct
 * cannot do without go through the req helpers, while the local helpers read the rest and fall
 * back to false, empty or none. List elements mostly pass through elementObject(), which throws
 * ModelError for a non-object, so one bad element fails the whole answer; the health issues and
 * start-up times skip such elements instead. Nothing is kept between calls.
 */
#include "features/performance/performance_answers.h"

#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"

namespace talvix::performance {

namespace {

// Only a JSON true counts: 1, "true", null and an absent key all give false, since values of
// different types never compare equal.
bool isTrue(const QJsonObject& obj, const char* key) {
    return obj.value(QLatin1String(key)) == QJsonValue(true);
}

// Text the card only shows: a text as is, absent or null as empty, anything else in its JSON form.
QString shownText(const QJsonObject& obj, const char* key) {
    const QJsonValue value = obj.value(QLatin1String(key));
    return value.isUndefined() || value.isNull() ? QString() : textForm(value);
}

// A text that may be left out: none when absent, null or not a text.
std::optional<QString> textOrNone(const QJsonObject& obj, const char* key) {
    const QJsonValue value = obj.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// `what` names the element in the error, as in "a drive is not an object".
QJsonObject elementObject(const QJsonValue& element, const char* what) {
    if (!element.isObject())
        throw ModelError(std::string(what) + " is not an object");
    return element.toObject();
}

} // namespace

// Without a numeric score the field stays none, which HealthCard::checking() treats as still
// checking. The issues may be missing, but junk_bytes and boot are read as required.
HealthAnswer HealthAnswer::fromJson(const QJsonObject& answer) {
    HealthAnswer health;
    const QJsonValue score = answer.value(QLatin1String("score"));
    if (score.isDouble())
        health.score = score.toDouble();
    for (const QJsonValue& element : answer.value(QLatin1String("issues")).toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject issue = element.toObject();
        // The values are matched by position, so their order must follow the fields of
        // HealthIssue. The fix is the one required text, as the card picks the button and its
        // action by it.
        health.issues.append({shownText(issue, "severity"), reqText(issue, QStringLiteral("fix")),
                              shownText(issue, "title"), shownText(issue, "detail")});
    }
    health.junkBytes = reqNumber(answer, QStringLiteral("junk_bytes"));
    const QJsonObject boot = reqObject(answer, QStringLiteral("boot"));
    const QJsonValue last = boot.value(QLatin1String("last"));
    if (last.isDouble())
        health.bootLast = last.toDouble();
    // Entries without a numeric time are dropped: seconds of 31, null and 28 give a history of 31
    // and 28. An entry that is not an object turns into an empty one and is dropped the same way.
    for (const QJsonValue& entry : boot.value(QLatin1String("history")).toArray()) {
        const QJsonValue seconds = entry.toObject().value(QLatin1String("seconds"));
        if (seconds.isDouble())
            health.bootHistory.append(seconds.toDouble());
    }
    return health;
}

// Settings without the key mean a known "off", not an unknown value, so the card's switch becomes
// usable.
bool autoCleanIn(const QJsonObject& settings) {
    return isTrue(settings, "auto_clean");
}

// Keeps the whole object in `raw` beside the fields read from it. A label that is a text wins over
// the name, even when empty; an absent, null or non-text label falls back to the name.
StartupApp StartupApp::fromJson(const QJsonValue& element) {
    StartupApp app;
    app.raw = elementObject(element, "a start-up app");
    const std::optional<QString> label = textOrNone(app.raw, "label");
    app.shownName = label ? *label : shownText(app.raw, "name");
    app.enabled = isTrue(app.raw, "enabled");
    app.impact = shownText(app.raw, "impact");
    app.kind = shownText(app.raw, "kind");
    app.scope = shownText(app.raw, "scope");
    return app;
}

QList<StartupApp> startupAppsFrom(const QJsonArray& answer) {
    QList<StartupApp> apps;
    apps.reserve(answer.size());
    for (const QJsonValue& element : answer)
        apps.append(StartupApp::fromJson(element));
    return apps;
}

// All three figures come from the nested footprint object, not from the top level of the answer.
SpeedOverview SpeedOverview::fromJson(const QJsonObject& answer) {
    SpeedOverview overview;
    const QJsonObject footprint = reqObject(answer, QStringLiteral("footprint"));
    overview.footprint = reqNumber(footprint, QStringLiteral("memory"));
    overview.memoryUsed = reqNumber(footprint, QStringLiteral("system_memory_used"));
    overview.processor = reqNumber(footprint, QStringLiteral("system_cpu"));
    for (const QJsonValue& element : reqArray(answer, QStringLiteral("heavy"))) {
        const QJsonObject app = elementObject(element, "a heavy app");
        // An app counts as closable unless the engine says false outright, so a missing key means
        // closable. The flags read with isTrue() default the other way.
        overview.heavy.append({shownText(app, "name"), reqInt(app, QStringLiteral("count")),
                               reqNumber(app, QStringLiteral("memory")),
                               app.value(QLatin1String("closable")) != QJsonValue(false)});
    }
    overview.quietMode = isTrue(answer, "quiet_mode");
    overview.quietReason = textOrNone(answer, "quiet_reason");
    return overview;
}

DriveInfo DriveInfo::fromJson(const QJsonValue& element) {
    const QJsonObject obj = elementObject(element, "a drive");
    DriveInfo drive;
    drive.drive = reqText(obj, QStringLiteral("drive"));
    drive.name = optText(obj, QStringLiteral("name"));
    drive.usedPercent = reqNumber(obj, QStringLiteral("used_percent"));
    drive.free = reqNumber(obj, QStringLiteral("free"));
    drive.total = reqNumber(obj, QStringLiteral("total"));
    // Absent, null or non-text health becomes an empty text, so an unknown state does not reject
    // the drive.
    drive.health = textOrNone(obj, "health").value_or(QString());
    // Required, but may be empty (null is not).
    if (!obj.value(QLatin1String("media")).isString())
        throw ModelError("key \"media\" is not a text");
    drive.media = obj.value(QLatin1String("media")).toString();
    drive.system = isTrue(obj, "system");
    return drive;
}

QList<DriveInfo> drivesFrom(const QJsonArray& answer) {
    QList<DriveInfo> drives;
    drives.reserve(answer.size());
    for (const QJsonValue& element : answer)
        drives.append(DriveInfo::fromJson(element));
    return drives;
}

// Identifies a volume by disk and partition, such as "1:3". The colon keeps disk 1, partition 12
// ("1:12") apart from disk 11, partition 2 ("11:2").
QString UnmountedVolume::key() const {
    return QString::number(diskNumber) + QLatin1Char(':') + QString::number(partitionNumber);
}

// Both numbers are required, since key() is made from them.
UnmountedVolume UnmountedVolume::fromJson(const QJsonValue& element) {
    const QJsonObject obj = elementObject(element, "an unmounted volume");
    UnmountedVolume volume;
    volume.diskNumber = reqInt(obj, QStringLiteral("disk_number"));
    volume.partitionNumber = reqInt(obj, QStringLiteral("partition_number"));
    volume.name = shownText(obj, "name");
    volume.bytes = reqNumber(obj, QStringLiteral("bytes"));
    volume.raw = isTrue(obj, "raw");
    return volume;
}

QList<UnmountedVolume> volumesFrom(const QJsonArray& answer) {
    QList<UnmountedVolume> volumes;
    volumes.reserve(answer.size());
    for (const QJsonValue& element : answer)
        volumes.append(UnmountedVolume::fromJson(element));
    return volumes;
}

PowerAnswer PowerAnswer::fromJson(const QJsonObject& answer) {
    PowerAnswer power;
    for (const QJsonObject& plan : optObjects(answer, QStringLiteral("plans"))) {
        const std::optional<QString> description = textOrNone(plan, "description");
        power.plans.append({reqText(plan, QStringLiteral("guid")), reqText(plan, QStringLiteral("name")),
                            isTrue(plan, "active"), description, false});
    }
    power.supported = isTrue(answer, "supported");
    power.laptop = isTrue(answer, "laptop");
    power.mac = isTrue(answer, "mac");
    return power;
}

// An app without an id gives false.
bool UpdateApp::ownUpdater() const {
    return id && id->startsWith(QLatin1String("app--"));
}

UpdateAnswer UpdateAnswer::fromJson(const QJsonObject& answer) {
    UpdateAnswer updates;
    // Support is assumed unless the answer says false, unlike PowerAnswer, where a missing key
    // means unsupported.
    updates.supported = answer.value(QLatin1String("supported")) != QJsonValue(false);
    updates.error = textOrNone(answer, "error");
    for (const QJsonObject& obj : optObjects(answer, QStringLiteral("apps"))) {
        UpdateApp app;
        app.id = textOrNone(obj, "id");
        app.name = shownText(obj, "name");
        app.version = shownText(obj, "version");
        app.available = shownText(obj, "available");
        app.source = textOrNone(obj, "source");
        app.security = isTrue(obj, "security");
        app.why = textOrNone(obj, "why");
        updates.apps.append(std::move(app));
    }
    const QJsonObject jobs = optObject(answer, QStringLiteral("jobs"));
    // Jobs are stored under the key they have in the answer, which jobOf() matches against an
    // app's id. A value that is not an object gives a job with empty state and message.
    for (auto it = jobs.constBegin(); it != jobs.constEnd(); ++it) {
        const QJsonObject job = it.value().toObject();
        updates.jobs.insert(it.key(), {shownText(job, "state"), shownText(job, "message")});
    }
    return updates;
}

// Compares the exact state text, so an empty or unfamiliar state does not count as running.
bool UpdateAnswer::anyRunning() const {
    for (const UpdateJob& job : jobs)
        if (job.state == QLatin1String("running"))
            return true;
    return false;
}

// Membership is checked first because value() on a missing key would return a default job, which
// could not be told from a real one with empty texts.
std::optional<UpdateJob> UpdateAnswer::jobOf(const UpdateApp& app) const {
    if (!app.id || !jobs.contains(*app.id))
        return std::nullopt;
    return jobs.value(*app.id);
}

} // namespace talvix::performance
