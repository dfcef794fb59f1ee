/*
 * Turns the engine's parsed answers into what the cards show: sentences, colours, bar heights,
 * fill fractions and lists of rows or ids. The functions keep no state and touch no widget, so the
 * same input gives the same result and they can be called in any order. Where several conditions
 * can hold at once, the order of the tests is the priority, with the most pressing first. An empty
 * optional for the drives or the power plans means the answer has not arrived yet, which reads
 * differently from an answer with nothing in it.
 */
#include "features/performance/performance_texts.h"

#include "core/format/format.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace talvix::performance {

namespace {

// Rounds to the nearest whole number, halves away from zero, and turns NaN or infinity into 0,
// since llround has no defined result for them. Also used for plain counts and percentages, not
// just sizes.
qint64 bytes(double value) {
    return std::isfinite(value) ? qint64(std::llround(value)) : 0;
}

// A missing key or a value that is not a number gives 0, so a summary still reads as a full
// sentence.
double numberIn(const QJsonObject& answer, const char* key) {
    return answer.value(QLatin1String(key)).toDouble();
}

} // namespace

QString tryingAgain(const QString& error) {
    return error + QStringLiteral(" Trying again…");
}

QString showAllLabel(qsizetype count, bool apps) {
    return QStringLiteral("Show all ") + QString::number(count) +
           (apps ? QStringLiteral(" apps") : QString());
}

std::optional<QString> showAllButton(qsizetype count, int rows, bool showingAll, bool apps) {
    // A list that just fits needs no button: with 5 rows, 5 entries give none and 6 give "Show all
    // 6". This comes before showingAll, so an opened list that shrinks loses its button as well.
    if (count <= rows)
        return std::nullopt;
    return showingAll ? kShowFewer : showAllLabel(count, apps);
}

// --- PC health ---

int wholeScore(double score) {
    if (!std::isfinite(score))
        return 0;
    // Cuts the fraction off instead of rounding, so 59.9 becomes 59 and stays under healthColor's
    // limit of 60. Clamping before the cast keeps huge values within int.
    return int(std::clamp(std::trunc(score), 0.0, 100.0));
}

ColorRole healthColor(qsizetype issues, int score) {
    // The issue count outranks the score: with no issues the colour is safe even at a low score.
    // With issues, 59 is danger and 60 is warning.
    if (issues == 0)
        return &ShieldColors::safe;
    return score < 60 ? &ShieldColors::danger : &ShieldColors::warning;
}

QString healthHeadline(qsizetype issues) {
    if (issues == 0)
        return QStringLiteral("Your PC is in great shape");
    if (issues == 1)
        return QStringLiteral("1 thing to look at");
    return QString::number(issues) + QStringLiteral(" things to look at");
}

QString optimiseLabel(double junkBytes, bool busy) {
    // Busy comes first, so the size of the junk is not shown while it is being removed.
    if (busy)
        return QStringLiteral("Optimising…");
    if (junkBytes > 0)
        return QStringLiteral("Optimise now · ") + formatBytes(bytes(junkBytes));
    return QStringLiteral("Optimise now");
}

QString bootLastText(std::optional<double> last) {
    if (!last || !std::isfinite(*last))
        return QStringLiteral("Not measured yet");
    return QString::number(std::llround(*last)) + QStringLiteral(" seconds");
}

QList<double> bootBarHeights(const QList<double>& newestFirst) {
    // Starting at 1 avoids a division by zero when all times are 0, and keeps times under a second
    // from filling the full height.
    double top = 1;
    for (double seconds : newestFirst)
        top = std::max(top, seconds);
    QList<double> heights;
    // Read backwards, so the oldest start comes first. The longest start gets 46 px and a zero or
    // negative time the base of 8: newest first {20, 40, 10} gives 17.5, 46, 27.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
        heights.append(std::max(0.0, *it) / top * 38 + 8);
    return heights;
}

QString bootCaption(qsizetype starts) {
    return QStringLiteral("Your last ") + QString::number(starts) + QStringLiteral(" starts");
}

