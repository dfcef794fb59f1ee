/*
 * Turns scan results, selection and progress into the words, colours and numbers the views show.
 * The functions keep no state, so a result depends only on the arguments. For the summary they
 * build on each other: shownCategories sorts by size, summaryEntries gives the first six places
 * their own entry and folds the remainder into one, and splitWeights turns those entries into bar
 * widths. The palette positions used by summaryEntries, paletteIndex and junkPalette have to stay
 * in step.
 */
#include "features/cleanup/junk_texts.h"

#include "core/format/format.h"
#include "features/cleanup/junk_selection.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace talvix::cleanup {

namespace {

struct CatalogueEntry {
    const char* key;
    const char* icon;
};

// The scan's categories by key: the quick scan's first, then those only the deep one covers.
constexpr CatalogueEntry kCatalogue[] = {
    {"temp", "folder_delete"},
    {"browser", "public"},
    {"crash", "bug_report"},
    {"windows_temp", "web_asset"},
    {"shaders", "sports_esports"},
    {"app_caches", "apps"},
    {"recycle", "delete"},
    {"update_cache", "system_update_alt"},
    {"ide_caches", "code"},
    {"dev_caches", "terminal"},
    {"windows_system", "web_asset"},
    {"android_emulators", "android"},
    {"docker", "view_in_ar"},
    {"jenkins", "engineering"},
    {"conda", "inventory_2"},
    {"iphone_backups", "phone_iphone"},
    {"android_avds", "phone_android"},
    {"sdk_versions", "layers"},
    {"language_versions", "data_object"},
    {"ai_models", "psychology"},
    {"installers", "install_desktop"},
    {"delivery_opt", "share"},
    {"thumbnails", "image"},
    {"error_reports", "report"},
    {"opera_cache", "public"},
    {"partial_downloads", "download"},
};

} // namespace

// Keys are compared exactly, case included, so "Temp" would miss "temp" and get the fallback icon.
QString iconFor(const QString& key) {
    for (const CatalogueEntry& e : kCatalogue) {
        if (key == QLatin1String(e.key))
            return QString::fromLatin1(e.icon);
    }
    return QStringLiteral("description");
}

// Works on its own copy of the list, so the caller's order is untouched. The comparison must stay
// a strict "greater than": std::stable_sort requires that equal elements compare false both ways.
QList<JunkCategory> shownCategories(QList<JunkCategory> answer) {
    answer.removeIf([](const JunkCategory& c) { return c.bytes <= 0; });
    std::stable_sort(answer.begin(), answer.end(),
                     [](const JunkCategory& a, const JunkCategory& b) { return a.bytes > b.bytes; });
    return answer;
}

// The order of the checks decides what is shown. Without a result the byte counts are ignored;
// with one, `scanning` is not looked at, so the numbers stay up during another scan. A refresh
// takes precedence over the found line, though the warning still follows `found`. Exactly
// kWarnAbove bytes do not warn yet.
JunkStatus junkStatus(const JunkStatusInput& in) {
    JunkStatus s;
    if (!in.hasResult) {
        s.muted = true;
        if (in.scanning)
            s.text = in.deep ? QStringLiteral("Doing a deep scan of your PC…")
                             : QStringLiteral("Measuring how much junk there is…");
        else
            s.text = QStringLiteral("Not scanned yet");
        return s;
    }
    s.warning = in.found > kWarnAbove;
    if (in.refreshing)
        s.text = QStringLiteral("Freed ") + formatBytes(in.freed) + QStringLiteral(" · updating the list…");
    else if (in.found > 0)
        s.text = formatBytes(in.selected) + QStringLiteral(" selected of ") + formatBytes(in.found) +
                 QStringLiteral(" found");
    else
        s.text = QStringLiteral("No junk found");
    return s;
}

QString scanButtonText(bool deep, bool scanning) {
    if (scanning)
        return QStringLiteral("Scanning…");
    return deep ? QStringLiteral("Deep scan") : QStringLiteral("Quick scan");
}

