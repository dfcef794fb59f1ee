/*
 * Turns the parsed answers into the sentences, status colours and card choices the page displays.
 * The functions depend only on their arguments, with the current time passed in, and share no
 * changing state, so they can be called in any order. The Wi-Fi verdict builds on the channel
 * overlap test, and the stored status builds on the wording for elapsed time. The admin link check
 * stands apart: it decides from the text of a link alone, without any network lookup.
 */
#include "features/smarthome/smarthome_texts.h"

#include "features/smarthome/signal_level.h"

#include <QHostAddress>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace talvix::smarthome {

// Whole units are cut, not rounded: 3599 seconds gives "59 min ago" and 7300 gives "2 h ago". No
// time gives an empty text.
QString scanAgo(const std::optional<QDateTime>& time, const QDateTime& now) {
    if (!time)
        return {};
    const qint64 seconds = time->secsTo(now);
    // A time in the future gives negative seconds and also lands here, so a clock set back never
    // shows a negative age.
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" min ago");
    // Days must be tested before the hours below, or 90000 seconds would read "25 h ago".
    if (seconds >= 86400)
        return QString::number(seconds / 86400) + QStringLiteral(" days ago");
    return QString::number(seconds / 3600) + QStringLiteral(" h ago");
}

bool adminLinkAllowed(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    // Browsers can read a backslash as a slash and so find another host than QUrl does; such links
    // are refused, as are those with surrounding spaces.
    if (!url.isValid() || link.contains(QLatin1Char('\\')) || link.trimmed() != link)
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (!url.userInfo().isEmpty() || link.contains(QLatin1Char('@')))
        return false;
    QHostAddress host;
    // setAddress() parses literal addresses and doesn't resolve names, so any host name ends here.
    if (!host.setAddress(url.host()))
        return false;
    static const QList<QPair<QHostAddress, int>> ranges = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
    };
    return std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) { return host.isInSubnet(r); });
}

MonitorCardKind chooseMonitorCard(const KnownNetwork* selected, bool onSelected,
                                  const std::optional<DevicesAnswer>& devices) {
    if (!selected)
        return MonitorCardKind::empty;
    const std::optional<ScanResult> result = devices ? devices->result : std::nullopt;
    const bool device = devices && devices->stored ? true : false;
    const MonitorCardKind deviceCard = device ? MonitorCardKind::stored : MonitorCardKind::live;
    // Comparing the optional with false matches only an explicit refusal; an unset answer leaves a
    // home network on its device card, even before the first scan.
    if (selected->home && !(result && result->approved == false))
        return deviceCard;
    // Reached for a network not marked home, or one refused. Consent is asked while the PC is on
    // it or when there is nothing to show; otherwise the earlier result is shown.
    if (onSelected || !result)
        return MonitorCardKind::consent;
    return deviceCard;
}

StatusLine liveStatus(const std::optional<ScanResult>& result, bool busy, bool wifiSafe) {
    if (!result)
        return {busy ? QStringLiteral("Scanning your home network…") : QStringLiteral("Not scanned yet"),
                &ShieldColors::muted};
    // Counts devices, not issues: a router with three open services adds one.
    const qsizetype risky = std::count_if(result->devices.begin(), result->devices.end(),
                                          [](const HomeDevice& d) { return !d.issues.isEmpty(); });
    if (risky == 0)
        return {QString::number(result->devices.size()) + QStringLiteral(" devices · ") +
                    (wifiSafe ? QStringLiteral("secure Wi-Fi") : QStringLiteral("check your Wi-Fi")),
                &ShieldColors::safe};
    return {QString::number(risky) + QLatin1Char(' ') +
                (risky == 1 ? QStringLiteral("device has") : QStringLiteral("devices have")) +
                QStringLiteral(" a risky service open"),
            &ShieldColors::warning};
}

StatusLine storedStatus(const std::optional<ScanResult>& result, const QDateTime& now) {
    // A result without a scan time reads the same as no result at all.
    if (!result || !result->hasScannedAt)
        return {QStringLiteral("Not scanned yet"), &ShieldColors::muted};
    return {QString::number(result->devices.size()) + QStringLiteral(" devices · last seen ") +
                scanAgo(result->scannedAt, now),
            &ShieldColors::muted};
}

QString foundMessage(const DevicesAnswer& answer) {
    const qsizetype n = answer.result ? answer.result->devices.size() : 0;
    return QStringLiteral("Found ") + QString::number(n) + QStringLiteral(" devices on your home network.");
}

