#pragma once

// The Wi-Fi state and the apps online as the Wi-Fi card and the network monitor show them.

#include "core/engine/models.h"
#include "features/internet/internet_format.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace talvix::internet {

// The Wi-Fi check. Lenient: a key that is missing or of another type reads as false or empty.
struct WifiState {
    bool supported = false;
    bool connected = false;
    bool safe = false;
    QString ssid;
    QString problem;
    QString authentication;
    QString cipher;

    static WifiState fromJson(const QJsonObject& json);
};

struct WifiLook {
    ColorRole color;
    QString name; // the network's name; empty when no name line is shown
    QString line;
};
// Before the first load the state is none.
WifiLook wifiLook(const std::optional<WifiState>& wifi);

inline constexpr int kShownApps = 10;

bool talksToBotnet(const NetworkApp& app);
// Apps with at least one malicious address; 0 while the apps are not known.
int badApps(const std::optional<QList<NetworkApp>>& apps);
ColorRole monitorColor(int badApps);
QString appsOnline(qsizetype count);
QString monitorLine(int badApps, bool botnetListLoaded);
QString appSubtitle(const NetworkApp& app);

} // namespace talvix::internet
