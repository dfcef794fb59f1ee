/*
 * Turns the engine's JSON answers into plain value structs and words the sentences the cards show
 * from them. Each fromJson reads one answer or one element of it; the text functions then work on
 * the structs alone and never go back to the JSON, apart from the restart check on a fix answer.
 * Missing fields mostly fall back to defaults, while the guards and weekly readers throw before
 * returning anything, so a caller never gets a half-read answer. Several texts depend on exact
 * words the engine sends, which have to change on both sides together.
 */
#include "features/dashboard/dashboard_answers.h"

#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"
#include "core/format/engine_time.h"
#include "core/format/format.h"
#include "core/format/guard_catch_texts.h"
#include "kit/count_text.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace talvix::dashboard {

namespace {

// Text a card only shows: absent or null as empty, anything else through textForm.
QString shownText(const QJsonObject& obj, const char* key) {
    // Tested before textForm so that a missing field leaves no text at all on the card.
    const QJsonValue v = obj.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() ? QString() : textForm(v);
}

// Only a JSON true counts; a 1, the text "true" or a missing field reads as false.
bool isTrue(const QJsonObject& obj, const char* key) {
    return obj.value(QLatin1String(key)) == QJsonValue(true);
}

// The mirror of isTrue: a missing field or a value of another type counts as on, and only a JSON
// false turns it off.
bool notFalse(const QJsonObject& obj, const char* key) {
    return obj.value(QLatin1String(key)) != QJsonValue(false);
}

} // namespace

AdvisorCheck AdvisorCheck::fromJson(const QJsonValue& element) {
    const QJsonObject check = element.toObject();
    AdvisorCheck out;
    out.key = textForm(check.value("key"));
    out.title = textForm(check.value("title"));
    out.detail = textForm(check.value("detail"));
    const QJsonValue fix = check.value("fix");
    // Left unset, the option means there is no fix button, which differs from a fix whose label is
    // empty.
    if (!fix.isNull() && !fix.isUndefined())
        out.fix = textForm(fix);
    out.ok = isTrue(check, "ok");
    out.admin = isTrue(check, "admin");
    // An unknown or missing severity keeps the struct's default, warning.
    const QString severity = check.value("severity").toString();
    if (severity == QLatin1String("danger"))
        out.severity = CheckSeverity::danger;
    else if (severity == QLatin1String("info"))
        out.severity = CheckSeverity::info;
    return out;
}

AdvisorAnswer AdvisorAnswer::fromJson(const QJsonObject& answer) {
    AdvisorAnswer out;
    out.supported = notFalse(answer, "supported");
    // A "checks" value that is missing or not a list reads as an empty list.
    for (const QJsonValue& v : answer.value("checks").toArray())
        out.checks << AdvisorCheck::fromJson(v);
    return out;
}

// Severity plays no part: an open check marked info counts as much as one marked danger.
qsizetype AdvisorAnswer::issues() const {
    return std::count_if(checks.begin(), checks.end(), [](const AdvisorCheck& c) { return !c.ok; });
}

QString AdvisorAnswer::summary() const {
    const qsizetype open = issues();
    if (open == 0)
        return QStringLiteral("Your Windows settings are secure.");
    // One open check gives "1 Windows setting leaves your PC open.", two give "2 Windows settings
    // leave your PC open."
    return QStringLiteral("%1 Windows %2 your PC open.")
        .arg(open)
        .arg(open == 1 ? QStringLiteral("setting leaves") : QStringLiteral("settings leave"));
}

// The order sets the priority: a needed restart hides the other messages, and an admin fix is
// worded as such even when its label is "Open settings".
QString fixMessage(const AdvisorCheck& check, bool restart) {
    if (restart)
        return QStringLiteral("Done. Restart your PC to finish.");
    if (check.admin)
        return QStringLiteral("Done once you said yes to Windows.");
    // Matches the button label the engine sends, so rewording that label there would lose this
    // message. A check without a fix never equals it.
    if (check.fix == QStringLiteral("Open settings"))
        return QStringLiteral("System Settings is open on the right page. Come back when you're done.");
    return QStringLiteral("Done.");
}

bool fixNeedsRestart(const QJsonObject& fixAnswer) {
    return isTrue(fixAnswer, "restart");
}

