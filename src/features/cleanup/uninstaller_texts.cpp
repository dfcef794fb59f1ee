/*
 * Turns the list of programs into the words and the row order the card shows. Nothing is kept
 * between calls, so each result depends on the arguments alone. The order comes back as indices
 * into the list passed in, not as copies, so they hold only while that list is unchanged. The row
 * limit and the text of the button under the list test the same conditions, an empty query and
 * more than kFirstRows programs, and must change together.
 */
#include "features/cleanup/uninstaller_texts.h"

#include "core/format/format.h"

#include <QStringList>
#include <algorithm>

namespace talvix::cleanup {

// One finding wins: a single unwanted program hides any number of trials, and the total size shows
// only when both counts are zero.
UninstallerStatus uninstallerStatus(const QList<Program>& programs) {
    int unwanted = 0;
    int trials = 0;
    qint64 total = 0;
    for (const Program& p : programs) {
        // The bool adds as 0 or 1.
        unwanted += p.pup.has_value();
        trials += p.trialware;
        // A negative size counts as zero, so it can't lower the total.
        total = addBytes(total, std::max<qint64>(0, p.bytes));
    }
    if (unwanted > 0)
        return {QStringLiteral("%1 unwanted %2 found")
                    .arg(unwanted)
                    .arg(unwanted == 1 ? QStringLiteral("program") : QStringLiteral("programs")),
                UninstallerTone::danger};
    if (trials > 0)
        return {QStringLiteral("%1 trial %2 the PC maker added")
                    .arg(trials)
                    .arg(trials == 1 ? QStringLiteral("app") : QStringLiteral("apps")),
                UninstallerTone::warning};
    return {QStringLiteral("%1 programs using %2").arg(programs.size()).arg(formatBytes(total)),
            UninstallerTone::plain};
}

QString programDetail(const Program& p) {
    QStringList parts;
    if (p.pup)
        parts << QStringLiteral("Unwanted: it ") + *p.pup;
    if (p.protectedRemoval)
        parts << QStringLiteral("Protects itself from being uninstalled");
    if (!p.publisher.isEmpty())
        parts << p.publisher;
    if (p.installed)
        parts << QStringLiteral("installed ") + *p.installed;
    return parts.join(QStringLiteral(" · "));
}

QList<int> shownPrograms(const QList<Program>& programs, const QString& query, const QString& sortKey,
                         bool showAll) {
    const QString needle = query.toLower();
    QList<int> out;
    out.reserve(programs.size());
    // The match is case-sensitive and only the needle is lowered here, so searchText has to be in
    // lower case already.
    for (int i = 0; i < programs.size(); ++i)
        if (needle.isEmpty() || programs.at(i).searchText.contains(needle))
            out.append(i);
    // Dates are compared as text, latest first, and a program without one compares as empty and
    // goes last. Any key other than "date" or "name" sorts by size, largest first.
    const auto within = [&](const Program& a, const Program& b) {
        if (sortKey == QLatin1String("date"))
            return a.installed.value_or(QString()) > b.installed.value_or(QString());
        if (sortKey == QLatin1String("name"))
            return a.nameKey < b.nameKey;
        return a.bytes > b.bytes;
    };
    // Stable, so programs that tie on rank and key keep the order of the list.
    std::stable_sort(out.begin(), out.end(), [&](int x, int y) {
        const Program& a = programs.at(x);
        const Program& b = programs.at(y);
        if (a.rank() != b.rank())
            return a.rank() > b.rank();
        return within(a, b);
    });
    // Cut only after sorting, so the rows kept are the top ones: 25 programs give 10 indices,
    // while a search gives all its matches.
    if (!showAll && needle.isEmpty() && out.size() > kFirstRows)
        out.resize(kFirstRows);
    return out;
}

std::optional<QString> showAllText(int programs, const QString& query, bool showAll) {
    // With 10 programs there is no button; with 11 it reads "Show all 11".
    if (!query.isEmpty() || programs <= kFirstRows)
        return std::nullopt;
    return showAll ? QStringLiteral("Show fewer") : QStringLiteral("Show all %1").arg(programs);
}

QString removeCountText(int chosen) {
    return QStringLiteral("Remove %1").arg(chosen);
}

QString vendorButtonText(const RemovalTool& tool) {
    return tool.vendor + QStringLiteral("'s remover");
}

QString stillInstalledText(const QString& name) {
    return name + QStringLiteral(" is still installed. Finish its uninstaller first.");
}

QString leftoversMovedText(qint64 moved) {
    return QStringLiteral("Moved %1 leftovers to the Recycle Bin.").arg(moved);
}

QString bloatRemovedText(qint64 removed) {
    return QStringLiteral(
               "Removed %1 preinstalled apps. You can get any of them back from the Microsoft Store.")
        .arg(removed);
}

} // namespace talvix::cleanup