// Channel numbers are 5 MHz apart. On 2.4 GHz, channels 1 and 5 overlap but 1 and 6 don't.
// Elsewhere half the summed widths, divided by 5, gives the limit: channels 36 and 40 at 20 MHz
// differ by 4 against a limit of 4, so they don't overlap, while at 40 MHz the limit is 8 and they
// do. Only a's band is read, so both entries must be on the same band.
bool overlaps(const SpectrumEntry& a, const SpectrumEntry& b) {
    const int d = std::abs(a.channel - b.channel);
    if (a.band == QLatin1String("2.4 GHz"))
        return d < 5;
    return d < (a.width() + b.width()) / 10;
}

QString wifiVerdict(const QString& band, const QList<SpectrumEntry>& networks,
                    const QList<SpectrumEntry>& spectrum) {
    // The search covers the full spectrum, not just the networks given for this band, so the text
    // can still name the band in use when another is on view.
    const auto mine =
        std::find_if(spectrum.begin(), spectrum.end(), [](const SpectrumEntry& e) { return e.mine; });
    if (mine != spectrum.end() && mine->band == band) {
        const QString name = networkName(*mine);
        const QString channel = QString::number(mine->channel);
        // The user's own entry may be in the list too and would overlap itself, so it is skipped.
        const qsizetype others = std::count_if(networks.begin(), networks.end(), [&](const SpectrumEntry& e) {
            return !e.mine && overlaps(*mine, e);
        });
        if (others == 0)
            return name + QStringLiteral(" has channel ") + channel +
                   QStringLiteral(" to itself: no other network nearby uses it.");
        const QString ending = QStringLiteral(" the air with ") + name + QStringLiteral(" on channel ") +
                               channel + QStringLiteral(", so they take turns and each is a little slower.");
        if (others == 1)
            return QStringLiteral("One other network shares") + ending;
        return QString::number(others) + QStringLiteral(" other networks share") + ending;
    }
    if (networks.isEmpty())
        return QStringLiteral("No networks on ") + band + QStringLiteral(" are in range.");
    // Reached when the user's network is on another band or wasn't found. Three networks on 5 GHz
    // with the user's on 2.4 GHz give "3 networks on 5 GHz are in range. Your Wi-Fi uses 2.4 GHz,
    // so they don't slow it down."
    const bool one = networks.size() == 1;
    return (one ? QStringLiteral("One network")
                : QString::number(networks.size()) + QStringLiteral(" networks")) +
           QStringLiteral(" on ") + band + QLatin1Char(' ') +
           (one ? QStringLiteral("is") : QStringLiteral("are")) +
           QStringLiteral(" in range. Your Wi-Fi uses ") +
           (mine != spectrum.end() ? mine->band : QStringLiteral("the other band")) +
           QStringLiteral(", so they don't slow it down.");
}

QStringList bandsOf(const QList<SpectrumEntry>& spectrum) {
    QStringList bands;
    for (const SpectrumEntry& e : spectrum)
        if (!bands.contains(e.band))
            bands << e.band;
    // Sorting as text puts "2.4 GHz" before "5 GHz" and keeps the order independent of how the
    // scan listed the networks.
    std::sort(bands.begin(), bands.end());
    return bands;
}

QString adapterLine(const WifiAnswer& wifi) {
    QStringList parts;
    if (!wifi.radio.isEmpty())
        parts << wifi.radio;
    // Rounding comes before the test, so a rate of 0.4 becomes 0 and is left out instead of
    // showing "0 Mbps".
    const qint64 down = std::llround(wifi.rateMbps);
    const qint64 up = std::llround(wifi.txMbps);
    if (down > 0)
        parts << QStringLiteral("Download link ") + QString::number(down) + QStringLiteral(" Mbps");
    if (up > 0)
        parts << QStringLiteral("upload link ") + QString::number(up) + QStringLiteral(" Mbps");
    return parts.join(QStringLiteral(" · "));
}

QString channelStatus(const WifiAnswer& wifi) {
    // No recommendation is taken to mean that the present channel is fine. The channel is a
    // double, but QString::number() prints 36.0 as "36".
    if (!wifi.recommendedChannel) {
        const double c = wifi.channel.value_or(0);
        return QStringLiteral("Channel ") + QString::number(c) + QStringLiteral(" is a good choice");
    }
    return QStringLiteral("Switch your router to channel ") + QString::number(*wifi.recommendedChannel);
}

} // namespace talvix::smarthome
