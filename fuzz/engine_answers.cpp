// Every reader of the engine's answers on any text: the first byte picks the reader, the rest is
// the answer. An error is fine as long as it is the reader's own (the couldn't-understand error,
// or the error sentence of a failed answer); anything else escapes and is a finding.
#include "core/engine/engine_answer.h"
#include "core/engine/engine_client.h"
#include "core/engine/http_exchange.h"
#include "core/engine/json_read.h"
#include "core/engine/models.h"
#include "core/engine/protection_state.h"
#include "core/format/engine_time.h"
#include "core/format/guard_catch_texts.h"
#include "features/performance/performance_answers.h"
#include "features/performance/performance_texts.h"
#include "features/privacy/privacy_answers.h"
#include "features/privacy/privacy_texts.h"
#include "features/settings/settings_texts.h"
#include "features/threats/threat_texts.h"
#include "fuzz_input.h"

#include <QJsonArray>
#include <QTime>
#include <QJsonObject>
#include <cmath>
#include <optional>

using namespace talvix;

namespace {

// The content types the engine and its failures have been seen to send, and odd ones.
const char* const kContentTypes[] = {
    "application/json",
    "application/json; charset=utf-8",
    "application/json; charset=\"UTF-16\"",
    "application/json;charset=us-ascii",
    "text/plain; charset=iso-8859-1",
    "text/html",
    "",
    "application/json; charset=utf-32le",
    "application/json; charset=shift_jis",
    "application/json; charset=",
};
// Picked by a byte modulo the size, so entries may be added freely, though that changes which
// status an existing input gets. 199 sits just below the success range, and 999 is far outside it.
const int kStatuses[] = {200, 201, 204, 400, 404, 409, 422, 500, 503, 302, 199, 999};

// An answer as the client decodes a 2xx JSON answer. The usual answer is parsed straight from its
// bytes; it must read exactly as it does through text (a charset the quick way leaves alone).
QJsonValue decoded(const QByteArray& body) {
    // Both answers share status and body and differ only in the content type, so a difference in
    // the result can come only from the way the body is decoded.
    HttpAnswer answer;
    answer.status = 200;
    answer.contentType = "application/json";
    answer.body = body;
    HttpAnswer throughText = answer;
    throughText.contentType = "application/json; charset=utf8";
    // Stays empty when the reading through text fails, which makes "failed" something the direct
    // reading can be compared with.
    std::optional<QJsonValue> expected;
    try {
        expected = answerValue(throughText);
    } catch (const EngineException&) {
    }
    try {
        const QJsonValue value = answerValue(answer);
        // Success must match success: the text reading has to have worked and given an equal
        // value.
        FUZZ_CHECK(expected && *expected == value);
        return value;
    } catch (const EngineException&) {
        // Failure must match failure. If only the direct reading throws, the two ways disagree
        // about which bodies are valid.
        FUZZ_CHECK(!expected);
        // Passed on so that the fuzz entry point can check the message, as it does for errors from
        // the readers.
        throw;
    }
}

// Tries every member reader on every key, whatever type the value has, so each reader meets both
// the type it wants and the ones it must refuse.
void readEveryKey(const QJsonObject& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        (void)wholeNumber(it.value());
        (void)textForm(it.value());
        (void)optTime(object, key);
        // Each reader gets its own try, so one refusal does not skip those after it. Only
        // ModelError is swallowed. The three calls above run outside it, so they get no such
        // allowance.
        const auto attempt = [](auto reader) {
            try {
                reader();
            } catch (const ModelError&) {
            }
        };
        attempt([&] { (void)reqText(object, key); });
        attempt([&] { (void)reqInt(object, key); });
        attempt([&] { (void)reqNumber(object, key); });
        attempt([&] { (void)optNumber(object, key); });
        attempt([&] { (void)reqBool(object, key); });
        attempt([&] { (void)reqObject(object, key); });
        attempt([&] { (void)reqArray(object, key); });
        attempt([&] { (void)reqTexts(object, key); });
        attempt([&] { (void)optText(object, key, QString()); });
        attempt([&] { (void)optInt(object, key, 0); });
        attempt([&] { (void)optBool(object, key, false); });
        attempt([&] { (void)optObject(object, key); });
        attempt([&] { (void)optTexts(object, key); });
        attempt([&] { (void)optObjects(object, key); });
        attempt([&] { testText(object, key); });
        attempt([&] { testInt(object, key); });
        attempt([&] { testBool(object, key); });
    }
}

