#pragma once

// The four Wi-Fi signal levels the analyser and its chart sort networks into: their labels,
// thresholds, colours and height bands of the chart.

#include "core/theme/shield_colors.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace talvix::smarthome {

struct SpectrumEntry;

enum class SignalLevel { excellent, good, fair, weak };

// One height band of the chart: from `top` down to `bottom` dBm.
struct ChartBand {
    double top;
    double bottom;
    SignalLevel level;
};

// The bands top to bottom, -40 to -95 dBm, contiguous.
const QList<ChartBand>& chartBands();
const ChartBand& chartBand(SignalLevel level);

// "Excellent", "Good", "Fair", "Weak".
QString levelLabel(SignalLevel level);
// The level's name as the engine writes it ("excellent" ...); none for another word.
std::optional<SignalLevel> levelNamed(const QString& name);

SignalLevel levelOf(double dbm);
// The engine's quality (compared exactly) wins for the user's own network; the others go by dBm.
SignalLevel levelOfNetwork(const SpectrumEntry& network, const std::optional<QString>& quality);
QColor levelColour(SignalLevel level, const ShieldColors& colors);

// The SSID trimmed, or "Hidden network".
QString networkName(const SpectrumEntry& network);

} // namespace talvix::smarthome
