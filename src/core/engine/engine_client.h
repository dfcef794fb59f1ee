#pragma once

#include "core/engine/engine_exception.h"
#include "core/engine/models.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

struct HttpAnswer;
struct HttpOutcome;
struct HttpRequest;
class EngineStartShare;

// The JSON objects in `value`, in order, when it is an array; elements of other kinds are left
// out. Anything else gives an empty list. Never fails.
QList<QJsonObject> mapsIn(const QJsonValue& value);

// The app's only path to the local protection engine: one operation per engine endpoint, plus
// finding, starting, probing and ending the engine. Every operation fails only with
// EngineException. One instance for the whole run.
class EngineClient : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 47321;

    explicit EngineClient(QObject* parent = nullptr);
    ~EngineClient() override;

    // Tests only: another port and program folder, and shorter waits.
    struct TestOptions {
        quint16 port = 0;
        QString programDir;
        std::chrono::milliseconds startWait{15000};
        std::chrono::milliseconds probeStep{250};
        // Replaces the check of who listens on the port (default: the real one).
        std::function<bool(quint16)> listenerTrusted;
        // Replaces the check of the other end of each connection (engine port, our port).
        std::function<bool(quint16, quint16)> peerTrusted;
        // Sees each request's time limit and returns the one to use.
        std::function<std::chrono::milliseconds(std::chrono::milliseconds)> adjustLimit;
    };
    static std::unique_ptr<EngineClient> forTests(TestOptions options);

    // The engine's address and the data folder that holds "api.token" and "agent.pid".
    QUrl baseUri() const;
    static QString dataDir();

    // --- Discovery, start and recovery ---
    // The engine program beside the app, or none.
    std::optional<QString> engineExecutable() const;
    // The engine answers its health probe.
    QCoro::Task<bool> isRunning();
    // True when the engine answers, already or after being started (waiting up to 15 s).
    // Calls made while a start is under way share its result.
    QCoro::Task<bool> ensureRunning();
    // Ends the engine process named in "agent.pid" when it is the engine; true when it was ended.
    QCoro::Task<bool> endStuckEngine();
    // The process named in "agent.pid" is alive and is the engine (whether or not it answers).
    bool engineProcessAlive() const;

    // --- Status, scans and devices ---
    QCoro::Task<QJsonObject> statusJson();
    // The status answer as it came (a rejected key already handled), and its JSON object read
    // from it: a reader that holds the very same answer already need not read it again.
    QCoro::Task<HttpAnswer> statusAnswer();
    static QCoro::Task<QJsonObject> statusFrom(HttpAnswer answer);
    QCoro::Task<EngineStatus> status();
    QCoro::Task<ScanRecord> startScan(QString kind, QStringList paths);
    QCoro::Task<ScanRecord> scan(QString id);
    QCoro::Task<QList<ScanRecord>> history();
    QCoro::Task<QJsonValue> cancelScan(QString id);
    QCoro::Task<QList<QJsonObject>> externalDrives();
    QCoro::Task<QJsonValue> ejectDrive(QString drive);

    // --- Threats, trusted files and exclusions ---
    QCoro::Task<QList<QJsonObject>> threats();
    QCoro::Task<QList<QJsonObject>> threatHistory();
    QCoro::Task<QJsonObject> handleThreat(QString id, QString action);
    QCoro::Task<QJsonObject> recheckThreats(QStringList ids);
    QCoro::Task<qint64> clearThreatHistory();
    QCoro::Task<QList<QJsonObject>> trustedFiles();
    QCoro::Task<QJsonValue> untrust(QString id);
    QCoro::Task<QJsonObject> trust();
    QCoro::Task<QList<QJsonObject>> exclusions();
    QCoro::Task<QList<QJsonObject>> addExclusion(QString type, QString value,
                                                 QString scope = QStringLiteral("all"));
    QCoro::Task<QList<QJsonObject>> removeExclusion(QJsonObject rule);

    // --- Quarantine ---
    QCoro::Task<QList<QuarantineItem>> quarantine();
    QCoro::Task<QJsonValue> restore(QString id);
    QCoro::Task<QJsonValue> deleteQuarantined(QString id);

    // --- Protection switches, pause, rollback, alerts and updates ---
    QCoro::Task<QJsonValue> setRealtime(bool on);
    QCoro::Task<QJsonValue> setShield(bool on);
    // None pauses until resumed.
    QCoro::Task<QJsonValue> pause(std::optional<int> minutes);
    QCoro::Task<QJsonValue> resume();
    QCoro::Task<QJsonObject> rollbackStatus();
    QCoro::Task<QJsonObject> restoreFiles();
    QCoro::Task<QJsonValue> dismissAlerts();
    QCoro::Task<QJsonObject> update();
    QCoro::Task<QJsonObject> setDoNotDisturb(QString choice);

    // --- Settings, start with Windows, permissions, advisor and report ---
    QCoro::Task<QJsonObject> settings();
    QCoro::Task<QJsonObject> saveSettings(QJsonObject changes);
    QCoro::Task<bool> autostart();
    QCoro::Task<bool> setAutostart(bool enabled);
    QCoro::Task<QList<QJsonObject>> permissions();
    QCoro::Task<QJsonValue> askPermission(QString key);
    QCoro::Task<QJsonObject> advisor();
    QCoro::Task<QJsonObject> fixAdvisor(QString key);
    QCoro::Task<QJsonObject> weeklyReport();

    // --- Behaviour guards and the guard family ---
    QCoro::Task<QJsonObject> guards();
    QCoro::Task<QJsonObject> guardDecide(QString guard, QString id, QString decision);
    QCoro::Task<qint64> clearGuards();
    QCoro::Task<QJsonObject> startupItems();
    QCoro::Task<QJsonValue> keepStartupItem(QString id);
    QCoro::Task<QJsonValue> removeStartupItem(QString id);
    QCoro::Task<QList<RemoteTool>> remoteTools();
    QCoro::Task<QJsonValue> endRemoteTool(qint64 pid);
    QCoro::Task<QList<DeviceUse>> deviceUse();
    QCoro::Task<QList<BrowserExtension>> browserExtensions();
    QCoro::Task<QJsonValue> openExtension(QString browser, QString id);
    QCoro::Task<QJsonObject> checkMessage(QString text);

    // --- Web protection ---
    QCoro::Task<QList<QJsonObject>> webEvents();
    QCoro::Task<UrlVerdict> checkUrl(QString url);
    QCoro::Task<QJsonValue> allowSite(QString domain);
    QCoro::Task<QJsonObject> extensionSetup();
    QCoro::Task<QString> startExtensionSetup(QString browser);

    // --- Network, firewall and DNS ---
    QCoro::Task<QList<NetworkApp>> connections();
    QCoro::Task<QJsonObject> wifi();
    QCoro::Task<QJsonObject> firewall();
    QCoro::Task<QJsonValue> enableFirewall();
    QCoro::Task<QJsonValue> setFirewallSetting(QString setting, bool on);
    QCoro::Task<QJsonValue> setFirewallApp(QString path, bool allow);
    QCoro::Task<QJsonArray> talvixFirewallRules();
    QCoro::Task<QJsonValue> createTalvixFirewall();
    QCoro::Task<QJsonValue> setTalvixFirewall(bool on);
    QCoro::Task<QJsonValue> deleteTalvixFirewall();
    QCoro::Task<QJsonValue> addTalvixRule(QString action, QString direction, QString name, QString port,
                                          QString program, QString protocol);
    QCoro::Task<QJsonValue> setTalvixRuleEnabled(QString name, bool on);
    QCoro::Task<QJsonValue> removeTalvixRule(QString name);
    QCoro::Task<QJsonObject> dnsStatus();
    QCoro::Task<QJsonObject> setDns(bool on);

    // --- Privacy checks ---
    QCoro::Task<QList<QJsonObject>> dataLeaks();
    QCoro::Task<QJsonObject> checkDataLeaks(QString email);
    QCoro::Task<QJsonValue> forgetDataLeaks(QString email);
    QCoro::Task<qint64> passwordTimesSeen(QString password);
    QCoro::Task<QJsonObject> shred(QStringList paths);

    // --- Home network ---
    QCoro::Task<QJsonObject> homeNetworks();
    QCoro::Task<QJsonObject> homeDevices(std::optional<QString> network = std::nullopt);
    QCoro::Task<QJsonObject> homeWifi();
    QCoro::Task<QJsonObject> homeScan();
    QCoro::Task<QJsonValue> approveHomeNetwork(QString id);
    QCoro::Task<QJsonValue> forgetHomeNetwork(QString id);

    // --- PC speed, junk, files and programs ---
    QCoro::Task<QJsonObject> speedOverview();
    QCoro::Task<QJsonObject> speedHealth();
    QCoro::Task<QJsonObject> quickBoost();
    QCoro::Task<QJsonValue> cancelBoost();
    QCoro::Task<QJsonObject> optimizeNow();
    QCoro::Task<QJsonValue> cancelOptimize();
    QCoro::Task<QJsonValue> closeApp(QString name);
    QCoro::Task<QJsonArray> startupApps();
    QCoro::Task<QJsonValue> setStartupApp(QJsonObject app, bool enabled);
    // `mode` is "quick" or "deep".
    QCoro::Task<QJsonArray> speedJunk(QString mode);
    QCoro::Task<QJsonObject> speedJunkProgress();
    QCoro::Task<QJsonObject> cleanJunk(QStringList keys, QJsonObject parts);
    QCoro::Task<QJsonValue> cancelClean();
    QCoro::Task<QJsonObject> startDiskSearch(QString kind);
    QCoro::Task<QJsonObject> diskSearch(QString kind);
    QCoro::Task<QJsonObject> recycleFiles(QStringList paths);
    QCoro::Task<QJsonObject> programs();
    QCoro::Task<QJsonValue> uninstallProgram(QString id);
    QCoro::Task<QJsonObject> leftovers(QString id);
    QCoro::Task<QJsonObject> removeLeftovers(QString id, QStringList paths);
    QCoro::Task<QJsonValue> openRemovalTool(QString url);
    QCoro::Task<QJsonObject> removeBloatware(QStringList packages);
    QCoro::Task<QJsonArray> drives();
    QCoro::Task<QJsonArray> unmountedDrives();
    QCoro::Task<QJsonValue> rescanDevices();
    QCoro::Task<QJsonValue> mountVolume(qint64 diskNumber, qint64 partitionNumber);
    // None optimises every drive.
    QCoro::Task<QJsonValue> optimizeDrives(std::optional<QString> drive = std::nullopt);
    QCoro::Task<QJsonValue> repairDrive(QString drive);
    QCoro::Task<QJsonObject> powerPlans();
    QCoro::Task<QJsonValue> setPowerPlan(QString guid);

    // --- App updates ---
    QCoro::Task<QJsonObject> appUpdates(bool refresh = false);
    QCoro::Task<QJsonValue> updateApp(QString id);

    // --- Recovery ---
    QCoro::Task<QList<QJsonObject>> recoveryDrives();
    QCoro::Task<QJsonObject> recoveryStatus(QString job);
    QCoro::Task<QJsonValue> cancelRecovery(QString job);
    QCoro::Task<QJsonObject> startRecoveryScan(QString drive, bool deep);
    QCoro::Task<QJsonObject> recoveryItems();
    QCoro::Task<QJsonObject> restoreRecovered(QList<qint64> ids, QString dest);
    QCoro::Task<QJsonObject> startEarlierVersions(QString folder);
    QCoro::Task<QJsonObject> earlierVersions();
    QCoro::Task<QJsonObject> restoreEarlierVersions(QList<qint64> ids, QString dest);
    QCoro::Task<QJsonValue> enableEarlierVersions(QString drive);
    QCoro::Task<QJsonObject> startDriveCheck(QString drive);
    QCoro::Task<QJsonObject> repairFile(QString path);
    QCoro::Task<QJsonObject> checkUsbVirus(QString drive);
    QCoro::Task<QJsonObject> fixUsbVirus(QString drive);