// The prefix keeps a catch and an alert with the same id apart, for example "credential/7" and
// "attack/7".
QString GuardEntry::key() const {
    return (credential ? QStringLiteral("credential") : QStringLiteral("attack")) + u'/' + id;
}

GuardsAnswer GuardsAnswer::fromJson(const QJsonObject& guards) {
    // Both guards are checked up front, since toObject below would quietly turn a missing one into
    // an empty object that reads as not running.
    for (const char* guard : {"credential_guard", "attack_blocker"}) {
        if (!guards.value(QLatin1String(guard)).isObject())
            throw ModelError(std::string("the guards document has no \"") + guard + "\"");
    }
    const QJsonObject credential = guards.value("credential_guard").toObject();
    const QJsonObject attack = guards.value("attack_blocker").toObject();
    GuardsAnswer out;
    out.credentialRunning = isTrue(credential, "running");
    for (const QJsonValue& v : credential.value("protecting").toArray())
        out.protecting << textForm(v);
    out.attackRunning = isTrue(attack, "running");
    out.rules = textForm(attack.value("rules"));

    QList<GuardEntry> all;
    // Appends one guard's list to `all`. A missing list adds nothing, but a single malformed entry
    // fails the whole answer.
    const auto entries = [&all](const QJsonObject& guard, const char* key, bool isCredential) {
        for (const QJsonValue& v : guard.value(QLatin1String(key)).toArray()) {
            const QJsonObject e = v.toObject();
            if (!v.isObject() || !e.value("id").isString() || !e.value("action").isString())
                throw ModelError(std::string("a guard entry in \"") + key +
                                 "\" without a text \"id\" or \"action\"");
            GuardEntry entry;
            entry.credential = isCredential;
            entry.id = e.value("id").toString();
            entry.action = e.value("action").toString();
            entry.title = guardCatchTitle(isCredential, e);
            const auto text = [&](const char* name) { return textForm(e.value(QLatin1String(name))); };
            // A staged catch names a product and a path, other catches show just the program if
            // there is one, and alerts give the process and the reason.
            if (isCredential && text("kind") == QLatin1String("staged")) {
                entry.detail = text("product") + QStringLiteral(": ") + text("path");
            } else if (isCredential) {
                const QJsonValue exe = e.value("exe");
                entry.detail = exe.isUndefined() || exe.isNull() ? QString() : textForm(exe);
            } else {
                entry.detail = text("process") + QStringLiteral(": ") + text("why");
            }
            entry.at = text("at");
            entry.entry = e;
            all << entry;
        }
    };
    entries(credential, "catches", true);
    entries(attack, "alerts", false);
    // Compares the time texts as strings, which matches time order only while the engine writes
    // them all in one sortable format: "2025-03-02T09:00" sorts before "2025-03-01T23:00" here.
    // Equal times keep their order, so catches stay ahead of alerts.
    std::stable_sort(all.begin(), all.end(),
                     [](const GuardEntry& a, const GuardEntry& b) { return a.at > b.at; });
    // Cut only after sorting, so the limit keeps the latest across both lists; with four catches
    // and three alerts the two oldest drop out.
    if (all.size() > kRecentMax)
        all.resize(kRecentMax);
    out.recent = std::move(all);
    return out;
}

GuardSettings GuardSettings::fromJson(const QJsonObject& settings) {
    GuardSettings out;
    out.autoBlock = notFalse(settings, "guard_auto_block");
    out.credentialGuard = notFalse(settings, "credential_guard");
    out.behaviorGuard = notFalse(settings, "behavior_guard");
    return out;
}

QString guardEntryLine(const GuardEntry& entry) {
    QString line = guardActionText(entry.action, QStringLiteral("Paused, waiting for you"));
    // A time that doesn't parse is left out, together with its separator, rather than shown raw.
    if (const auto at = timeAsWritten(entry.at))
        line += QStringLiteral(" · ") + clock(*at);
    if (!entry.detail.isEmpty())
        line += QStringLiteral(" · ") + entry.detail;
    return line;
}

// "reported" waits for an answer only on an attack blocker alert; a credential catch with that
// action does not.
bool guardEntryWaits(const GuardEntry& entry) {
    return entry.action == QLatin1String("paused") ||
           (!entry.credential && entry.action == QLatin1String("reported"));
}

