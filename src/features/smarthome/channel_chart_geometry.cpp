/*
 * Turns a list of networks into the shapes of a spectrum chart, without painting any. The band
 * text and an optional range index give a Span, which selects the networks and ticks to show and,
 * together with the chart size, fixes a SpectrumScale. Hills, tick numbers and name labels are
 * then placed in pixels through that scale. Apart from constant tables built on first use no state
 * is kept here, so the functions can be called again for each frame.
 */
#include "features/smarthome/channel_chart_geometry.h"

#include "features/smarthome/signal_level.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace talvix::smarthome {

// The lists are static, so the returned reference stays valid and a range can be named by its
// index.
const QList<ChannelRange>& rangesFor(const QString& band) {
    static const QList<ChannelRange> none;
    static const QList<ChannelRange> five = {
        {32, 68, QStringLiteral("32–68")},
        {96, 144, QStringLiteral("96–144")},
        {149, 177, QStringLiteral("149–177")},
    };
    // Every 6 GHz channel lies in one of these, so none is out of reach.
    static const QList<ChannelRange> six = {
        {1, 93, QStringLiteral("1–93")},
        {97, 189, QStringLiteral("97–189")},
        {193, 233, QStringLiteral("193–233")},
    };
    if (band == kBand24)
        return none;
    return band.startsWith(QLatin1Char('6')) ? six : five;
}

// Zero is also the answer when no range holds the channel, such as 70 on 5 GHz, and when the band
// has no ranges. It is therefore not proof of a valid index.
int autoRange(const QString& band, const QList<SpectrumEntry>& networks) {
    const auto mine =
        std::find_if(networks.begin(), networks.end(), [](const SpectrumEntry& e) { return e.mine; });
    const int channel = mine != networks.end() ? mine->channel
                        : networks.isEmpty()   ? 36
                                               : networks.first().channel;
    const QList<ChannelRange>& ranges = rangesFor(band);
    for (int i = 0; i < ranges.size(); ++i)
        if (ranges[i].first <= channel && ranges[i].last >= channel)
            return i;
    return 0;
}

Span spanOf(const QString& band, std::optional<int> rangeIndex, const QList<SpectrumEntry>& networks) {
    if (band == kBand24)
        return {-1, 15};
    const QList<ChannelRange>& ranges = rangesFor(band);
    int i = rangeIndex.value_or(autoRange(band, networks));
    // A stored index that does not fit falls back to the first range. The list cannot be empty
    // here, since 2.4 GHz has already returned.
    if (i < 0 || i >= ranges.size())
        i = 0;
    return {double(ranges[i].first), double(ranges[i].last)};
}

QList<SpectrumEntry> visibleIn(const QList<SpectrumEntry>& networks, Span span) {
    QList<SpectrumEntry> out;
    // The margin keeps networks centred outside the span whose slopes reach into it: a width of 80
    // gives a half-width of 8 channels.
    for (const SpectrumEntry& e : networks)
        if (e.channel >= span.lo - 8 && e.channel <= span.hi + 8)
            out << e;
    return out;
}

std::optional<int> mineChannel(const QList<SpectrumEntry>& visible) {
    for (const SpectrumEntry& e : visible)
        if (e.mine)
            return e.channel;
    return std::nullopt;
}

std::optional<int> bestChannel(std::optional<int> recommended, std::optional<int> mine, Span span) {
    if (!recommended || recommended == mine || *recommended < span.lo || *recommended > span.hi)
        return std::nullopt;
    return recommended;
}

QList<int> ticksFor(Span span, bool band24) {
    const int step = band24 ? 1 : 4;
    QList<int> out;
    // Ticks are multiples of the step, not counted from lo: a span from 149 starts at 152. On 2.4
    // GHz the count starts at -1, and the test below drops -1 and 0.
    int n = int(std::ceil(span.lo / step)) * step;
    for (; n <= span.hi; n += step)
        if (n > 0)
            out << n;
    return out;
}

QList<int> labelledTicks(const QList<int>& ticks, const SpectrumScale& scale, double labelWidth,
                         const QList<int>& keep, double gap) {
    if (ticks.size() < 2)
        return ticks;
    // The ticks are evenly spaced and the scale is linear, so the first gap stands for all. With
    // 20 px between ticks and 28 px of room needed, the stride becomes 2.
    const double spacing = scale.x(ticks[1]) - scale.x(ticks[0]);
    const double room = labelWidth + gap;
    qsizetype stride = 1;
    if (spacing > 0)
        while (double(stride) * spacing < room && stride < ticks.size())
            ++stride;
    QList<int> out;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const int n = ticks[i];
        if (!keep.contains(n)) {
            if (i % stride)
                continue;
            // A kept channel that is not a tick is never written, so it must not push out its
            // neighbours.
            const bool touches = std::any_of(keep.begin(), keep.end(), [&](int k) {
                return ticks.contains(k) && std::abs(scale.x(k) - scale.x(n)) < room;
            });
            if (touches)
                continue;
        }
        out << n;
    }
    return out;
}

QList<SpectrumEntry> paintOrder(const QList<SpectrumEntry>& visible) {
    QList<SpectrumEntry> others;
    QList<SpectrumEntry> mine;
    for (const SpectrumEntry& e : visible)
        (e.mine ? mine : others) << e;
    // Stable, so networks of equal strength keep their incoming order and do not swap places
    // between repaints.
    std::stable_sort(others.begin(), others.end(),
                     [](const SpectrumEntry& a, const SpectrumEntry& b) { return a.dbm < b.dbm; });
    return others + mine;
}