FixButton fixButton(const QString& fix) {
    struct Row {
        const char* fix;
        const char* icon;
        const char* label;
    };
    // Keys of the engine's fix field. A null label means the fix has an icon but no button text,
    // as for "restart". PerformancePage::openFix tests some of the same keys, so a renamed key has
    // to change there too.
    static constexpr Row kRows[] = {
        {"clean", "cleaning_services", "Clean"},     {"restart", "restart_alt", nullptr},
        {"startup", "rocket_launch", "Choose apps"}, {"disk", "storage", "Free up space"},
        {"power", "battery_saver", "Change plan"},   {"heavy", "memory", "See apps"},
        {"updates", "system_update", "Update apps"}, {"uninstall", "gpp_bad", "Remove"},
    };
    for (const Row& row : kRows) {
        if (fix == QLatin1String(row.fix)) {
            return {QString::fromLatin1(row.icon),
                    row.label ? std::optional(QString::fromLatin1(row.label)) : std::nullopt};
        }
    }
    // A fix not in the table still gets a usable icon and label.
    return {QStringLiteral("tune"), QStringLiteral("Fix")};
}

ColorRole severityColor(const QString& severity) {
    if (severity == QLatin1String("danger"))
        return &ShieldColors::danger;
    if (severity == QLatin1String("info"))
        return &ShieldColors::accent;
    // An unknown or empty severity counts as a warning, neither hidden nor raised to danger.
    return &ShieldColors::warning;
}

QString optimiseSummary(const QJsonObject& answer) {
    return QStringLiteral("Freed ") + formatBytes(bytes(numberIn(answer, "freed_bytes"))) +
           QStringLiteral(" by removing ") + QString::number(bytes(numberIn(answer, "removed"))) +
           QStringLiteral(" junk files.");
}

QString boostSummary(const QJsonObject& answer) {
    // memory_used is a percentage, unlike the two byte counts before it, so it is rounded but not
    // formatted as a size.
    return QStringLiteral("Freed ") + formatBytes(bytes(numberIn(answer, "memory_freed"))) +
           QStringLiteral(" of memory and ") + formatBytes(bytes(numberIn(answer, "junk_freed"))) +
           QStringLiteral(" of junk. Memory in use is now ") +
           QString::number(bytes(numberIn(answer, "memory_used"))) + QStringLiteral("%.");
}

// --- Start-up apps and light and quiet ---

ColoredText startupStatus(const QList<StartupApp>& apps) {
    const auto enabled =
        std::count_if(apps.begin(), apps.end(), [](const StartupApp& a) { return a.enabled; });
    // Up to 8 enabled apps count as fine; the ninth turns the line to warning. Apps that are
    // switched off count in the total only.
    return {QString::number(enabled) + QStringLiteral(" of ") + QString::number(apps.size()) +
                QStringLiteral(" apps start with Windows"),
            enabled <= 8 ? &ShieldColors::safe : &ShieldColors::warning};
}

ColoredText startupSubtitle(const StartupApp& app) {
    // Only an enabled app slows the start. A high-impact app that is switched off falls through to
    // its kind or scope, so the line stops urging the user to turn it off.
    if (app.impact == QLatin1String("high") && app.enabled)
        return {QStringLiteral("Slows startup · you can turn it off"), &ShieldColors::warning};
    if (app.impact == QLatin1String("protection"))
        return {QStringLiteral("Keeps you protected from the moment Windows starts"), &ShieldColors::muted};
    if (app.kind == QLatin1String("login"))
        return {QStringLiteral("Login item"), &ShieldColors::muted};
    if (app.kind == QLatin1String("agent"))
        return {QStringLiteral("Runs in the background"), &ShieldColors::muted};
    if (app.scope == QLatin1String("all"))
        return {QStringLiteral("For every user"), &ShieldColors::muted};
    return {QStringLiteral("For you"), &ShieldColors::muted};
}

