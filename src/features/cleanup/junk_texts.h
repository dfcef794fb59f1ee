#pragma once

// The junk cleaner's words, colours and small sums, as pure functions.

#include "core/theme/shield_colors.h"
#include "features/cleanup/junk_answers.h"
#include "kit/rocket_step.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace talvix::cleanup {

class JunkSelection;

inline constexpr qint64 kWarnAbove = 1073741824; // 1 GiB found turns the dot to the warning colour

inline const QString kJunkDescription = QStringLiteral(
    "Free up space taken by temporary files, browser and app caches, crash reports and the Recycle Bin. "
    "Deep also checks the Windows Update cache, thumbnails, error reports, Android Studio and other "
    "developer tools' caches, and old installers. Open a category to choose exactly what goes. Files in "
    "use are never touched.");

// The icon of a category key; a plain file icon for a key neither catalogue holds.
QString iconFor(const QString& key);

// Bytes above 0 only, largest first (equal sizes keep the engine's order).
QList<JunkCategory> shownCategories(QList<JunkCategory> answer);

// The card's status line and whether its dot warns.
struct JunkStatus {
    QString text;
    bool muted = false; // no result: the muted dot
    bool warning = false;
};
struct JunkStatusInput {
    bool hasResult = false;
    bool scanning = false;
    bool refreshing = false;
    bool deep = false;
    qint64 found = 0;
    qint64 selected = 0;
    qint64 freed = 0;
};
JunkStatus junkStatus(const JunkStatusInput& in);

QString scanButtonText(bool deep, bool scanning);

// The note line under a category's name.
struct CategoryNote {
    enum class Kind { blocked, mixed, size };
    Kind kind = Kind::size;
    QString text;
};
CategoryNote categoryNote(const JunkCategory& category, const JunkSelection& selection);

// The programs that hold the category's parts, in order of first appearance.
QStringList blockingPrograms(const JunkCategory& category);

QString partsFootnote(const JunkCategory& category); // "…and 120 smaller ones, …"; empty for none
QString wholeCategoryText(const JunkCategory& category);
QString partInUseLine(const JunkPart& part); // "Quit Google Chrome to clean this"
QString partInUseTip(const JunkPart& part);  // "In use by Google Chrome"
// For each part: the section heading before it, or none. Only parts of more than one section
// carry headings.
QList<std::optional<QString>> sectionHeadings(const QList<JunkPart>& parts);

// The clean flow.
QList<RocketStep> cleanSteps(const QList<JunkCategory>& chosen);
QString cleanSummary(const CleanOutcome& outcome, bool anyToBin);

// The summary: the palette, its entries and the split bar's weights.
QList<QColor> junkPalette(const ShieldColors& colors);
// The palette entry (0..6) of a category at `position` in the list, or of one not in it (-1).
int paletteIndex(int position);
struct SummaryEntry {
    QString name;
    qint64 bytes = 0;
    int palette = 0;
    std::optional<QString> key; // none for "Everything else"
};
QList<SummaryEntry> summaryEntries(const QList<JunkCategory>& categories);
// One weight per entry whose bytes are above 0 (none when the total is 0).
QList<int> splitWeights(const QList<SummaryEntry>& entries);
QString summaryFoundLine(qint64 selected); // "found  ·  1.2 GB selected"

// The scan progress view.
double ringTarget(int steps, int step);
QString ringPercent(double fraction); // "13%"
QString progressPill(int steps, int step);
QString progressHeadline(int steps, const QString& category);
QString middlePath(const QString& path);
int stepGap(int steps);

} // namespace talvix::cleanup