ShieldAlert ShieldAlert::fromJson(const QJsonObject& alert) {
    ShieldAlert out;
    const QJsonValue id = alert.value("id");
    // An id that is a number still works as a key through textForm. With neither an id nor a time
    // the key is empty.
    out.key = id.isUndefined() || id.isNull() ? shownText(alert, "at") : textForm(id);
    out.path = shownText(alert, "path");
    out.reason = shownText(alert, "reason");
    out.at = shownText(alert, "at");
    // Anything but an object leaves `stopped` empty, which makes alertProgramLine fall back to the
    // suspects.
    const QJsonValue stopped = alert.value("stopped");
    if (stopped.isObject())
        out.stopped = shownText(stopped.toObject(), "name");
    for (const QJsonValue& v : alert.value("suspects").toArray()) {
        // A suspect that isn't an object is kept, with empty texts and a rate of 0.
        const QJsonObject suspect = v.toObject();
        out.suspects << AlertSuspect{shownText(suspect, "name"), shownText(suspect, "pid"),
                                     shownText(suspect, "exe"), suspect.value("bytes_per_sec").toDouble(0)};
    }
    return out;
}

QList<ShieldAlert> shieldAlertsFrom(const QList<QJsonObject>& alerts) {
    QList<ShieldAlert> out;
    for (const QJsonObject& alert : alerts)
        out << ShieldAlert::fromJson(alert);
    return out;
}

namespace {

// Recognised by the opening words of the engine's reason. The heading and the explanation both ask
// here, so they agree on the kind of alert.
bool isDecoy(const ShieldAlert& alert) {
    return alert.reason.startsWith(QLatin1String("protected decoy file"));
}

// Starts with its own space, so callers can append it whether or not there is a time.
QString timeSuffix(const ShieldAlert& alert) {
    const auto at = timeAsWritten(alert.at);
    return at ? QStringLiteral(" at ") + clock(*at) : QString();
}

} // namespace

QString alertFolder(const ShieldAlert& alert) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    // An empty piece (a path at the root, a doubled separator) names no folder.
    const QStringList pieces = alert.path.split(separators, Qt::SkipEmptyParts);
    // The last piece is the file, the one before it the folder: "C:\Work\Reports\may.docx" gives
    // "Reports". A bare "may.docx" has a single piece and gives the general wording.
    return pieces.size() < 2 ? QStringLiteral("a folder") : pieces.at(pieces.size() - 2);
}

QString alertHeading(const ShieldAlert& alert) {
    if (isDecoy(alert)) {
        // The reason's last word becomes the verb of the heading, so a reason ending in "deleted"
        // reads "was deleted". split returns at least one piece, which keeps last() valid.
        const QStringList words = alert.reason.split(u' ');
        return QStringLiteral("A decoy file in ") + alertFolder(alert) + QStringLiteral(" was ") +
               words.last() + timeSuffix(alert);
    }
    return QStringLiteral("Many files in ") + alertFolder(alert) + QStringLiteral(" were renamed at once") +
           timeSuffix(alert);
}

QString alertExplanation(const ShieldAlert& alert) {
    if (isDecoy(alert))
        return QStringLiteral(
            "Talvix keeps a hidden decoy file in each protected folder. People and normal apps "
            "never open it, but ransomware encrypts every file it finds, so a change to it is "
            "an early warning.");
    return QStringLiteral("Ransomware renames the files it encrypts, for example report.docx to "
                          "report.docx.locked. (") +
           alert.reason + u')';
}

QString alertProgramLine(const ShieldAlert& alert) {
    // A stopped program settles the matter, so the suspects are named only when nothing was
    // stopped.
    if (!alert.stopped.isEmpty())
        return QStringLiteral("Talvix stopped ") + alert.stopped + u'.';
    QStringList names;
    // Several processes can share one name; each name is listed once, in the order first seen, so
    // a.exe, b.exe, a.exe reads "a.exe, b.exe".
    for (const AlertSuspect& suspect : alert.suspects) {
        if (!names.contains(suspect.name))
            names << suspect.name;
    }
    if (!alert.suspects.isEmpty())
        return QStringLiteral("Busiest programs at the time: ") + names.join(QStringLiteral(", ")) +
               QStringLiteral(". That alone doesn't make them the cause.");
    return QStringLiteral("No program was writing files at the time.");
}

