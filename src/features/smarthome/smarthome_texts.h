#pragma once

// The smart-home page's rules and sentences, apart from its views: the monitor card's choice,
// the status lines, the time since a scan, the guard on a device's settings link, and the Wi-Fi
// analyser's overlap rule and verdict.

#include "core/theme/shield_colors.h"
#include "features/smarthome/smarthome_answers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace talvix::smarthome {

// "just now", "5 min ago", "3 h ago", "2 days ago"; empty for none.
QString scanAgo(const std::optional<QDateTime>& time, const QDateTime& now);

// A device's settings link opens only as http or https to an IP address of a private or
// link-local range, without a user name or password.
bool adminLinkAllowed(const QString& link);

enum class MonitorCardKind { empty, consent, live, stored };

// The first matching row: no network; a home network whose result is not "approved" false; the
// network in use or no result (consent); otherwise the devices.
MonitorCardKind chooseMonitorCard(const KnownNetwork* selected, bool onSelected,
                                  const std::optional<DevicesAnswer>& devices);

// A status line and its colour.
struct StatusLine {
    QString text;
    QColor ShieldColors::*color;
};

StatusLine liveStatus(const std::optional<ScanResult>& result, bool busy, bool wifiSafe);
StatusLine storedStatus(const std::optional<ScanResult>& result, const QDateTime& now);
// "Found 8 devices on your home network."
QString foundMessage(const DevicesAnswer& answer);

// Two networks share the air.
bool overlaps(const SpectrumEntry& a, const SpectrumEntry& b);
// The sentence above the chart for `band` and its `networks`, with the user's own network found
// in the whole `spectrum`.
QString wifiVerdict(const QString& band, const QList<SpectrumEntry>& networks,
                    const QList<SpectrumEntry>& spectrum);
// The distinct bands, in text order.
QStringList bandsOf(const QList<SpectrumEntry>& spectrum);
// The radio and the link speeds joined with " · "; empty without parts.
QString adapterLine(const WifiAnswer& wifi);
// The status of the full analyser card and whether it is a warning.
QString channelStatus(const WifiAnswer& wifi);

} // namespace talvix::smarthome