// A page's reader on an answer: its own error (the card shows the couldn't-show notice) is fine.
template <class Read> void readOrNotice(Read read) {
    // A ModelError ends the callback at that point, so the checks after it in the same callback
    // are skipped. Any other exception goes on to the caller.
    try {
        read();
    } catch (const ModelError&) {
    }
}

// The colour is a pointer, and a text without one would leave the card nothing to draw with, so
// null is a failure.
void checkColoured(const performance::ColoredText& text) {
    FUZZ_CHECK(text.color != nullptr);
}

// The performance page's cards: each answer read as the card reads it, then worded.
void readPerformance(int reader, const QJsonValue& value) {
    using namespace talvix::performance;
    // The numbers here are local to this page: read() passes its readers 29 to 34 as 0 to 5.
    switch (reader) {
    case 0:
        readOrNotice([&] {
            const HealthAnswer health = HealthAnswer::fromJson(answerObject(value));
            // The score may be missing from an answer that is otherwise fine, so it is tested
            // before it is dereferenced.
            if (health.score) {
                // Whatever number the answer gives, the rounded score must lie within 0 to 100
                // before a colour is chosen from it.
                const int whole = wholeScore(*health.score);
                FUZZ_CHECK(whole >= 0 && whole <= 100);
                FUZZ_CHECK(healthColor(health.issues.size(), whole) != nullptr);
            }
            (void)healthHeadline(health.issues.size());
            (void)optimiseLabel(health.junkBytes, false);
            (void)bootLastText(health.bootLast);
            // The heights must be finite and not negative for any history, including an empty one
            // or one made up only of zeros.
            const QList<double> bars = bootBarHeights(health.bootHistory);
            for (double bar : bars)
                FUZZ_CHECK(std::isfinite(bar) && bar >= 0);
            (void)bootCaption(health.bootHistory.size());
            for (const HealthIssue& issue : health.issues) {
                (void)fixButton(issue.fix);
                FUZZ_CHECK(severityColor(issue.severity) != nullptr);
            }
        });
        // Outside the wrapper above on purpose of coverage: these run even when the health answer
        // was refused, and a ModelError from them is not accepted.
        if (value.isObject()) {
            (void)autoCleanIn(value.toObject());
            (void)optimiseSummary(value.toObject());
            (void)boostSummary(value.toObject());
        }
        break;
    case 1:
        readOrNotice([&] {
            const QList<StartupApp> apps = startupAppsFrom(answerArray(value));
            checkColoured(startupStatus(apps));
            // Each app is worded in its present state, and the toast is asked for the opposite
            // one, as after a flip of its switch.
            for (const StartupApp& app : apps) {
                checkColoured(startupSubtitle(app));
                (void)startupToast(app, !app.enabled);
            }
            (void)showAllButton(apps.size(), kStartupRows, false);
        });
        break;
    case 2:
        readOrNotice([&] {
            const SpeedOverview overview = SpeedOverview::fromJson(answerObject(value));
            checkColoured(quietStatus(overview.quietMode, overview.quietReason));
            (void)percentText(overview.memoryUsed);
            (void)percentText(overview.processor);
            // A fill is a fraction of its whole, so 50 of 100 is 0.5. Values below 0 or above 100
            // in the answer must still end within 0 to 1.
            const double fill = fillOf(overview.memoryUsed, 100);
            FUZZ_CHECK(fill >= 0 && fill <= 1);
            FUZZ_CHECK(memoryColor(overview.memoryUsed) != nullptr);
            (void)memoryAlmostFull(overview.memoryUsed);
            for (const HeavyApp& app : overview.heavy) {
                (void)processCount(app.count);
                // first() is valid here because the loop body runs only when the list has an
                // element. The first app is the yardstick, and its memory may be zero, yet the
                // share must still be within 0 to 1.
                const double share = fillOf(app.memory, overview.heavy.first().memory);
                FUZZ_CHECK(share >= 0 && share <= 1);
            }
            (void)showAllButton(overview.heavy.size(), kHeavyRows, true, true);
        });
        break;
    case 3:
        // A drive list or an unmounted one: the card reads both from one answer each.
        readOrNotice([&] {
            const QJsonArray list = answerArray(value);
            // Stays empty when the list does not read as drives. That differs from an empty list
            // of drives, and drivesStatus and drivesTile are called with either.
            std::optional<QList<DriveInfo>> drives;
            QList<UnmountedVolume> volumes;
            // Each reading has its own wrapper, so a list that is refused as drives is still tried
            // as volumes.
            readOrNotice([&] { drives = drivesFrom(list); });
            readOrNotice([&] { volumes = volumesFrom(list); });
            checkColoured(drivesStatus(drives, volumes));
            (void)drivesTile(drives);
            // An unread drive list is walked as an empty one, so the loop does nothing.
            for (const DriveInfo& drive : drives.value_or(QList<DriveInfo>())) {
                (void)drive.shownName();
                (void)needsRepair(drive);
                (void)almostFull(drive);
                FUZZ_CHECK(usageColor(drive.usedPercent) != nullptr);
                (void)healthBadge(drive.health);
                (void)driveSpace(drive);
            }
            for (const UnmountedVolume& volume : volumes) {
                (void)volume.key();
                (void)volumeTitle(volume);
                (void)volumeLine(volume);
            }
            // With nothing known before, the count may reach the number of volumes but not pass
            // it.
            const qsizetype found = newVolumes({}, volumes);
            FUZZ_CHECK(found >= 0 && found <= volumes.size());
            // Comparing a list with itself must find nothing new, even when the answer repeats a
            // volume.
            FUZZ_CHECK(newVolumes(volumes, volumes) == 0);
            (void)rescanResult(found);
        });
        break;
    case 4:
        readOrNotice([&] {
            const PowerAnswer power = PowerAnswer::fromJson(answerObject(value));
            (void)powerTitle(power.mac);
            (void)powerDescription(power.mac, power.laptop);
            (void)powerStatus(power);
            (void)powerDotWarning(power);
            const QList<PowerPlan> rows = powerRows(power);
            // powerRows may add rows to the plans in the answer but must not drop any.
            FUZZ_CHECK(rows.size() >= power.plans.size());
        });
        break;
    default:
        readOrNotice([&] {
            const UpdateAnswer updates = UpdateAnswer::fromJson(answerObject(value));
            checkColoured(updaterStatus(updates));
            const QStringList batch = batchIds(updates);
            // The batch may hold no more ids than the number of security fixes counted, so its
            // button cannot promise more than the status line.
            FUZZ_CHECK(batch.size() <= securityFixes(updates));
            (void)batchLabel(batch.size());
            (void)updatingToast(batch);
            (void)updates.anyRunning();
            for (const UpdateApp& app : updates.apps) {
                (void)versionLine(app);
                // The row's end depends on the app and on its job, if it has one, so both are
                // taken from the same answer.
                const RowEnd end = rowEnd(app, updates.jobOf(app));
                (void)rowEndLabel(end);
            }
        });
        break;
    }
}

