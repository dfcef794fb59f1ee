#pragma once

// The engine answers the dashboard's cards show, read once at the edge. The readers are lenient
// wherever a card can still show something (a value in an unexpected shape shows in its JSON form,
// as it always did); the guards and weekly-report readers throw ModelError where the card shows
// its "couldn't show" notice instead.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::dashboard {

// GET /advisor
enum class CheckSeverity { warning, danger, info };

struct AdvisorCheck {
    QString key;
    QString title;
    QString detail;
    std::optional<QString> fix; // the fix button's label; none: no button
    bool ok = false;
    bool admin = false;
    CheckSeverity severity = CheckSeverity::warning;
    bool operator==(const AdvisorCheck&) const = default;

    // An element that is not an object reads as an unnamed open issue.
    static AdvisorCheck fromJson(const QJsonValue& element);
};

struct AdvisorAnswer {
    bool supported = true; // only an explicit false hides the card
    QList<AdvisorCheck> checks;
    bool operator==(const AdvisorAnswer&) const = default;

    static AdvisorAnswer fromJson(const QJsonObject& answer);
    qsizetype issues() const;
    QString summary() const;
};

// The toast after a fix of `check`; `restart`: the fix answer asks for a restart.
QString fixMessage(const AdvisorCheck& check, bool restart);
bool fixNeedsRestart(const QJsonObject& fixAnswer);

// GET /guards with GET /settings
struct GuardEntry {
    bool credential = false; // a catch of the credential guard, else an alert of the attack blocker
    QString id;
    QString action;
    QString title;     // the catch's headline
    QString detail;    // what it was about; empty when nothing
    QString at;        // the engine's time text, as sent
    QJsonObject entry; // as the engine sent it
    bool operator==(const GuardEntry&) const = default;

    QString key() const;
};

struct GuardsAnswer {
    static constexpr qsizetype kRecentMax = 5;

    bool credentialRunning = false;
    QStringList protecting; // the browsers the credential guard watches
    bool attackRunning = false;
    QString rules; // the attack blocker's pattern count, shown as text
    // Catches and alerts, latest "at" first, at most kRecentMax.
    QList<GuardEntry> recent;
    bool operator==(const GuardsAnswer&) const = default;

    // Throws ModelError without both guards or with an entry lacking a text "id" or "action".
    static GuardsAnswer fromJson(const QJsonObject& guards);
};

struct GuardSettings {
    // Missing or anything but false reads as on.
    bool autoBlock = true;
    bool credentialGuard = true;
    bool behaviorGuard = true;
    bool operator==(const GuardSettings&) const = default;

    static GuardSettings fromJson(const QJsonObject& settings);
};

// A recent row's second line: what happened, when, and to what.
QString guardEntryLine(const GuardEntry& entry);
// The row offers Allow and Remove.
bool guardEntryWaits(const GuardEntry& entry);

// The shield's alerts of GET /status
struct AlertSuspect {
    QString name;
    QString pid;
    QString exe;
    double bytesPerSec = 0;
    bool operator==(const AlertSuspect&) const = default;
};

struct ShieldAlert {
    QString key; // its "id", or its "at" when it has none
    QString path;
    QString reason;
    QString at;
    QString stopped; // the program the shield stopped; empty when none
    QList<AlertSuspect> suspects;
    bool operator==(const ShieldAlert&) const = default;

    static ShieldAlert fromJson(const QJsonObject& alert);
};
QList<ShieldAlert> shieldAlertsFrom(const QList<QJsonObject>& alerts);

QString alertFolder(const ShieldAlert& alert);
QString alertHeading(const ShieldAlert& alert);
QString alertExplanation(const ShieldAlert& alert);
QString alertProgramLine(const ShieldAlert& alert);
// "d/m/yyyy at " + the clock text; the text unchanged when it does not parse.
QString alertStamp(const QString& text);
// bytes per second as MB/s with one decimal.
QString writeRate(double bytesPerSec);

// GET /startup/items
struct StartupReport {
    QString id;
    QString name;
    QString kind;
    bool changed = false; // an entry that changed, not a new one
    QString verdict;
    std::optional<QString> program;
    bool operator==(const StartupReport&) const = default;

    // The text on the row's tag.
    QString tag() const;
};

struct StartupAnswer {
    QList<QJsonObject> recent; // as the engine sent it
    QList<StartupReport> reports;

    // Never throws: `showable` says whether every report has its entry.
    static StartupAnswer fromJson(const QJsonObject& answer);
    bool showable = true;
    bool anyMalicious() const;
};

// GET /report/weekly
struct WeeklyTodo {
    QString text;
    std::optional<int> page; // the page its Fix button opens; none: no button
    bool operator==(const WeeklyTodo&) const = default;
};

struct WeeklyReport {
    qint64 score = 0;
    QList<WeeklyTodo> todo;
    double threatsStopped = 0;
    double sitesBlocked = 0;
    double scans = 0;
    double filesChecked = 0;
    bool operator==(const WeeklyReport&) const = default;

    // Throws ModelError without an integral "score" or a "todo" list of objects, or with a count
    // that is not a number.
    static WeeklyReport fromJson(const QJsonObject& report);
};

// The sidebar index of a page a to-do names.
std::optional<int> weeklyPageIndex(const QString& page);
// A count as whole digits in groups; not a finite number reads 0.
QString weeklyCountText(double value);

} // namespace talvix::dashboard
