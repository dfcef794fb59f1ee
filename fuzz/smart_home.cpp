// The smart-home page's readers and texts on any answer: the first byte picks the answer (known
// networks, the settings, the devices, the Wi-Fi with its spectrum chart), or a device's settings
// link; the rest is the answer.
#include "core/platform/shell_links.h"
#include "engine_json.h"
#include "features/smarthome/channel_chart_geometry.h"
#include "features/smarthome/signal_level.h"
#include "features/smarthome/smarthome_answers.h"
#include "features/smarthome/smarthome_texts.h"

#include <QHostAddress>
#include <QUrl>
#include <cmath>

using namespace talvix;
using namespace talvix::smarthome;

namespace {

// Carries a smart-home answer through parsing, wording and chart layout, and aborts on a missing
// colour, a number that isn't finite or a broken layout rule. The first byte modulo 5 picks the
// case and the second sets flags, chart size and animation steps. Case 4 tests a settings link
// directly; the others parse JSON inside readAnswer, with showDevices and showWifi doing the
// page's part. This fixed time replaces the clock, so an input gives the same ages and statuses on
// each replay.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC);

// One NaN or infinity in the position or the size is enough to fail.
bool finite(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

void showDevices(const DevicesAnswer& answer, const KnownNetwork& network, bool onSelected) {
    (void)chooseMonitorCard(&network, onSelected, answer);
    (void)chooseMonitorCard(nullptr, onSelected, answer);
    // Both statuses are asked for before the result is tested, so they must give a colour even
    // when no scan result exists.
    FUZZ_CHECK(liveStatus(answer.result, answer.scanning, onSelected).color != nullptr);
    FUZZ_CHECK(storedStatus(answer.result, kNow).color != nullptr);
    (void)foundMessage(answer);
    // The lines below dereference the result, so an answer without one ends here.
    if (!answer.result)
        return;
    (void)scanAgo(answer.result->scannedAt, kNow);
    for (const HomeDevice& device : answer.result->devices) {
        for (const DeviceIssue& issue : device.issues) {
            (void)device.issueKey(issue);
            if (issue.adminUrl)
                (void)adminLinkAllowed(*issue.adminUrl);
        }
    }
}

// The analyser card and its chart at a size, as painted.
void showWifi(const WifiAnswer& wifi, uint8_t choice) {
    (void)adapterLine(wifi);
    (void)channelStatus(wifi);
    const QStringList bands = bandsOf(wifi.spectrum);
    for (const SpectrumEntry& entry : wifi.spectrum) {
        FUZZ_CHECK(!networkName(entry).isEmpty());
        const SignalLevel level = levelOfNetwork(entry, wifi.quality);
        (void)levelLabel(level);
        // The peak must be finite even for odd signal values, because the hill and the label
        // position are computed from it further down.
        const double peak = peakDbm(entry, wifi.quality);
        FUZZ_CHECK(std::isfinite(peak));
    }
    for (const QString& band : bands) {
        QList<SpectrumEntry> networks;
        for (const SpectrumEntry& entry : wifi.spectrum)
            if (entry.band == band)
                networks << entry;
        (void)wifiVerdict(band, networks, wifi.spectrum);
        const QList<ChannelRange>& ranges = rangesFor(band);
        const int range = autoRange(band, networks);
        FUZZ_CHECK(ranges.isEmpty() || (range >= 0 && range < ranges.size()));
        // Adding the choice visits ranges beyond the automatic one: range 1 with a choice of 5 and
        // four ranges gives 6 % 4 = 2. A band without ranges gets no index, which also avoids a
        // modulo by zero.
        const std::optional<int> rangeIndex =
            ranges.isEmpty() ? std::nullopt : std::optional<int>((range + choice) % ranges.size());
        const Span span = spanOf(band, rangeIndex, networks);
        // The ticks and the scale are built on this span, so its ends must be finite and in order;
        // equal ends are allowed.
        FUZZ_CHECK(std::isfinite(span.lo) && std::isfinite(span.hi) && span.lo <= span.hi);
        const QList<SpectrumEntry> visible = visibleIn(networks, span);
        const std::optional<int> mine = mineChannel(visible);
        const std::optional<int> best = bestChannel(wifi.recommendedChannel, mine, span);
        const bool band24 = band == kBand24;
        const QList<int> ticks = ticksFor(span, band24);
        // A cap on the ticks, so a span taken from the answer's channels can't grow the list
        // without limit.
        FUZZ_CHECK(ticks.size() <= 400);
        // The chart sizes run from 200 by 150 up to 1730 by 660.
        const SpectrumScale scale(span, QSizeF(200 + choice * 6, 150 + choice * 2), band24);
        QList<int> keep;
        if (best)
            keep << *best;
        if (mine)
            keep << *mine;
        const QList<int> labelled = labelledTicks(ticks, scale, 18, keep);
        // The recommended channel and the user's own may be labelled on top of the ticks: 10 ticks
        // and two kept channels allow 12 labels.
        FUZZ_CHECK(labelled.size() <= ticks.size() + keep.size());
        QList<QRectF> wanted;
        // Stays -1 when none of the visible networks is the user's. Otherwise it is a position in
        // the wanted list, which follows paint order, so it is taken just before that network's
        // label is appended.
        int mineIndex = -1;
        const QList<SpectrumEntry> order = paintOrder(visible);
        for (const SpectrumEntry& network : order) {
            const double peak = peakDbm(network, wifi.quality);
            // The growth argument goes from 0.0 to 1.0 in tenths, and the outline must keep its 42
            // points at every step.
            const QPolygonF hill = scale.hill(network, peak, (choice % 11) / 10.0);
            FUZZ_CHECK(hill.size() == 42);
            if (network.mine)
                mineIndex = int(wanted.size());
            const QRectF label = labelRect(QSizeF(60, 14), scale.x(network.channel), scale.y(peak), scale);
            wanted << label;
        }
        // The result runs parallel to the wanted labels; one that found no place is an empty
        // entry, not a shorter list.
        const QList<std::optional<QRectF>> placed = placeLabels(wanted, mineIndex);
        FUZZ_CHECK(placed.size() == wanted.size());
        for (const std::optional<QRectF>& rect : placed)
            FUZZ_CHECK(!rect || finite(*rect));
        (void)detailRect(QSizeF(180, 86), QPointF(choice, choice / 2), scale.w() + 90);
    }
    // Within a band, as the verdict asks.
    for (qsizetype i = 0; i + 1 < wifi.spectrum.size() && i < 64; ++i) {
        // Neighbouring entries are compared, at most 64 pairs, and the answer may not depend on
        // which network comes first.
        const SpectrumEntry& a = wifi.spectrum[i];
        const SpectrumEntry& b = wifi.spectrum[i + 1];
        if (a.band == b.band)
            FUZZ_CHECK(overlaps(a, b) == overlaps(b, a));
    }
}

// A device's settings link: only one the guard lets through goes on, and what goes on is a
// plain web link to a private address.
void openAdminLink(const QString& link) {
    if (!adminLinkAllowed(link))
        return;
    // The guard must be at least as strict as openUrl's own check, or an allowed link would then
    // be refused.
    FUZZ_CHECK(urlAccepted(link));
    const QUrl url(link, QUrl::StrictMode);
    FUZZ_CHECK(url.userInfo().isEmpty());
    QHostAddress host;
    // Parsing succeeds for a literal IP address alone, so a host name that passed the guard would
    // fail here.
    FUZZ_CHECK(host.setAddress(url.host()));
    FUZZ_CHECK(!host.isLoopback() && !host.isBroadcast());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const int reader = input.byte() % 5;
    const uint8_t choice = input.byte();
    if (reader == 4) {
        openAdminLink(input.text());
        return 0;
    }
    const QByteArray body = input.rest();
    readAnswer([&] {
        const QJsonObject answer = answerObject(engineJson(body));
        switch (reader) {
        case 0: {
            const NetworksAnswer networks = NetworksAnswer::fromJson(answer);
            for (const KnownNetwork& network : networks.networks) {
                (void)network.shownName();
                // The signal is optional, and a level is worked out when it is present.
                if (network.signal)
                    (void)levelOf(double(*network.signal));
            }
            break;
        }
        case 1:
            (void)homeMonitorOn(answer);
            break;
        case 2: {
            // A made-up network stands for the chosen one; bits 1 and 2 vary whether it is home
            // and whether it is selected, four combinations in all.
            KnownNetwork network;
            network.id = QStringLiteral("home");
            network.home = choice & 1;
            showDevices(DevicesAnswer::fromJson(answer), network, choice & 2);
            break;
        }
        default:
            showWifi(WifiAnswer::fromJson(answer), choice);
            break;
        }
    });
    return 0;
}
