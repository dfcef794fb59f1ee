#pragma once

// The engine answers the performance page shows, read once at the edge. Each fromJson checks the
// keys the cards cannot do without and throws ModelError when one is missing or of the wrong
// type; the card then shows the couldn't-show notice in its place.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::performance {

// GET /speed/health.
struct HealthIssue {
    QString severity; // "danger", "info" or anything else (a warning)
    QString fix;
    QString title;
    QString detail;
};

struct HealthAnswer {
    std::optional<double> score; // none when "score" is not a number: the card keeps checking
    QList<HealthIssue> issues;
    double junkBytes = 0;
    std::optional<double> bootLast;
    QList<double> bootHistory; // seconds, newest first

    static HealthAnswer fromJson(const QJsonObject& answer);
};

// GET /settings, as far as the health card reads it.
bool autoCleanIn(const QJsonObject& settings);

// One element of GET /speed/startup. `raw` is what goes back to the engine.
struct StartupApp {
    QJsonObject raw;
    QString shownName; // "label", else "name"
    bool enabled = false;
    QString impact;
    QString kind;
    QString scope;

    static StartupApp fromJson(const QJsonValue& element);
};
QList<StartupApp> startupAppsFrom(const QJsonArray& answer);

// GET /speed/overview.
struct HeavyApp {
    QString name;
    qint64 count = 1;
    double memory = 0;
    bool closable = true;
};

struct SpeedOverview {
    double footprint = 0;  // bytes the product's own processes use
    double memoryUsed = 0; // percent
    double processor = 0;  // percent
    QList<HeavyApp> heavy;
    bool quietMode = false;
    std::optional<QString> quietReason;

    static SpeedOverview fromJson(const QJsonObject& answer);
};

// GET /speed/drives and /speed/drives/unmounted.
struct DriveInfo {
    QString drive;
    std::optional<QString> name;
    double usedPercent = 0;
    double free = 0;
    double total = 0;
    QString health; // empty for null
    QString media;
    bool system = false;

    // The display name, else the drive as Windows names it.
    QString shownName() const { return name ? *name : drive; }
    static DriveInfo fromJson(const QJsonValue& element);
};
QList<DriveInfo> drivesFrom(const QJsonArray& answer);

struct UnmountedVolume {
    qint64 diskNumber = 0;
    qint64 partitionNumber = 0;
    QString name;
    double bytes = 0;
    bool raw = false;

    // "disk:partition", the volume's key in the busy set and the rescan count.
    QString key() const;
    static UnmountedVolume fromJson(const QJsonValue& element);
};
QList<UnmountedVolume> volumesFrom(const QJsonArray& answer);

// GET /speed/power.
struct PowerPlan {
    QString guid;
    QString name;
    bool active = false;
    std::optional<QString> description;
    bool extra = false; // the High performance plan Windows hides, offered by the card
};

struct PowerAnswer {
    QList<PowerPlan> plans;
    bool supported = false;
    bool laptop = false;
    bool mac = false;

    static PowerAnswer fromJson(const QJsonObject& answer);
};

// GET /apps/updates.
struct UpdateApp {
    std::optional<QString> id;
    QString name;
    QString version;
    QString available;
    std::optional<QString> source;
    bool security = false;
    std::optional<QString> why;

    // Updated by the app itself, not the package manager ("app--" ids).
    bool ownUpdater() const;
};

struct UpdateJob {
    QString state; // "running", "done", "failed", ...
    QString message;
};

struct UpdateAnswer {
    bool supported = true;
    std::optional<QString> error;
    QList<UpdateApp> apps;
    // By app id. (The engine's order of the jobs is not kept: the answer arrives as a map.)
    QMap<QString, UpdateJob> jobs;

    static UpdateAnswer fromJson(const QJsonObject& answer);
    bool anyRunning() const;
    std::optional<UpdateJob> jobOf(const UpdateApp& app) const;
};

} // namespace talvix::performance