// The settings page: the document and the do-not-disturb state, worded at a time the input picks.
void readSettings(bool dnd, qint64 seconds, const QJsonValue& value) {
    const QJsonObject object = answerObject(value);
    // Keeps the time within 400 years of 365 days from 1970, which ends in 2369. The LL suffix
    // matters: the product is 12,614,400,000 and would overflow a 32-bit int. The caller passes no
    // negative seconds.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(seconds % (400LL * 365 * 86400));
    if (dnd) {
        const DndState state = DndState::fromJson(object);
        const QString choice = SettingsTexts::dndChoice(state, now);
        // The choice must be one of these four words for any state, including an end time that has
        // already passed.
        FUZZ_CHECK(choice == QLatin1String("off") || choice == QLatin1String("1h") ||
                   choice == QLatin1String("tomorrow") || choice == QLatin1String("always"));
        (void)SettingsTexts::dndText(state, now);
        (void)SettingsTexts::dndText(std::nullopt, now);
        (void)SettingsTexts::dndToast(choice);
        return;
    }
    const SettingsValues values = SettingsValues::fromJson(object);
    // A scan time is either absent or has text; an empty one must not reach the texts below.
    FUZZ_CHECK(!values.scanTime || !values.scanTime->isEmpty());
    (void)SettingsTexts::scanSubtitle(values.scanTime);
    // The picker needs a valid time to open on, even when the setting is missing or cannot be read
    // as a time.
    const QTime start = SettingsTexts::pickerStart(values.scanTime);
    FUZZ_CHECK(start.isValid());
    // Written as hours and minutes and read back, the time must be unchanged. So pickerStart may
    // not return seconds: 07:30:15 would come back as 07:30 and fail.
    FUZZ_CHECK(QTime::fromString(SettingsTexts::scanTimeText(start), QStringLiteral("HH:mm")) == start);
    (void)SettingsTexts::alertSubtitle(values.alertLevel);
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The switch can be read from the raw value or through the parsed settings by key, and
        // both ways must agree for every member, whatever its type.
        FUZZ_CHECK(SettingsTexts::on(it.value()) == values.on(it.key()));
        (void)SettingsTexts::wholeOr(it.value(), 0);
    }
}

