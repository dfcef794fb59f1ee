#pragma once

// The finder's engine answers, read once at the edge: a search job of either mode, and the outcome
// of a move to the Recycle Bin or a shred.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::cleanup {

struct FoundFile {
    QString path;
    qint64 bytes = 0;    // a copy in a set: the set's size
    qint64 modified = 0; // seconds since 1970-01-01 UTC
};

// Identical files, the oldest first: the one to keep.
struct DuplicateSet {
    qint64 bytes = 0; // one copy
    qint64 wasted = 0;
    QList<FoundFile> files;
};

struct FinderJob {
    QString state = QStringLiteral("idle"); // "idle", "running", "done" or "failed"
    std::optional<qint64> scanned;
    QList<FoundFile> large;   // mode "large"
    QList<DuplicateSet> sets; // mode "duplicates"

    bool running() const { return state == QLatin1String("running"); }
    bool empty() const { return large.isEmpty() && sets.isEmpty(); }
};

// A job of `mode`. A missing or unknown "state" reads as "idle", a "result" that is no list as
// none. Throws ModelError for an entry with a missing or mistyped key.
FinderJob finderJobFrom(const QJsonObject& answer, const QString& mode);

// What a move or a shred did. "bytes" of a shred is optional.
struct FilesOutcome {
    qint64 done = 0;
    std::optional<qint64> bytes;
    QStringList failed;  // in use, left alone
    QStringList refused; // protected, refused
};

// Throws ModelError for a missing or mistyped count or size.
FilesOutcome recycleOutcomeFrom(const QJsonObject& answer);
FilesOutcome shredOutcomeFrom(const QJsonObject& answer);

} // namespace talvix::cleanup
