#pragma once

// What the performance page's cards say and in which colour, as pure functions of the answers.

#include "core/theme/shield_colors.h"
#include "features/performance/performance_answers.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::performance {

// A colour of the app's set, picked when painting (so a theme change repaints right).
using ColorRole = QColor ShieldColors::*;

// A text with the colour it is shown in (a status line and its dot, a subtitle).
struct ColoredText {
    QString text;
    ColorRole color;
    bool operator==(const ColoredText&) const = default;
};

// The error sentence of a failed first load, while the card retries.
QString tryingAgain(const QString& error);
// "Show all " and the number; for the heavy apps with " apps" behind it.
QString showAllLabel(qsizetype count, bool apps = false);
inline const QString kShowFewer = QStringLiteral("Show fewer");
// The show-all button under a list cut at `rows`: none while every item fits.
std::optional<QString> showAllButton(qsizetype count, int rows, bool showingAll, bool apps = false);

// --- PC health ---
// The whole part of the score, 0 to 100.
int wholeScore(double score);
ColorRole healthColor(qsizetype issues, int score);
QString healthHeadline(qsizetype issues);
QString optimiseLabel(double junkBytes, bool busy);
QString bootLastText(std::optional<double> last);
// Bar heights in px, left to right (oldest start first), for a history listed newest first.
QList<double> bootBarHeights(const QList<double>& newestFirst);
QString bootCaption(qsizetype starts);
// The icon and, when the issue has one, the button of an issue row.
struct FixButton {
    QString icon;
    std::optional<QString> label;
    bool operator==(const FixButton&) const = default;
};
FixButton fixButton(const QString& fix);
ColorRole severityColor(const QString& severity);
QString optimiseSummary(const QJsonObject& answer);
QString boostSummary(const QJsonObject& answer);

// --- Start-up apps and light and quiet ---
inline constexpr int kStartupRows = 7;
inline constexpr int kHeavyRows = 6;
ColoredText startupStatus(const QList<StartupApp>& apps);
ColoredText startupSubtitle(const StartupApp& app);
QString startupToast(const StartupApp& app, bool enabled);
ColoredText quietStatus(bool quietMode, const std::optional<QString>& reason);
// "73%": no decimals.
QString percentText(double percent);
// value / full, clamped to 0..1.
double fillOf(double value, double full);
ColorRole memoryColor(double percent);
bool memoryAlmostFull(double percent);
// "  ×3" behind a heavy app of several processes, else empty.
QString processCount(qint64 count);

// --- Drives ---
bool needsRepair(const DriveInfo& drive);
bool almostFull(const DriveInfo& drive);
// None while there is no drive list yet.
ColoredText drivesStatus(const std::optional<QList<DriveInfo>>& drives,
                         const QList<UnmountedVolume>& unmounted);
// The icon tile's colour; none for the brand gradient.
std::optional<ColorRole> drivesTile(const std::optional<QList<DriveInfo>>& drives);
ColorRole usageColor(double usedPercent);
std::optional<QString> healthBadge(const QString& health);
QString driveSpace(const DriveInfo& drive);
QString rescanResult(qsizetype found);
QString volumeTitle(const UnmountedVolume& volume);
QString volumeLine(const UnmountedVolume& volume);
// New volume keys in `after` that `before` did not have.
qsizetype newVolumes(const QList<UnmountedVolume>& before, const QList<UnmountedVolume>& after);

// --- Power plans ---
inline const QString kHighPerformancePlan = QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
inline const QString kPowerSaverPlan = QStringLiteral("a1841308-3542-4fdc-b7b6-cbdb24a5c5c9");
inline const QString kLowPowerMode = QStringLiteral("low-power");
QString powerTitle(bool mac);
QString powerDescription(bool mac, bool laptop);
// None while there is no answer yet.
QString powerStatus(const std::optional<PowerAnswer>& power);
bool powerDotWarning(const std::optional<PowerAnswer>& power);
// The plans in the engine's order, and the hidden High performance plan where Windows offers it.
QList<PowerPlan> powerRows(const PowerAnswer& power);

// --- App updates ---
inline constexpr int kUpdateRows = 8;
ColoredText updaterStatus(const UpdateAnswer& updates);
// Security fixes the package manager can update (no "app--" ids), in list order.
QStringList batchIds(const UpdateAnswer& updates);
qsizetype securityFixes(const UpdateAnswer& updates);
QString batchLabel(qsizetype count);
QString updatingToast(const QStringList& ids);
QString versionLine(const UpdateApp& app);
enum class RowEnd { updating, done, retry, openToUpdate, update };
RowEnd rowEnd(const UpdateApp& app, const std::optional<UpdateJob>& job);
// The row's button text ("Retry", "Open to update", "Update"); empty for the others.
QString rowEndLabel(RowEnd end);

} // namespace talvix::performance
