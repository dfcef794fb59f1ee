#pragma once

// The finder's texts, apart from its views: the status line, the buttons, the toasts of a move
// and a shred, the shred question and the lines of a file row.

#include "features/cleanup/finder_answers.h"

#include <QString>

namespace talvix::cleanup {

inline const QString kFinderDescription = QStringLiteral(
    "Find what fills your drive: big files you may not need, and copies of the same file. Only your own "
    "folders are searched, and removed files go to the Recycle Bin, so you can get them back.");
inline const QString kShredWarning = QStringLiteral(
    "Each file is overwritten, then deleted. It skips the Recycle Bin and cannot be recovered, by Talvix or "
    "anyone else. Use this only for files you never want back, like ones with sensitive data.");

struct FinderStatus {
    QString text;
    bool accent = false; // a result to show: the accent dot, else the muted one
};
// The status line of the shown mode's job (none: not read yet).
FinderStatus finderStatus(const QString& mode, const FinderJob* job);

// "Searching…" while running, "Search my files" before any search, else "Search again".
QString searchButtonText(const FinderJob* job);
// "Move 3 to Recycle Bin · 1.2 GB".
QString moveButtonText(qsizetype count, qint64 bytes);
// "Shred 1 file?", "Shred 2 files?".
QString shredQuestion(qsizetype count);

struct FinderToast {
    QString title;
    QString text;
};
// What a move or a shred did, shown as a success toast; it names the files left alone (in use or
// refused), which stay listed.
FinderToast moveToast(const FilesOutcome& outcome);
FinderToast shredToast(const FilesOutcome& outcome);

// A file row's lines: the name after the last "/" or "\", the folder before it (its separator
// kept) and " · " with the day of `modified` in local time ("4/11/2023").
QString fileName(const QString& path);
QString fileFolder(const QString& path);
QString fileLine(const FoundFile& file);

} // namespace talvix::cleanup