void showStatus(const EngineStatus& status) {
    const ProtectionState state = ProtectionState::of(&status);
    // "Checking" must not come out once there is a status, however little of it could be filled
    // in.
    FUZZ_CHECK(state != ProtectionState::checking);
    (void)state.label();
    (void)state.headline();
    (void)ProtectionState::databaseStale(status);
    (void)status.remoteSession();
    (void)status.web.extensionActive();
}

// Decodes the body and hands it to one reader. Nothing is caught at this level: errors go to the
// entry point, which accepts only EngineException with the couldn't-understand message.
void read(int reader, const QByteArray& body) {
    switch (reader) {
    // The entry point handles reader 0 itself and returns, so this case does nothing. Without it
    // the number would belong to the default below.
    case 0: {
        // A raw answer: status, content type and body as they came.
        break;
    }
    case 1:
        showStatus(answerModel<EngineStatus>(decoded(body)));
        break;
    case 2:
        (void)answerModel<ScanRecord>(decoded(body)).running();
        break;
    case 3:
        (void)answerModels<ScanRecord>(answerArray(decoded(body)));
        break;
    case 4:
        (void)answerModels<QuarantineItem>(answerArray(decoded(body)));
        break;
    case 5:
        for (const RemoteTool& tool :
             answerModels<RemoteTool>(arrayMember(answerObject(decoded(body)), QStringLiteral("tools")))) {
            (void)tool.inSession();
        }
        break;
    case 6:
        for (const DeviceUse& use :
             answerModels<DeviceUse>(arrayMember(answerObject(decoded(body)), QStringLiteral("uses")))) {
            (void)use.inUse();
        }
        break;
    case 7:
        (void)answerModels<BrowserExtension>(answerArray(decoded(body)));
        break;
    case 8:
        (void)answerModels<NetworkApp>(answerArray(decoded(body)));
        break;
    case 9:
        (void)answerModel<UrlVerdict>(decoded(body));
        break;
    case 10:
        (void)answerModel<WebStatus>(decoded(body)).extensionActive();
        break;
    case 11:
        (void)answerModel<Threat>(decoded(body));
        break;
    case 12:
        (void)answerObjects(decoded(body));
        break;
    case 13:
        // The lists whose bad elements are skipped (permissions and the like).
        (void)mapsIn(answerArray(decoded(body)));
        break;
    case 14:
        (void)exclusionRules(answerObject(decoded(body)));
        break;
    case 15:
        (void)historyCleared(answerObject(decoded(body)));
        break;
    case 16:
        (void)guardsCleared(answerObject(decoded(body)));
        break;
    case 17:
        (void)timesSeen(answerObject(decoded(body)));
        break;
    case 18:
        (void)extensionPick(answerObject(decoded(body)));
        break;
    case 19:
        (void)enabledIn(answerObject(decoded(body)));
        break;
    // Reads the members of the value itself and of the objects directly inside a list, one level
    // deep.
    case 20: {
        const QJsonValue value = decoded(body);
        (void)textForm(value);
        (void)wholeNumber(value);
        if (value.isObject()) {
            readEveryKey(value.toObject());
        }
        // toArray() gives an empty array for any other type, so no type test is needed before the
        // loop.
        for (const QJsonValue& element : value.toArray()) {
            if (element.isObject()) {
                readEveryKey(element.toObject());
            }
        }
        break;
    }
    // The body is taken as plain text here, not as JSON, so decoded() and its comparison are not
    // involved.
    case 21: {
        // An engine time, as a text of its own.
        const QString text = QString::fromUtf8(body);
        const std::optional<QDateTime> time = parseEngineTime(text);
        FUZZ_CHECK(!time || time->isValid());
        const std::optional<QDateTime> written = timeAsWritten(text);
        // Both functions must accept exactly the same texts. If one took a time that the other
        // refused, the same stamp would be shown in one place and missing in another.
        FUZZ_CHECK(written.has_value() == time.has_value());
        break;
    }
    case 22: {
        // The guards' catches as the guards card and the threats page word them.
        const QJsonObject guards = answerObject(decoded(body));
        // The flag picks between credential and attack wording, so it has to match the list passed
        // with it.
        const auto words = [](bool credential, const QJsonValue& list) {
            for (const QJsonObject& entry : mapsIn(list)) {
                (void)guardCatchTitle(credential, entry);
                (void)guardActionText(textForm(entry.value(QLatin1String("action"))),
                                      QStringLiteral("Waiting"));
            }
        };
        // A missing guard becomes an empty object through toObject(), so mapsIn gets an undefined
        // value instead of a list and has to cope with it.
        words(true,
              guards.value(QLatin1String("credential_guard")).toObject().value(QLatin1String("catches")));
        words(false, guards.value(QLatin1String("attack_blocker")).toObject().value(QLatin1String("alerts")));
        break;
    }
    case 24: {
        // The data-leak card: the first list and one check's answer, as the card words them.
        const QDateTime now = QDateTime::currentDateTime();
        const QJsonValue value = decoded(body);
        // Anything but a list starts with no reports, which is the state of the card before its
        // first answer.
        QList<privacy::LeakReport> reports =
            value.isArray() ? privacy::leakReportsFrom(mapsIn(value)) : QList<privacy::LeakReport>{};
        try {
            // The same value is read again as a single report. If that is refused, the assignment
            // never happens and the list stays as it was.
            reports = privacy::withFreshReport(reports, privacy::LeakReport::fromJson(value));
        } catch (const ModelError&) {
        }
        (void)privacy::leakStatus(reports);
        for (const privacy::LeakReport& report : reports) {
            (void)privacy::leakSummary(report, now);
            (void)privacy::leakCheckToast(report);
            for (const privacy::Breach& breach : report.breaches) {
                for (const QString& kind : breach.data)
                    (void)privacy::isSensitive(kind);
            }
        }
        break;
    }
    case 25: {
        const privacy::ScamAnswer answer = privacy::ScamAnswer::fromJson(answerObject(decoded(body)));
        (void)privacy::verdictLook(answer.verdict);
        for (const privacy::ScamLink& link : answer.links)
            (void)privacy::linkColor(link);
        break;
    }
    case 26: {
        const privacy::ShredAnswer answer = privacy::ShredAnswer::fromJson(answerObject(decoded(body)));
        (void)privacy::shredSummary(answer);
        (void)privacy::shredClean(answer);
        break;
    }
    case 27:
        (void)privacy::TrustDocument::fromJson(answerObject(decoded(body)));
        break;
    case 28: {
        // The privacy page's guard cards: the switches of the settings and the extension rows.
        const QJsonValue value = decoded(body);
        // An object is read as the settings and anything else as the list of extensions, so one
        // reader number covers both kinds of answer.
        if (value.isObject()) {
            (void)privacy::remoteStatus(privacy::switchOn(value.toObject(), privacy::kRemoteAccessAlarm), {});
            (void)privacy::cameraStatus(privacy::switchOn(value.toObject(), privacy::kCameraMicAlerts), {});
            break;
        }
        const QList<BrowserExtension> extensions = answerModels<BrowserExtension>(answerArray(value));
        (void)privacy::extensionStatus(extensions);
        (void)privacy::extensionPills(extensions);
        for (const BrowserExtension& extension : extensions)
            (void)privacy::extensionSubtitle(extension);
        break;
    }
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
        // Takes 29 off to get the page's own numbering: 29 is the health card and 34 the updates.
        // A new card needs a case label here too.
        readPerformance(reader - 29, decoded(body));
        break;
    // Of the numbers that reach this switch, only 23 has no case of its own.
    default:
        // The threats page's own readers, on each threat of a list.
        for (const QJsonObject& threat : answerObjects(decoded(body))) {
            // A missing path, or one that is not text, becomes an empty string, and the file and
            // folder helpers are called with that as well.
            const QString path = threat.value(QLatin1String("path")).toString();
            (void)ThreatTexts::fileName(path);
            (void)ThreatTexts::folderOf(path);
            (void)ThreatTexts::dangerous(threat);
            (void)ThreatTexts::name(threat);
            (void)ThreatTexts::sentence(threat);
            (void)ThreatTexts::found(threat);
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Gives 0 to 35, where 0 and 35 are handled in this function and the rest in read(). A new
    // reader needs a larger modulus, which changes the reader that existing inputs pick.
    const int reader = input.byte() % 36;
    if (reader == 0) {
        HttpAnswer answer;
        answer.status = kStatuses[input.byte() % std::size(kStatuses)];
        const uint8_t type = input.byte();
        answer.body = input.rest();
        // A byte that is a valid index takes a type from the table: 3 gives the us-ascii one. All
        // larger bytes take the type from the input itself.
        if (type < std::size(kContentTypes)) {
            answer.contentType = kContentTypes[type];
        } else {
            // The content type as sent: the first line.
            const qsizetype lineEnd = answer.body.indexOf('\n');
            // Taken before the next line replaces the body, which still holds both parts here.
            answer.contentType = answer.body.left(lineEnd);
            answer.body = lineEnd < 0 ? QByteArray() : answer.body.mid(lineEnd + 1);
        }
        const bool success = answer.status >= 200 && answer.status < 300;
        try {
            (void)answerValue(answer);
            // Returning without an error is right only for a 2xx status; any other must throw.
            FUZZ_CHECK(success);
        } catch (const EngineException& error) {
            if (success) {
                // A 2xx answer can fail only because its body made no sense, so just the one
                // message is allowed.
                FUZZ_CHECK(error.message() == kCouldNotUnderstand);
            } else {
                FUZZ_CHECK(error.statusCode() == answer.status);
                // A failed answer must keep its status both as a number and at the end of the
                // sentence, so 404 ends in " (404)".
                FUZZ_CHECK(error.message().endsWith(QStringLiteral(" (%1)").arg(answer.status)));
            }
        }
        return 0;
    }
    try {
        if (reader == 35) {
            const bool dnd = input.byte() & 1;
            // Flag and number are read in statements of their own, before rest() takes what is
            // left. Inside the call below, the order in which arguments are evaluated would not be
            // fixed.
            const qint64 seconds = input.number();
            // Folds negative numbers onto the others without overflow: -1 becomes 0, and the
            // smallest qint64 becomes the largest. A plain minus on the smallest would overflow.
            readSettings(dnd, seconds < 0 ? -(seconds + 1) : seconds, decoded(input.rest()));
            return 0;
        }
        read(reader, input.rest());
    } catch (const EngineException& error) {
        // Every body read here goes through decoded(), which sets status 200, so the sentence of a
        // failed answer cannot be right and only the couldn't-understand message is accepted.
        FUZZ_CHECK(error.message() == kCouldNotUnderstand);
    }
    return 0;
}