QString startupToast(const StartupApp& app, bool enabled) {
    if (enabled)
        return app.shownName + QStringLiteral(" will start with Windows again.");
    return app.shownName + QStringLiteral(" won't start with Windows. Your PC will start faster.");
}

ColoredText quietStatus(bool quietMode, const std::optional<QString>& reason) {
    // A reason means quiet is in force now, so it wins over the quietMode setting, even when that
    // is off.
    if (reason)
        return {QStringLiteral("Quiet now: ") + *reason, &ShieldColors::accent};
    return {quietMode ? QStringLiteral("Quiet mode is ready") : QStringLiteral("Quiet mode is off"),
            &ShieldColors::safe};
}

QString percentText(double percent) {
    return QString::number(std::isfinite(percent) ? percent : 0, 'f', 0) + QLatin1Char('%');
}

double fillOf(double value, double full) {
    // Guards the division: an unknown or zero total gives an empty bar. Otherwise 3 of 4 gives
    // 0.75, and a value above the total stops at 1.
    if (!std::isfinite(value) || full <= 0)
        return 0;
    return std::clamp(value / full, 0.0, 1.0);
}

ColorRole memoryColor(double percent) {
    // The limits are exclusive: 85 is still warning and 70 still safe. memoryAlmostFull uses the
    // same 85, so its result goes with the danger colour; change both together.
    if (percent > 85)
        return &ShieldColors::danger;
    if (percent > 70)
        return &ShieldColors::warning;
    return &ShieldColors::safe;
}

bool memoryAlmostFull(double percent) {
    return percent > 85;
}

QString processCount(qint64 count) {
    // A single process gets no suffix; three give "×3" after two spaces that set it off from the
    // name before it.
    return count > 1 ? QStringLiteral("  ×") + QString::number(count) : QString();
}

// --- Drives ---

bool needsRepair(const DriveInfo& drive) {
    // Matched exactly, case included. A drive whose health is null has an empty string here and
    // does not count. healthBadge has a text for the same two values.
    return drive.health == QLatin1String("Warning") || drive.health == QLatin1String("Unhealthy");
}

bool almostFull(const DriveInfo& drive) {
    // 90 is included, the same limit at which usageColor turns to danger, so the status line and
    // the bar agree.
    return drive.usedPercent >= 90;
}

namespace {

// An empty result tells drivesStatus that no drive was picked, which saves it a separate test.
QString namesOf(const QList<DriveInfo>& drives, bool (*pick)(const DriveInfo&)) {
    QStringList names;
    for (const DriveInfo& d : drives)
        if (pick(d))
            names << d.shownName();
    return names.join(QStringLiteral(", "));
}

} // namespace

ColoredText drivesStatus(const std::optional<QList<DriveInfo>>& drives,
                         const QList<UnmountedVolume>& unmounted) {
    if (!drives)
        return {QStringLiteral("Reading your drives…"), &ShieldColors::muted};
    // Repair comes before space and space before unmounted volumes, and only the first that
    // applies is told: a failing drive hides the fact that another is full. The line names each
    // drive in that state, joined by commas.
    if (const QString names = namesOf(*drives, needsRepair); !names.isEmpty())
        return {names + QStringLiteral(" needs repairing"), &ShieldColors::danger};
    if (const QString names = namesOf(*drives, almostFull); !names.isEmpty())
        return {names + QStringLiteral(" is almost full"), &ShieldColors::warning};
    if (!unmounted.isEmpty())
        return {QStringLiteral("A connected drive isn't mounted yet"), &ShieldColors::warning};
    return {QStringLiteral("Plenty of space on every drive"), &ShieldColors::safe};
}

std::optional<ColorRole> drivesTile(const std::optional<QList<DriveInfo>>& drives) {
    if (!drives)
        return std::nullopt;
    // Same order as drivesStatus, but unmounted volumes do not colour the tile. No colour stands
    // both for drives still being read and for drives without trouble.
    if (std::any_of(drives->begin(), drives->end(), needsRepair))
        return &ShieldColors::danger;
    if (std::any_of(drives->begin(), drives->end(), almostFull))
        return &ShieldColors::warning;
    return std::nullopt;
}

