/*
 * Builds the finder's user-visible texts from jobs, outcomes and paths: the status line, button
 * labels, the shred question, toasts and the parts of a file row. The functions keep no state and
 * change nothing, so they can be called on each repaint. A null job means that no answer has been
 * read for the mode yet.
 */
#include "features/cleanup/finder_texts.h"

#include "core/format/format.h"

#include <QDateTime>

namespace talvix::cleanup {

namespace {

// ", 2 in use and left alone" and ", 1 protected Windows or Talvix items refused", as the
// shredder counts them.
QString leftAlone(const FilesOutcome& o) {
    QString out;
    if (!o.failed.isEmpty())
        out += QStringLiteral(", %1 in use and left alone").arg(o.failed.size());
    if (!o.refused.isEmpty())
        out += QStringLiteral(", %1 protected Windows or Talvix items refused").arg(o.refused.size());
    return out;
}

} // namespace

// The flag is true only for a finished search that found something. The state is tested before the
// lists, so a running or failed job never shows a count of results, even if it carries some.
FinderStatus finderStatus(const QString& mode, const FinderJob* job) {
    const bool duplicates = mode == QLatin1String("duplicates");
    if (!job)
        return {QStringLiteral("Not searched yet"), false};
    if (job->state == QLatin1String("running"))
        return {QStringLiteral("Looking through %1 files…").arg(job->scanned.value_or(0)), false};
    if (job->state == QLatin1String("failed"))
        return {QStringLiteral("The search stopped. Try again."), false};
    if (job->state != QLatin1String("done"))
        return {QStringLiteral("Not searched yet"), false};
    if (!duplicates) {
        if (job->large.isEmpty())
            return {QStringLiteral("No files over 100 MB"), false};
        return {QStringLiteral("%1 big files found").arg(job->large.size()), true};
    }
    if (job->sets.isEmpty())
        return {QStringLiteral("No duplicate files found"), false};
    qint64 wasted = 0;
    for (const DuplicateSet& s : job->sets)
        wasted += s.wasted;
    return {QStringLiteral("%1 sets of duplicates, %2 wasted").arg(job->sets.size()).arg(formatBytes(wasted)),
            true};
}

QString searchButtonText(const FinderJob* job) {
    if (job && job->running())
        return QStringLiteral("Searching…");
    // A running job has returned above, so "Search again" is left for a done or a failed one.
    if (!job || job->state == QLatin1String("idle"))
        return QStringLiteral("Search my files");
    return QStringLiteral("Search again");
}

QString moveButtonText(qsizetype count, qint64 bytes) {
    return QStringLiteral("Move %1 to Recycle Bin · %2").arg(count).arg(formatBytes(bytes));
}

QString shredQuestion(qsizetype count) {
    return QStringLiteral("Shred %1 %2?")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

FinderToast moveToast(const FilesOutcome& o) {
    QString text = QStringLiteral("Moved %1 files to the Recycle Bin").arg(o.done);
    if (o.bytes)
        text += QStringLiteral(", freeing ") + formatBytes(*o.bytes);
    // The parts from leftAlone start with a comma and have no full stop, so they must come before
    // the one that ends the sentence here.
    text += leftAlone(o) + QStringLiteral(". Empty the Recycle Bin to get the space back.");
    return {QStringLiteral("Files removed"), text};
}

FinderToast shredToast(const FilesOutcome& o) {
    QString text = QStringLiteral("Shredded %1 files").arg(o.done);
    if (o.bytes)
        text += QStringLiteral(", freeing ") + formatBytes(*o.bytes);
    text += leftAlone(o) + QStringLiteral(". They cannot be recovered.");
    return {QStringLiteral("Files shredded"), text};
}

QString fileName(const QString& path) {
    // Takes whichever separator comes last. Without one the cut is -1 and the whole path is the
    // name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString fileFolder(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // Keeps the separator, so folder and name together give the path again: "C:/a/b.txt" splits
    // into "C:/a/" and "b.txt". A path without a separator has an empty folder.
    return path.left(cut + 1);
}

QString fileLine(const FoundFile& file) {
    // The time is turned into local time before the date is taken, so 23:30 UTC already counts as
    // the next day at UTC+1. Day and month are not padded: 5 March 2024 reads 5/3/2024.
    const QDate day = QDateTime::fromSecsSinceEpoch(file.modified).toLocalTime().date();
    return fileFolder(file.path) + QStringLiteral(" · ") +
           QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

} // namespace talvix::cleanup
