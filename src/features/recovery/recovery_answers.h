#pragma once

// The engine answers the recovery page and its cards show, read once at the edge. The readers
// are lenient: a missing key, or one of another type, reads as none, so a card always has
// something to show. Lists drop the elements they can't use.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::recovery {

// One element of GET /recovery/drives.
struct DriveRecord {
    QString drive; // the selection key, e.g. "E:\"
    std::optional<QString> label;
    std::optional<QString> fs;
    qint64 size = 0;
    bool system = false;
    std::optional<QString> kind;
    bool internal = false;
    std::optional<QString> media;
    bool canSearch = true;
    std::optional<QString> note;

    // "RAW": Windows can't read its file system.
    bool unreadable() const { return fs == QStringLiteral("RAW"); }
    static DriveRecord fromJson(const QJsonObject& object);
    bool operator==(const DriveRecord&) const = default;
};

QList<DriveRecord> drivesFromJson(const QList<QJsonObject>& list);

// The engine's status of one long job, with the keys of every recovery job.
struct JobStatus {
    QString state = QStringLiteral("idle"); // "idle", "running", "done", "failed" or "cancelled"
    std::optional<QString> phase;
    std::optional<double> progress;
    std::optional<QString> message;
    qint64 found = 0;
    std::optional<QString> drive;
    std::optional<QString> name;
    // Saving found files or versions.
    std::optional<QString> folder;
    qint64 restored = 0;
    qint64 bytes = 0;
    int failed = 0;
    int damaged = 0;
    bool noSpace = false;
    // Comparing snapshots.
    std::optional<qint64> snapshots;
    // Windows' drive check.
    std::optional<QString> outcome;
    QString summary;
    QStringList log;
    std::optional<QString> foundFolder;

    bool running() const { return state == QStringLiteral("running"); }
    static JobStatus fromJson(const QJsonObject& object);
    bool operator==(const JobStatus&) const = default;
};

// One deleted file found by a search.
struct FoundItem {
    qint64 id = 0;
    QString name;
    std::optional<QString> folder;
    qint64 size = 0;
    std::optional<double> modified; // seconds since 1970 UTC
    QString chance;
    QString kind;
    QString source;
    bool operator==(const FoundItem&) const = default;
};

// GET /recovery/scan/items: items without a whole-number id are dropped; the rest are sorted by
// their chance, good first (the engine's order within one chance).
struct FoundItems {
    QList<FoundItem> items;
    std::optional<QString> drive;
    std::optional<QString> fs;
    static FoundItems fromJson(const QJsonObject& answer);
};

// "good" 0, "partial" 1, "poor" 2, anything else 3.
int chanceRank(const QString& chance);

// One earlier version of a file.
struct VersionItem {
    qint64 id = 0;
    QString name;
    QString folder;
    QString status;
    double snapshot = 0; // seconds since 1970 UTC
    qint64 size = 0;
    bool operator==(const VersionItem&) const = default;
};

// GET /recovery/versions/items, in the engine's order.
struct VersionItems {
    QList<VersionItem> items;
    std::optional<QString> folder;
    qint64 snapshots = 0;
    static VersionItems fromJson(const QJsonObject& answer);
};

// POST /recovery/file-repair.
struct FileRepairAnswer {
    std::optional<QString> output;
    QString note;
    static FileRepairAnswer fromJson(const QJsonObject& answer);
    bool operator==(const FileRepairAnswer&) const = default;
};

// POST /recovery/usb-virus/check.
struct UsbCheck {
    bool infected = false;
    int hidden = 0;
    int shortcuts = 0;
    int payloads = 0;
    bool autorun = false;
    qint64 checked = 0;
    // The drive can be repaired: the virus was found or something is hidden.
    bool repairable() const { return infected || hidden > 0; }
    static UsbCheck fromJson(const QJsonObject& answer);
};

// POST /recovery/usb-virus/fix.
struct UsbFix {
    qint64 unhidden = 0;
    qint64 shortcutsRemoved = 0;
    qint64 quarantined = 0;
    int failed = 0;
    static UsbFix fromJson(const QJsonObject& answer);
};

} // namespace talvix::recovery
