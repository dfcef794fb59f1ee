#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix {

// The engine's answers that several pages share, parsed once per answer. Each is a plain value
// replaced wholesale by the next answer; fromJson throws ModelError on a missing or mistyped
// key and nothing else.

// The status document's "web" object.
struct WebStatus {
    bool enabled = false;
    qint64 domains = 0;
    qint64 urls = 0;
    qint64 badIps = 0;
    qint64 blockedToday = 0;
    // When the browser extension last reported, as the engine sent it.
    std::optional<QString> extensionSeen;

    static WebStatus fromJson(const QJsonObject& json);

    // The extension reported less than three days ago (a time ahead of now counts as active).
    bool extensionActive() const;
};

// A remote-control tool the engine sees running.
struct RemoteTool {
    qint64 pid = 0;
    QString name;
    QStringList peers;

    static RemoteTool fromJson(const QJsonObject& json);

    bool inSession() const { return !peers.isEmpty(); }
};

// One detection of a scan.
struct Threat {
    QString path;
    QString verdict;
    QString threatName = QStringLiteral("Unknown");
    // Set once the file is in quarantine.
    std::optional<QString> quarantineId;
    std::optional<QString> explanation;

    static Threat fromJson(const QJsonObject& json);
};

// One scan, running or finished.
struct ScanRecord {
    QString id;
    QString kind;
    QString status;
    qint64 filesScanned = 0;
    qint64 threatsFound = 0;
    QString startedAt;
    std::optional<QString> finishedAt;
    std::optional<QString> currentFile;
    QList<Threat> threats;
    std::optional<qint64> percent;
    std::optional<qint64> secondsLeft;
    std::optional<qint64> usualSeconds;

    static ScanRecord fromJson(const QJsonObject& json);

    bool running() const { return status == QLatin1String("running"); }
};

// GET /status.
struct EngineStatus {
    QString version;
    qint64 signatures = 0;
    qint64 yaraRules = 0;
    bool realtimeRunning = false;
    QStringList realtimePaths;
    bool usbAutoscan = false;
    bool shieldRunning = false;
    QStringList shieldFolders;
    QList<QJsonObject> shieldAlerts;
    std::optional<QString> nextScan;
    WebStatus web;
    bool paused = false;
    std::optional<QDateTime> pausedUntil;
    QList<RemoteTool> remoteTools;
    qint64 rollbackFiles = 0;
    qint64 homeDevices = 0;
    qint64 homeIssues = 0;
    std::optional<QString> homeAsk;
    qint64 rollbackBytes = 0;
    bool rollbackRunning = false;
    std::optional<QDateTime> lastAttack;
    qint64 quarantineCount = 0;
    // Do-not-disturb state, kept whole for the settings page.
    QJsonObject dnd;
    qint64 threatsOpen = 0;
    // Ids of the scans in progress.
    QStringList runningScans;
    std::optional<QString> lastUpdate;
    // The engine's own verdict on its database; absent is distinct from false.
    std::optional<bool> databaseStale;
    std::optional<ScanRecord> lastScan;
    // Credential guard and attack blocker prompts waiting, summed.
    qint64 guardsWaiting = 0;

    static EngineStatus fromJson(const QJsonObject& json);

    bool remoteSession() const;
};

// A quarantined file (GET /quarantine).
struct QuarantineItem {
    QString id;
    QString originalPath;
    QString threatName;
    QString quarantinedAt;

    static QuarantineItem fromJson(const QJsonObject& json);
};

// An app with network connections (GET /network/connections).
struct NetworkApp {
    QString name;
    qint64 connections = 0;
    QStringList remotes;
    // The remote addresses known to be malicious.
    QStringList malicious;

    static NetworkApp fromJson(const QJsonObject& json);
};

// An installed browser extension (GET /guard/extensions).
struct BrowserExtension {
    QString browser;
    QString profile;
    QString id;
    QString name;
    bool enabled = true;
    bool fromStore = false;
    QStringList abilities;
    QString access = QStringLiteral("limited");
    QString risk = QStringLiteral("low");
    // The product's own extension.
    bool talvix = false;

    static BrowserExtension fromJson(const QJsonObject& json);
};

// One use of the camera or a microphone (GET /guard/privacy "uses").
struct DeviceUse {
    QString device;
    QString app;
    std::optional<QDateTime> started;
    // None while the device is in use.
    std::optional<QDateTime> stopped;

    static DeviceUse fromJson(const QJsonObject& json);

    bool inUse() const { return started.has_value() && !stopped.has_value(); }
};

// The answer of POST /web/check.
struct UrlVerdict {
    QString host;
    QString verdict;
    QString reason;

    static UrlVerdict fromJson(const QJsonObject& json);
};

} // namespace talvix
