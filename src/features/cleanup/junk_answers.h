#pragma once

// The junk cleaner's engine answers, read once at the edge: the scan's categories, the progress
// report of a running scan and the outcome of a clean.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::cleanup {

// One thing the user can choose inside a category (a browser profile's cache, a log folder).
struct JunkPart {
    QString id;
    QString section;
    QString name;
    QString path;
    qint64 bytes = 0;
    QString blockedBy; // empty: free; else the program that holds it open
    QString note;

    bool inUse() const { return !blockedBy.isEmpty(); }
};

struct JunkCategory {
    QString key;
    QString name;
    QString description;
    qint64 bytes = 0;
    bool deep = false;     // only the deep scan covers it
    bool defaultOn = true; // ticked after a scan
    bool toBin = false;    // its files go to the Recycle Bin
    QList<JunkPart> parts;
    qint64 moreParts = 0; // smaller parts the engine did not list

    // An empty list counts as none.
    bool listsParts() const { return !parts.isEmpty(); }
};

// The scan answer, as sent (the card filters and sorts). Throws ModelError for a missing or
// mistyped key.
QList<JunkCategory> junkCategoriesFrom(const QJsonArray& answer);

struct JunkProgress {
    bool scanning = false;
    int steps = 0;
    int step = 0;
    QString category;
    QString key;
    QString path;
    qint64 found = 0;
};

// Throws ModelError for a key of the wrong type.
JunkProgress junkProgressFrom(const QJsonObject& answer);

struct CleanOutcome {
    std::optional<qint64> freedBytes;
    qint64 skipped = 0;
    QStringList blockedBy;
};

// Throws ModelError for a key of the wrong type.
CleanOutcome cleanOutcomeFrom(const QJsonObject& answer);

} // namespace talvix::cleanup