SpectrumScale::SpectrumScale(Span span, QSizeF size, bool band24)
    : m_span(span), m_w(size.width() - 90), m_h(size.height() - 56), m_band24(band24) {}

// Not clamped: hills need positions beyond both ends of the plot. The span must not be empty, as
// its length is the divisor.
double SpectrumScale::x(double channel) const {
    return (channel - m_span.lo) / (m_span.hi - m_span.lo) * m_w + kLeft;
}

// Each band takes a quarter of the height however many dB it covers, so the scale is linear only
// within a band. The search relies on the bands running from strongest to weakest. Halfway down
// the second band gives (1 + 0.5) / 4, or 0.375 of the height.
double SpectrumScale::y(double dbm) const {
    dbm = std::clamp(dbm, -95.0, -40.0);
    const QList<ChartBand>& bands = chartBands();
    int i = 0;
    while (i < bands.size() - 1 && bands[i].bottom > dbm)
        ++i;
    const ChartBand& b = bands[i];
    return (i + (b.top - dbm) / (b.top - b.bottom)) / 4 * m_h + kTop;
}

double SpectrumScale::half(const SpectrumEntry& network) const {
    return m_band24 ? 2.2 : network.width() / 10;
}

namespace {

// The hill's profile over its 41 points: the same for every hill and every frame.
const std::array<double, 41>& hillLifts() {
    static const std::array<double, 41> lifts = [] {
        std::array<double, 41> out{};
        for (int k = 0; k <= 40; ++k) {
            const double lift = std::pow(std::cos((2.0 * k / 40 - 1) * std::numbers::pi / 2), 1.6);
            // A cosine rounded just below zero at the ends would make std::pow return NaN, which
            // would spoil the outline.
            out[k] = std::isnan(lift) ? 0 : lift;
        }
        return out;
    }();
    return lifts;
}

} // namespace

QPolygonF SpectrumScale::hill(const SpectrumEntry& network, double peak, double grow) const {
    const std::array<double, 41>& lifts = hillLifts();
    const double bottom = base();
    // Growth scales the dB above the -95 floor, not the pixels: a peak of -55 at 0.5 is drawn at
    // -75, and 0 gives a flat hill.
    const double top = y((peak + 95) * grow - 95);
    const double c = network.channel;
    const double h = half(network);
    QPolygonF path;
    path.reserve(42);
    path << QPointF(x(c - h), bottom);
    for (int k = 0; k <= 40; ++k) {
        const double g = 2.0 * k / 40 - 1;
        path << QPointF(x(c + g * h), bottom - lifts[k] * (bottom - top));
    }
    return path;
}

double peakDbm(const SpectrumEntry& network, const std::optional<QString>& quality) {
    const ChartBand& band = chartBand(levelOfNetwork(network, quality));
    // In a band from -70 to -60 the lowest peak is -68, so a weaker network still shows a hill
    // reaching into its band.
    const double low = band.bottom + (band.top - band.bottom) * 0.2;
    return std::clamp(network.dbm, low, band.top);
}

QRectF labelRect(QSizeF textSize, double centreX, double peakY, const SpectrumScale& scale) {
    QRectF r(0, 0, textSize.width() + 16, textSize.height() + 8);
    r.moveCenter(QPointF(centreX, peakY - 19));
    if (r.left() < 82)
        r.moveLeft(82);
    // Checked after the left edge, so the right limit wins when a label is too wide for both.
    const double right = scale.w() + SpectrumScale::kLeft;
    if (r.right() > right)
        r.moveRight(right);
    if (r.top() < 10)
        r.moveTop(10);
    return r;
}

// The result has one entry per wanted label at the same index, empty where the label is left out.
// Among the others, the earlier index claims its place first.
QList<std::optional<QRectF>> placeLabels(const QList<QRectF>& wanted, int mine, double top) {
    QList<std::optional<QRectF>> out(wanted.size());
    QList<QRectF> placed;
    const auto covers = [&placed](const QRectF& r) {
        return std::any_of(placed.begin(), placed.end(), [&r](const QRectF& p) { return p.intersects(r); });
    };
    if (mine >= 0 && mine < wanted.size()) {
        out[mine] = wanted[mine];
        placed << wanted[mine];
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (i == mine)
            continue;
        QRectF r = wanted[i];
        if (covers(r)) {
            // Tried only once: a 24 px label at y 40 moves to 14, while one at 30 would land at 4
            // and is dropped with a top of 10.
            r.translate(0, -(r.height() + 2));
            if (r.top() < top || covers(r))
                continue;
        }
        out[i] = r;
        placed << r;
    }
    return out;
}

QRectF detailRect(QSizeF boxSize, QPointF hover, double width) {
    QRectF r(QPointF(hover.x() + 14, hover.y() - 8 - boxSize.height()), boxSize);
    // The box slides back inside instead of flipping sides: 120 px wide at pointer x 300 in a 400
    // px chart, it ends at 396.
    if (r.right() > width - 4)
        r.moveRight(width - 4);
    if (r.top() < 4)
        r.moveTop(4);
    return r;
}

} // namespace talvix::smarthome