// Parts held by A, B and A again give A, B. The search through the names is linear and keeps their
// order.
QStringList blockingPrograms(const JunkCategory& category) {
    QStringList names;
    for (const JunkPart& part : category.parts) {
        if (part.inUse() && !names.contains(part.blockedBy))
            names.append(part.blockedBy);
    }
    return names;
}

// Blocked is tested first, so a category with no free part names the programs to quit instead of a
// selection. The listsParts() check keeps categories without a parts list out of that case. Fully
// ticked and fully unticked categories both end at the plain size.
CategoryNote categoryNote(const JunkCategory& category, const JunkSelection& selection) {
    if (category.listsParts() && freePartCount(category) == 0)
        return {CategoryNote::Kind::blocked, formatBytes(category.bytes) + QStringLiteral(" · quit ") +
                                                 blockingPrograms(category).join(QStringLiteral(", ")) +
                                                 QStringLiteral(" to clean")};
    if (selection.state(category) == Qt::PartiallyChecked)
        return {CategoryNote::Kind::mixed, formatBytes(selection.selectedOf(category)) +
                                               QStringLiteral(" of ") + formatBytes(category.bytes) +
                                               QStringLiteral(" selected")};
    return {CategoryNote::Kind::size, formatBytes(category.bytes)};
}

QString partsFootnote(const JunkCategory& category) {
    if (category.moreParts <= 0)
        return {};
    return QStringLiteral("…and ") + QString::number(category.moreParts) +
           QStringLiteral(" smaller ones, cleaned with the rest when all are ticked.");
}

QString wholeCategoryText(const JunkCategory& category) {
    return QStringLiteral("Ticked, this empties it completely: ") + formatBytes(category.bytes) +
           QStringLiteral(".");
}

QString partInUseLine(const JunkPart& part) {
    return QStringLiteral("Quit ") + part.blockedBy + QStringLiteral(" to clean this");
}

QString partInUseTip(const JunkPart& part) {
    return QStringLiteral("In use by ") + part.blockedBy;
}

// The first pass only finds out whether a second section exists; an empty list skips the loop, so
// first() is not called on it. The second pass sets a heading wherever the section differs from
// the part before: A, A, B gives "A", none, "B". Parts of one section should be adjacent, or its
// heading repeats.
QList<std::optional<QString>> sectionHeadings(const QList<JunkPart>& parts) {
    QList<std::optional<QString>> headings(parts.size());
    bool several = false;
    for (const JunkPart& part : parts) {
        if (part.section != parts.first().section) {
            several = true;
            break;
        }
    }
    if (!several)
        return headings;
    // Being optional, it makes the first part get a heading even if that part's section is an
    // empty string.
    std::optional<QString> last;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!last || parts[i].section != *last) {
            last = parts[i].section;
            headings[i] = parts[i].section.toUpper();
        }
    }
    return headings;
}

QList<RocketStep> cleanSteps(const QList<JunkCategory>& chosen) {
    QList<RocketStep> steps;
    for (const JunkCategory& c : chosen) {
        // At most five steps are shown; with eight chosen categories the last three get no step of
        // their own.
        if (steps.size() == 5)
            break;
        steps.append({QStringLiteral("Clearing ") + c.name.toLower() + QStringLiteral("…"),
                      c.name + QStringLiteral(" cleared")});
    }
    return steps;
}

// Each optional sentence brings its own leading space, so any combination joins correctly. An
// unknown freed amount is written as zero bytes. The Recycle Bin sentence depends on `anyToBin`
// alone, not on the outcome.
QString cleanSummary(const CleanOutcome& outcome, bool anyToBin) {
    QString s = QStringLiteral("Freed ") + formatBytes(outcome.freedBytes.value_or(0)) + QStringLiteral(".");
    if (anyToBin)
        s += QStringLiteral(" Installers went to the Recycle Bin, so you can still get them back.");
    if (outcome.skipped >= 1)
        s += QStringLiteral(" ") + QString::number(outcome.skipped) +
             QStringLiteral(" files were in use and were left alone.");
    if (!outcome.blockedBy.isEmpty())
        s += QStringLiteral(" Left for when you quit ") + outcome.blockedBy.join(QStringLiteral(", ")) +
             QStringLiteral(".");
    return s;
}

