#pragma once

// The engine answers the privacy page and its cards show, read once at the edge. Readers are
// lenient where a view can still show something and throw ModelError (the couldn't-understand
// sentence) only where the answer is no answer at all.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::privacy {

// A guard switch of GET /settings: missing or null reads as on.
bool switchOn(const QJsonObject& settings, const QString& key);
inline const QString kRemoteAccessAlarm = QStringLiteral("remote_access_alarm");
inline const QString kCameraMicAlerts = QStringLiteral("camera_mic_alerts");

// POST /guard/scam. Anything but the three known verdicts (or none) is `unknown`, which the card
// shows as a message without warning signs.
enum class ScamVerdict { scam, suspicious, safe, unknown };

struct ScamLink {
    QString domain;  // shown as text, whatever its JSON type
    QString verdict; // "malicious", "suspicious" or anything else
    bool operator==(const ScamLink&) const = default;
};

struct ScamAnswer {
    ScamVerdict verdict = ScamVerdict::unknown;
    QStringList reasons;
    QStringList advice;
    QList<ScamLink> links;
    QStringList phones;
    QStringList upiIds;

    static ScamAnswer fromJson(const QJsonObject& answer);
};

// One element of a leak report's "breaches".
struct Breach {
    QString name;
    QString year; // empty when absent
    QString domain;
    QStringList data;
    bool operator==(const Breach&) const = default;
};

// One watched address (GET /privacy/leaks element, POST /privacy/leaks answer). Throws
// ModelError without an "email" text or a "breaches" list.
struct LeakReport {
    QString email;
    QList<Breach> breaches;
    qint64 passwordsLeaked = 0;
    std::optional<QDateTime> checkedAt;

    static LeakReport fromJson(const QJsonValue& element);
};
// The first list: reports that cannot be read are left out.
QList<LeakReport> leakReportsFrom(const QList<QJsonObject>& answer);

// POST /shred. Paths in `failed` stay listed for another try.
struct ShredAnswer {
    QString shredded = QStringLiteral("0"); // shown as text; missing reads 0
    QStringList failed;
    QStringList refused;

    static ShredAnswer fromJson(const QJsonObject& answer);
};

// GET /trust.
struct TrustConnection {
    QString who;
    QString why;
    QString address; // shown as text, also when a number
    QString sends;
    QString when;
    bool operator==(const TrustConnection&) const = default;
};

struct StoredItem {
    QString what;
    qint64 bytes = 0;
    bool operator==(const StoredItem&) const = default;
};

struct TrustDocument {
    QString folder;
    QStringList neverSent;
    QList<TrustConnection> connections;
    QList<StoredItem> stored;

    static TrustDocument fromJson(const QJsonObject& answer);
};

} // namespace talvix::privacy