private:
    // A request body: JSON object members in the order they are sent.
    using Body = QList<QPair<QString, QJsonValue>>;
    using Limit = std::chrono::milliseconds;
    static constexpr Limit kDefaultLimit{15000};

    explicit EngineClient(TestOptions options, QObject* parent = nullptr);

    // How large an answer may be: the usual bound, or the larger one of the long lists.
    enum class Size { Usual, LongList };

    // The pipeline: token, request, one exchange (a GET retried once when its connection fails),
    // decoding (a large answer on a worker thread) and the error sentences. Undefined for an
    // empty answer.
    QCoro::Task<QJsonValue> send(QByteArray method, QString path, std::optional<Body> body = std::nullopt,
                                 Limit limit = kDefaultLimit, Size size = Size::Usual);
    // send up to the answer as it came, before decoding.
    QCoro::Task<HttpAnswer> answer(QByteArray method, QString path, std::optional<Body> body = std::nullopt,
                                   Limit limit = kDefaultLimit, Size size = Size::Usual);
    // send, then the answer must be an object / an array.
    QCoro::Task<QJsonObject> map(QByteArray method, QString path, std::optional<Body> body = std::nullopt,
                                 Limit limit = kDefaultLimit, Size size = Size::Usual);
    QCoro::Task<QJsonArray> list(QString path, Limit limit = kDefaultLimit, Size size = Size::Usual);
    // list, every element an object.
    QCoro::Task<QList<QJsonObject>> objects(QString path, Limit limit = kDefaultLimit,
                                            Size size = Size::Usual);

    QCoro::Task<HttpOutcome> exchange(HttpRequest request, Limit limit, bool retry, bool carriesToken,
                                      Size size = Size::Usual);
    QString readToken();
    void forgetToken();
    bool listenerTrusted();
    QCoro::Task<bool> startEngine();
    // The text of "agent.pid", or none when it cannot be read.
    static std::optional<QByteArray> pidFileText();
    // The hook for a service manager to start the engine; this platform starts it directly.
    QCoro::Task<bool> startThroughLaunchd();

    // One path segment: every byte but the unreserved ones percent-encoded, dots included when
    // they would make "." or "..".
    static QString segment(const QString& argument);
    // A query value, percent-encoded with a space as "+".
    static QString queryValue(const QString& value);

    quint16 m_port = kPort;
    QString m_programDir;
    Limit m_startWait{15000};
    Limit m_probeStep{250};
    std::function<bool(quint16)> m_listenerCheck;
    std::function<bool(quint16, quint16)> m_peerCheck;
    std::function<Limit(Limit)> m_adjustLimit;

    std::optional<QString> m_token;
    // Whether the listener has been checked since the token was last read.
    bool m_listenerTrusted = false;
    QPointer<EngineStartShare> m_start;
};

} // namespace talvix
