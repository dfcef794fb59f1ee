#pragma once

// The spectrum chart's geometry, apart from its painting: the channel ranges and the span of
// the plot, which networks are drawn, the best channel, the scales, the hills, the channel ticks
// and where the name labels and the detail box go.

#include "features/smarthome/smarthome_answers.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace talvix::smarthome {

inline const QString kBand24 = QStringLiteral("2.4 GHz");

struct ChannelRange {
    int first;
    int last;
    QString label; // "32–68"
};

// The ranges offered on a band above 2.4 GHz: those of 6 GHz for a band text starting with "6",
// else those of 5 GHz. Empty for 2.4 GHz.
const QList<ChannelRange>& rangesFor(const QString& band);
// The range holding the user's network (else the first network; channel 36 without one).
int autoRange(const QString& band, const QList<SpectrumEntry>& networks);

struct Span {
    double lo;
    double hi;
    bool operator==(const Span&) const = default;
};
Span spanOf(const QString& band, std::optional<int> rangeIndex, const QList<SpectrumEntry>& networks);

// The networks whose channel lies within 8 of the span, both ends included.
QList<SpectrumEntry> visibleIn(const QList<SpectrumEntry>& networks, Span span);
std::optional<int> mineChannel(const QList<SpectrumEntry>& visible);
// The recommended channel when it is not the user's own and lies in the span.
std::optional<int> bestChannel(std::optional<int> recommended, std::optional<int> mine, Span span);
// Channel ticks: every channel on 2.4 GHz, else every 4th, from lo to hi, above 0 only.
QList<int> ticksFor(Span span, bool band24);

// Others by signal from weakest to strongest, the user's network last (on top).
QList<SpectrumEntry> paintOrder(const QList<SpectrumEntry>& visible);

// The plot's scales for one size: the area starts 80 px from the left and 10 px from the top and
// keeps 10 px right and 46 px below.
class SpectrumScale {
public:
    static constexpr double kLeft = 80;
    static constexpr double kTop = 10;

    SpectrumScale(Span span, QSizeF size, bool band24);
    double w() const { return m_w; }
    double h() const { return m_h; }
    double x(double channel) const;
    double y(double dbm) const;
    double base() const { return y(-95); }
    double half(const SpectrumEntry& network) const;
    // The hill as a closed outline: the baseline point, then 41 points over the channels.
    QPolygonF hill(const SpectrumEntry& network, double peakDbm, double grow) const;
    QRectF plotRect() const { return QRectF(kLeft, kTop, m_w, base() - kTop); }

private:
    Span m_span;
    double m_w;
    double m_h;
    bool m_band24;
};

// Of `ticks`, those whose numbers are written when the widest number is `labelWidth` px: all of
// them where they fit, else every second, third… so that neighbours keep `gap` px apart. The
// `keep` ticks (the best and the user's channel) are always written; a number they would touch
// is not.
QList<int> labelledTicks(const QList<int>& ticks, const SpectrumScale& scale, double labelWidth,
                         const QList<int>& keep, double gap = 4);

// The peak drawn for a network: its dBm clamped into the band of the level it is shown with,
// at least a fifth of the way up that band.
double peakDbm(const SpectrumEntry& network, const std::optional<QString>& quality);

// A name label of `textSize` over the hill at `centreX` whose peak is at `peakY`, kept right of
// x 82, left of the plot's right end and below y 10.
QRectF labelRect(QSizeF textSize, double centreX, double peakY, const SpectrumScale& scale);
// Which of the `wanted` labels (in painting order) are drawn, and where: the user's network's
// (index `mine`, or -1) first, never moved or left out; each other one that would cover a label
// already placed moves up by its height and 2 px, and is left out when it then still covers one
// or reaches above `top`, the plot's top. Two networks on one channel at one level would
// otherwise print their names over each other.
QList<std::optional<QRectF>> placeLabels(const QList<QRectF>& wanted, int mine, double top = 10);
// The detail box of `boxSize` for the pointer at `hover` in a chart `width` wide.
QRectF detailRect(QSizeF boxSize, QPointF hover, double width);

} // namespace talvix::smarthome