QString alertStamp(const QString& text) {
    const auto at = timeAsWritten(text);
    if (!at)
        return text;
    const QDate d = at->date();
    // Day and month carry no leading zero: 5 March 2025 starts with "5/3/2025 at ".
    return QStringLiteral("%1/%2/%3 at ").arg(d.day()).arg(d.month()).arg(d.year()) + clock(*at);
}

QString writeRate(double bytesPerSec) {
    // A megabyte is 1024 * 1024 bytes here, so 1572864 gives "1.5"; very slow rates round to
    // "0.0".
    return QString::number(bytesPerSec / 1024 / 1024, 'f', 1);
}

// A malicious verdict outranks a change, and the entry's kind shows only when neither applies.
QString StartupReport::tag() const {
    if (verdict == QLatin1String("malicious"))
        return QStringLiteral("MALWARE");
    return changed ? QStringLiteral("CHANGED") : kind.toUpper();
}

StartupAnswer StartupAnswer::fromJson(const QJsonObject& answer) {
    StartupAnswer out;
    for (const QJsonValue& v : answer.value("recent").toArray()) {
        const QJsonObject report = v.toObject();
        out.recent << report;
        // One report without an item object turns this off for good. The report is still added to
        // both lists, so their indexes stay in step.
        out.showable = out.showable && report.value("item").isObject();
        const QJsonObject item = report.value("item").toObject();
        StartupReport r;
        r.id = textForm(item.value("id"));
        r.name = textForm(item.value("name"));
        r.kind = textForm(item.value("kind"));
        r.changed = report.value("type") == QJsonValue(QStringLiteral("startup.changed"));
        r.verdict = report.value("verdict").toString();
        const QJsonValue program = item.value("program");
        const QString programText = textForm(program);
        // Missing, null and empty programs all read as none, so a set `program` always holds text.
        if (!program.isUndefined() && !program.isNull() && !programText.isEmpty())
            r.program = programText;
        out.reports << r;
    }
    return out;
}

// Looks at the verdicts only, whether or not the answer is showable.
bool StartupAnswer::anyMalicious() const {
    return std::any_of(reports.begin(), reports.end(),
                       [](const StartupReport& r) { return r.verdict == QLatin1String("malicious"); });
}

WeeklyReport WeeklyReport::fromJson(const QJsonObject& report) {
    const std::optional<qint64> score = wholeNumber(report.value("score"));
    if (!score)
        throw ModelError("\"score\" must be an integer");
    if (!report.value("todo").isArray())
        throw ModelError("\"todo\" must be a list");
    WeeklyReport out;
    out.score = *score;
    for (const QJsonValue& v : report.value("todo").toArray()) {
        if (!v.isObject())
            throw ModelError("\"todo\" holds an entry that is not an object");
        const QJsonObject entry = v.toObject();
        // A page that is not text or not known leaves the to-do in the list, just without a
        // button.
        const QJsonValue page = entry.value("page");
        out.todo << WeeklyTodo{textForm(entry.value("text")),
                               page.isString() ? weeklyPageIndex(page.toString()) : std::nullopt};
    }
    // Missing or null counts as 0, but a value of another type, such as the text "12", throws
    // instead of passing for 0.
    const auto count = [&report](const char* key) {
        const QJsonValue v = report.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isDouble())
            throw ModelError(std::string("\"") + key + "\" must be a number");
        return v.toDouble(0);
    };
    out.threatsStopped = count("threats_stopped");
    out.sitesBlocked = count("sites_blocked");
    out.scans = count("scans");
    out.filesChecked = count("files_checked");
    return out;
}

std::optional<int> weeklyPageIndex(const QString& page) {
    // The numbers are sidebar positions, so they must follow any reordering of the sidebar. No
    // name here leads to 1.
    static const QHash<QString, int> pages = {{"protection", 0}, {"internet", 2}, {"privacy", 3},
                                              {"smart_home", 4}, {"cleanup", 5},  {"performance", 6}};
    const auto it = pages.find(page);
    if (it == pages.end())
        return std::nullopt;
    return *it;
}

QString weeklyCountText(double value) {
    // Has to come before the clamp, which can't bring NaN into range.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // The limits lie just inside the range of qint64, about 9.22e18, because converting a larger
    // double is undefined. Fractions are cut, not rounded: 12.9 shows as 12.
    return groupDigits(qint64(std::trunc(std::clamp(value, -9.0e18, 9.0e18))));
}

} // namespace talvix::dashboard
