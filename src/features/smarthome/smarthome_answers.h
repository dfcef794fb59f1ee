#pragma once

// The engine answers the smart-home page shows, read once at the edge. The readers are lenient
// where the page can still show something: elements of the wrong shape are left out, and only an
// answer that is not an object at all is refused (by the engine client).

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::smarthome {

// One known network of GET /home/networks.
struct KnownNetwork {
    QString id;
    std::optional<QString> name;
    bool home = false;
    bool inRange = false;
    bool connected = false;
    bool wired = false; // "kind" "wired"
    QString adapter;    // empty when absent or not a text
    std::optional<qint64> signal;

    // The "name", else the id.
    QString shownName() const { return name ? *name : id; }
    bool operator==(const KnownNetwork&) const = default;
};

struct NetworksAnswer {
    std::optional<QString> current; // null, absent or empty: none
    QList<KnownNetwork> networks;   // those without an "id" are left out: they cannot be picked
    bool locationPanel = false;     // "wifi_name" is an object: the names need Location

    static NetworksAnswer fromJson(const QJsonObject& answer);
};

// GET /settings: anything but false is on.
bool homeMonitorOn(const QJsonObject& settings);

struct DeviceIssue {
    QString service;
    QString port; // its text form, part of the fold key
    QString why;
    QStringList fix;
    std::optional<QString> adminUrl;
    bool operator==(const DeviceIssue&) const = default;
};

struct HomeDevice {
    QString name;
    QString ip;
    QString kind;
    bool isNew = false;
    bool router = false;
    QList<DeviceIssue> issues;

    // The fold key of one of its issues: "ip:port".
    QString issueKey(const DeviceIssue& issue) const { return ip + QLatin1Char(':') + issue.port; }
    bool operator==(const HomeDevice&) const = default;
};

struct ScanResult {
    QList<HomeDevice> devices;
    bool hasScannedAt = false;          // the key is there, parsed or not
    std::optional<QDateTime> scannedAt; // none when absent or unparsable
    std::optional<bool> approved;
    bool operator==(const ScanResult&) const = default;
};

// GET /home/devices and POST /home/scan.
struct DevicesAnswer {
    std::optional<ScanResult> result; // "result" is an object
    bool scanning = false;
    bool stored = false;

    static DevicesAnswer fromJson(const QJsonObject& answer);
    bool operator==(const DevicesAnswer&) const = default;
};

struct WifiCheck {
    QString title;
    bool ok = false;
    QString detail;
    bool operator==(const WifiCheck&) const = default;
};

// One network in range. Entries without a "band" text, a whole "channel" or a numeric "dbm" are
// left out.
struct SpectrumEntry {
    std::optional<QString> ssid;
    std::optional<QString> bssid; // as text
    QString band;
    int channel = 0;
    std::optional<double> widthMhz;
    double dbm = 0;
    bool mine = false;
    bool yours = false;

    double width() const { return widthMhz.value_or(20); }
    bool operator==(const SpectrumEntry&) const = default;
};

// GET /home/wifi.
struct WifiAnswer {
    bool connected = false;
    bool supported = true;
    bool needsLocation = false;
    bool safe = false; // a missing "safe" is not safe: a missing answer never reads as secure
    std::optional<double> channel;
    QString band;
    std::optional<int> recommendedChannel;
    std::optional<QString> quality;
    QList<WifiCheck> checks;
    QString adapter;
    QString radio;
    double rateMbps = 0;
    double txMbps = 0;
    QList<SpectrumEntry> spectrum;

    static WifiAnswer fromJson(const QJsonObject& answer);
    bool operator==(const WifiAnswer&) const = default;
};

} // namespace talvix::smarthome