ColorRole usageColor(double usedPercent) {
    if (usedPercent >= 90)
        return &ShieldColors::danger;
    // This middle step has no match in drivesStatus: a drive at 85 percent gets a warning bar
    // while the status line does not mention it.
    if (usedPercent >= 80)
        return &ShieldColors::warning;
    return &ShieldColors::brand;
}

std::optional<QString> healthBadge(const QString& health) {
    if (health == QLatin1String("Unhealthy"))
        return QStringLiteral("Needs repair");
    if (health == QLatin1String("Warning"))
        return QStringLiteral("Worth checking");
    return std::nullopt;
}

QString driveSpace(const DriveInfo& drive) {
    return formatBytes(bytes(drive.free)) + QStringLiteral(" free of ") + formatBytes(bytes(drive.total));
}

QString rescanResult(qsizetype found) {
    // Zero and negative differences both read as nothing new.
    if (found < 1)
        return QStringLiteral("Nothing new turned up. If it's still not showing, it may need to be unplugged "
                              "and plugged back in.");
    return QStringLiteral("Found ") + QString::number(found) + QStringLiteral(" drive") +
           (found == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" to mount below.");
}

QString volumeTitle(const UnmountedVolume& volume) {
    return volume.name + QStringLiteral(" · ") + formatBytes(bytes(volume.bytes));
}

QString volumeLine(const UnmountedVolume& volume) {
    if (volume.raw)
        return QStringLiteral(
            "Connected, but Windows can't read its file system yet — mounting it lets Talvix "
            "check whether it can be repaired");
    return QStringLiteral("Connected, but Windows hasn't given it a drive letter");
}

// Compares by disk and partition, so a volume whose name or size changed is not new, and volumes
// that went away do not lower the count.
qsizetype newVolumes(const QList<UnmountedVolume>& before, const QList<UnmountedVolume>& after) {
    QSet<QString> known;
    for (const UnmountedVolume& v : before)
        known.insert(v.key());
    // A set, so a key listed twice counts once: before "1:1" and after "1:1", "2:1", "2:1" gives
    // 1.
    QSet<QString> added;
    for (const UnmountedVolume& v : after)
        if (!known.contains(v.key()))
            added.insert(v.key());
    return added.size();
}

// --- Power plans ---

QString powerTitle(bool mac) {
    return mac ? QStringLiteral("Power mode") : QStringLiteral("Power plan");
}

QString powerDescription(bool mac, bool laptop) {
    // Tested before laptop, so a portable Mac gets the macOS text and not the advice about Windows
    // plans.
    if (mac)
        return QStringLiteral(
            "Automatic runs at full speed when it's needed. Low Power Mode makes the battery last "
            "longer and the fans quieter, a little slower. macOS asks for your password to change "
            "it.");
    if (laptop)
        return QStringLiteral(
            "Balanced is best for most laptops. High performance makes games and heavy apps "
            "faster while plugged in, but uses the battery quicker.");
    return QStringLiteral("High performance keeps the processor at full speed, so apps respond faster.");
}

namespace {

// The pointer leads into power.plans: it holds only while that answer lives and its list is
// unchanged. If several plans are marked active, the first one wins.
const PowerPlan* activePlan(const PowerAnswer& power) {
    for (const PowerPlan& plan : power.plans)
        if (plan.active)
            return &plan;
    return nullptr;
}

} // namespace

QString powerStatus(const std::optional<PowerAnswer>& power) {
    if (!power)
        return QStringLiteral("Reading your power plan…");
    // Comes before the search for the active plan, so a PC without plans is not said to use an
    // unknown one.
    if (!power->supported)
        return QStringLiteral("Power plans aren't available on this PC");
    const PowerPlan* active = activePlan(*power);
    return QStringLiteral("Using ") + (active ? active->name : QStringLiteral("an unknown plan"));
}

