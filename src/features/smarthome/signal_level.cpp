/*
 * Sorts Wi-Fi strength in dBm into four levels and gives each its label, colour and band of the
 * chart. levelOf() and chartBands() both hold the limits -55, -67 and -75, so a change to one
 * needs the same change in the other.
 */
#include "features/smarthome/signal_level.h"

#include "features/smarthome/smarthome_answers.h"

namespace talvix::smarthome {

const QList<ChartBand>& chartBands() {
    static const QList<ChartBand> bands = {
        {-40, -55, SignalLevel::excellent},
        {-55, -67, SignalLevel::good},
        {-67, -75, SignalLevel::fair},
        {-75, -95, SignalLevel::weak},
    };
    return bands;
}

const ChartBand& chartBand(SignalLevel level) {
    // The level's number is the index, so the bands must stay in the order of the enum.
    return chartBands().at(int(level));
}

QString levelLabel(SignalLevel level) {
    switch (level) {
    case SignalLevel::excellent:
        return QStringLiteral("Excellent");
    case SignalLevel::good:
        return QStringLiteral("Good");
    case SignalLevel::fair:
        return QStringLiteral("Fair");
    case SignalLevel::weak:
        break;
    }
    return QStringLiteral("Weak");
}

std::optional<SignalLevel> levelNamed(const QString& name) {
    for (SignalLevel level :
         {SignalLevel::excellent, SignalLevel::good, SignalLevel::fair, SignalLevel::weak})
        if (levelLabel(level).toLower() == name)
            return level;
    return std::nullopt;
}

// A limit belongs to the stronger level: -55 is excellent, -55.5 and -67 are good, -75 is fair and
// -76 is weak.
SignalLevel levelOf(double dbm) {
    if (dbm >= -55)
        return SignalLevel::excellent;
    if (dbm >= -67)
        return SignalLevel::good;
    if (dbm >= -75)
        return SignalLevel::fair;
    return SignalLevel::weak;
}

SignalLevel levelOfNetwork(const SpectrumEntry& network, const std::optional<QString>& quality) {
    // A quality word that names no level falls through to the dBm value.
    if (network.mine && quality)
        if (const std::optional<SignalLevel> named = levelNamed(*quality))
            return *named;
    return levelOf(network.dbm);
}

QColor levelColour(SignalLevel level, const ShieldColors& colors) {
    switch (level) {
    case SignalLevel::excellent:
    case SignalLevel::good:
        return colors.safe;
    case SignalLevel::fair:
        return colors.warning;
    case SignalLevel::weak:
        break;
    }
    return colors.danger;
}

QString networkName(const SpectrumEntry& network) {
    // A missing SSID and one of blanks alone both count as hidden.
    const QString name = network.ssid.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Hidden network") : name;
}

} // namespace talvix::smarthome