QList<QColor> junkPalette(const ShieldColors& c) {
    QColor rest = c.muted;
    // Scales the colour's existing opacity instead of replacing it: 0.8 becomes 0.44. This last
    // colour, at index 6, is the shared one for everything past the first six.
    rest.setAlphaF(rest.alphaF() * 0.55f);
    return {c.brand, c.accent, QColor(0x8B, 0x5C, 0xF6), c.warning, c.safe, QColor(0xEC, 0x48, 0x99), rest};
}

// Position 5 keeps its own colour, while 6 and -1 both get the shared one.
int paletteIndex(int position) {
    return position >= 0 && position < 6 ? position : 6;
}

// Picks by position, not size, so the list should already be sorted largest first. Sizes 80, 70,
// 60, 50, 40, 30, 20 and 10 give six entries and an "Everything else" of 360 - 330 = 30. That
// entry has no key, since it stands for several categories, and is left out when nothing remains.
QList<SummaryEntry> summaryEntries(const QList<JunkCategory>& categories) {
    QList<SummaryEntry> entries;
    qint64 total = 0;
    qint64 firstSix = 0;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const JunkCategory& c = categories[i];
        total = addBytes(total, c.bytes);
        if (i < 6) {
            firstSix = addBytes(firstSix, c.bytes);
            entries.append({c.name, c.bytes, int(i), c.key});
        }
    }
    if (total - firstSix > 0)
        entries.append({QStringLiteral("Everything else"), total - firstSix, 6, std::nullopt});
    return entries;
}

QList<int> splitWeights(const QList<SummaryEntry>& entries) {
    qint64 total = 0;
    for (const SummaryEntry& e : entries)
        total = addBytes(total, e.bytes);
    QList<int> weights;
    if (total <= 0)
        return weights;
    for (const SummaryEntry& e : entries) {
        if (e.bytes <= 0)
            continue;
        // The share is in thousandths, rounded half up, and at least 1 so that a tiny entry still
        // gets a segment. Bytes of 7000, 2999 and 1 give 700, 300 and 1, which add up to 1001, so
        // the weights are only meaningful relative to their sum.
        const double share = double(e.bytes) / double(total) * 1000.0;
        weights.append(std::max(1, int(std::floor(share + 0.5))));
    }
    return weights;
}

QString summaryFoundLine(qint64 selected) {
    return QStringLiteral("found  ·  ") + formatBytes(selected) + QStringLiteral(" selected");
}

// Aims at the middle of the running step: step 3 of 10 gives 2.5 / 10 = 0.25, and step 10 gives
// 0.95, so the ring is not full while the last step runs. Step 0 is clamped to 0.
double ringTarget(int steps, int step) {
    if (steps <= 0)
        return 0;
    return std::clamp(step - 0.5, 0.0, double(steps)) / steps;
}

QString ringPercent(double fraction) {
    // Rounds half up: 0.125 becomes 12.5 and is shown as "13%".
    return QString::number(qint64(std::floor(fraction * 100 + 0.5))) + QStringLiteral("%");
}

QString progressPill(int steps, int step) {
    if (steps <= 0)
        return QStringLiteral("Getting ready");
    return QStringLiteral("Step ") + QString::number(step) + QStringLiteral(" of ") + QString::number(steps);
}

QString progressHeadline(int steps, const QString& category) {
    if (steps <= 0)
        return QStringLiteral("Finding what to look at");
    return QStringLiteral("Checking ") + category;
}

// Keeps 35 characters of the start and 36 of the end around the ellipsis, 72 in all, so a
// shortened path is exactly as long as the limit. The end holds the file name.
QString middlePath(const QString& path) {
    if (path.size() <= 72)
        return path;
    return path.left(35) + QChar(0x2026) + path.right(36);
}

// 24 steps still get a gap of 4; from 25 on it is 2, which leaves more of the width to the steps.
int stepGap(int steps) {
    return steps >= 25 ? 2 : 4;
}

} // namespace talvix::cleanup