bool powerDotWarning(const std::optional<PowerAnswer>& power) {
    const PowerPlan* active = power ? activePlan(*power) : nullptr;
    // Warns for the two plans that save power at the cost of speed. An unread answer or one
    // without an active plan gives no warning.
    return active && (active->guid == kPowerSaverPlan || active->guid == kLowPowerMode);
}

QList<PowerPlan> powerRows(const PowerAnswer& power) {
    QList<PowerPlan> rows = power.plans;
    const bool listed = std::any_of(rows.begin(), rows.end(),
                                    [](const PowerPlan& p) { return p.guid == kHighPerformancePlan; });
    // Offers the plan only where it can apply: not when the engine already lists it, which would
    // give two rows with one guid, and not on a Mac or where plans are unsupported. The last
    // field, extra, marks the row as added here.
    if (!listed && !power.mac && power.supported)
        rows.append({kHighPerformancePlan, QStringLiteral("High performance"), false, std::nullopt, true});
    return rows;
}

// --- App updates ---

qsizetype securityFixes(const UpdateAnswer& updates) {
    return std::count_if(updates.apps.begin(), updates.apps.end(),
                         [](const UpdateApp& a) { return a.security; });
}

ColoredText updaterStatus(const UpdateAnswer& updates) {
    if (updates.apps.isEmpty())
        return {QStringLiteral("All your apps are up to date"), &ShieldColors::safe};
    // Security fixes push the plain count aside: of 5 updates with 2 security fixes, the line
    // speaks of the 2 only.
    const qsizetype security = securityFixes(updates);
    if (security == 0)
        return {QString::number(updates.apps.size()) + QStringLiteral(" updates available"),
                &ShieldColors::accent};
    if (security == 1)
        return {QStringLiteral("1 update fixes security holes"), &ShieldColors::warning};
    return {QString::number(security) + QStringLiteral(" updates fix security holes"),
            &ShieldColors::warning};
}

QStringList batchIds(const UpdateAnswer& updates) {
    QStringList ids;
    for (const UpdateApp& app : updates.apps)
        if (app.security && app.id && !app.ownUpdater())
            ids << *app.id;
    return ids;
}

QString batchLabel(qsizetype count) {
    return QStringLiteral("Update all security fixes (") + QString::number(count) + QLatin1Char(')');
}

QString updatingToast(const QStringList& ids) {
    // A single app is named by its id, since names are not passed in. An empty list would read "0
    // apps", so callers should have at least one id.
    if (ids.size() == 1)
        return QStringLiteral("Updating ") + ids.first() +
               QStringLiteral(". Windows may ask for permission.");
    return QStringLiteral("Updating ") + QString::number(ids.size()) +
           QStringLiteral(" apps, one after another.");
}

QString versionLine(const UpdateApp& app) {
    QString line = app.version + QStringLiteral(" → ") + app.available;
    // The source is left out when it is missing or empty, so the line does not end in a bare
    // "from".
    if (app.source && !app.source->isEmpty())
        line += QStringLiteral(" · from ") + *app.source;
    return line;
}

RowEnd rowEnd(const UpdateApp& app, const std::optional<UpdateJob>& job) {
    if (job && job->state == QLatin1String("running"))
        return RowEnd::updating;
    if (job && job->state == QLatin1String("done"))
        return RowEnd::done;
    if (job && job->state == QLatin1String("failed"))
        return RowEnd::retry;
    // Without a job, or with a state other than the three above, the row offers its normal action.
    // A job's state comes first, so a failed app with its own updater shows Retry, not "Open to
    // update".
    return app.ownUpdater() ? RowEnd::openToUpdate : RowEnd::update;
}

QString rowEndLabel(RowEnd end) {
    switch (end) {
    case RowEnd::retry:
        return QStringLiteral("Retry");
    case RowEnd::openToUpdate:
        return QStringLiteral("Open to update");
    case RowEnd::update:
        return QStringLiteral("Update");
    // Covers updating and done, which have no button text. A new RowEnd value would also land here
    // and get an empty label without a compiler warning.
    default:
        return {};
    }
}

} // namespace talvix::performance
