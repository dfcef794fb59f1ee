/*
 * Converts the engine's JSON objects into the plain structs the page shows, keeping no state
 * between calls. Each public reader walks its answer once and passes nested objects to a small
 * builder, which in turn leans on the strict type checks at the top. A value of the wrong type
 * becomes an empty optional or the field's default, so one bad field doesn't cost the rest of the
 * answer. Defaults differ by field: most flags need an explicit true, while the home monitor and
 * Wi-Fi support need an explicit false to be off.
 */
#include "features/smarthome/smarthome_answers.h"

#include "core/engine/json_read.h"
#include "core/format/engine_time.h"

#include <QJsonArray>
#include <cmath>

namespace talvix::smarthome {

namespace {

// Strict on purpose of type: an absent key, null, the number 1 and the text "true" all read as
// false.
bool isTrue(const QJsonObject& obj, const QString& key) {
    return obj.value(key).isBool() && obj.value(key).toBool();
}

QString textOr(const QJsonObject& obj, const QString& key, const QString& fallback = {}) {
    const QJsonValue v = obj.value(key);
    return v.isString() ? v.toString() : fallback;
}

// An id or a port as text: texts as they are, whole numbers in decimal; none for anything else.
std::optional<QString> idText(const QJsonValue& value) {
    // Empty text passes through here, so callers that need a usable id must test for it
    // themselves.
    if (value.isString())
        return value.toString();
    if (const std::optional<qint64> n = wholeNumber(value))
        return QString::number(*n);
    return std::nullopt;
}

// The caller has already checked that the id is non-empty. The name stays unset unless it is text,
// because shownName() falls back to the id only for an unset name.
KnownNetwork networkFrom(const QJsonObject& o, const QString& id) {
    KnownNetwork n;
    n.id = id;
    if (o.value(QStringLiteral("name")).isString())
        n.name = o.value(QStringLiteral("name")).toString();
    n.home = isTrue(o, QStringLiteral("home"));
    n.inRange = isTrue(o, QStringLiteral("in_range"));
    n.connected = isTrue(o, QStringLiteral("connected"));
    n.wired = o.value(QStringLiteral("kind")).toString() == QLatin1String("wired");
    n.adapter = textOr(o, QStringLiteral("adapter"));
    n.signal = wholeNumber(o.value(QStringLiteral("signal")));
    return n;
}

DeviceIssue issueFrom(const QJsonObject& o) {
    DeviceIssue i;
    i.service = textOr(o, QStringLiteral("service"));
    // A port that is neither text nor a whole number becomes empty, and the issue is still listed.
    i.port = idText(o.value(QStringLiteral("port"))).value_or(QString());
    i.why = textOr(o, QStringLiteral("why"));
    // toArray() gives an empty array for a missing or non-array value, so the loop simply doesn't
    // run. The other list loops here rely on this too.
    for (const QJsonValue& step : o.value(QStringLiteral("fix")).toArray())
        if (step.isString())
            i.fix << step.toString();
    // The link is taken as received; adminLinkAllowed() holds the rule for which links are
    // acceptable.
    if (o.value(QStringLiteral("admin_url")).isString())
        i.adminUrl = o.value(QStringLiteral("admin_url")).toString();
    return i;
}

HomeDevice deviceFrom(const QJsonObject& o) {
    HomeDevice d;
    d.name = textOr(o, QStringLiteral("name"));
    d.ip = textOr(o, QStringLiteral("ip"));
    d.kind = textOr(o, QStringLiteral("kind"));
    d.isNew = isTrue(o, QStringLiteral("new"));
    d.router = isTrue(o, QStringLiteral("router"));
    for (const QJsonValue& v : o.value(QStringLiteral("issues")).toArray())
        if (v.isObject())
            d.issues << issueFrom(v.toObject());
    return d;
}

// Band, channel and signal strength are required because overlaps() and wifiVerdict() compare
// networks by band and channel. The bound of 100000 keeps the cast to int lossless and lets
// overlaps() subtract two channels without overflow, as the difference is at most 200000.
std::optional<SpectrumEntry> entryFrom(const QJsonObject& o) {
    const QJsonValue band = o.value(QStringLiteral("band"));
    const std::optional<qint64> channel = wholeNumber(o.value(QStringLiteral("channel")));
    const QJsonValue dbm = o.value(QStringLiteral("dbm"));
    if (!band.isString() || !channel || std::abs(*channel) > 100000 || !dbm.isDouble() ||
        !std::isfinite(dbm.toDouble()))
        return std::nullopt;
    SpectrumEntry e;
    if (o.value(QStringLiteral("ssid")).isString())
        e.ssid = o.value(QStringLiteral("ssid")).toString();
    const QJsonValue bssid = o.value(QStringLiteral("bssid"));
    // Absent and null both mean no bssid; any other value is kept in its text form.
    if (!bssid.isUndefined() && !bssid.isNull())
        e.bssid = textForm(bssid);
    e.band = band.toString();
    e.channel = int(*channel);
    const QJsonValue width = o.value(QStringLiteral("width_mhz"));
    // A zero, negative or non-numeric width stays unset, so width() supplies 20 and the overlap
    // sum always has a positive width.
    if (width.isDouble() && std::isfinite(width.toDouble()) && width.toDouble() > 0)
        e.widthMhz = width.toDouble();
    e.dbm = dbm.toDouble();
    e.mine = isTrue(o, QStringLiteral("mine"));
    e.yours = isTrue(o, QStringLiteral("yours"));
    return e;
}

double finiteOr(const QJsonValue& v, double fallback) {
    return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : fallback;
}

} // namespace

NetworksAnswer NetworksAnswer::fromJson(const QJsonObject& answer) {
    NetworksAnswer a;
    const std::optional<QString> current = idText(answer.value(QStringLiteral("current")));
    if (current && !current->isEmpty())
        a.current = current;
    for (const QJsonValue& v : answer.value(QStringLiteral("networks")).toArray()) {
        if (!v.isObject())
            continue;
        // Both "current" and each "id" go through idText(), so a current of 7 still matches a
        // network whose id is "7".
        const std::optional<QString> id = idText(v.toObject().value(QStringLiteral("id")));
        if (id && !id->isEmpty())
            a.networks << networkFrom(v.toObject(), *id);
    }
    a.locationPanel = answer.value(QStringLiteral("wifi_name")).isObject();
    return a;
}

// The opposite default to isTrue(): a missing key, null or even the text "false" leaves the
// monitor on.
bool homeMonitorOn(const QJsonObject& settings) {
    const QJsonValue v = settings.value(QStringLiteral("home_monitor"));
    return !(v.isBool() && !v.toBool());
}

DevicesAnswer DevicesAnswer::fromJson(const QJsonObject& answer) {
    DevicesAnswer a;
    a.scanning = isTrue(answer, QStringLiteral("scanning"));
    a.stored = isTrue(answer, QStringLiteral("stored"));
    const QJsonValue result = answer.value(QStringLiteral("result"));
    // An unset result and a result with no devices are different states: liveStatus() says "Not
    // scanned yet" for the first and "0 devices" for the second.
    if (result.isObject()) {
        const QJsonObject r = result.toObject();
        ScanResult s;
        for (const QJsonValue& v : r.value(QStringLiteral("devices")).toArray())
            if (v.isObject())
                s.devices << deviceFrom(v.toObject());
        const QJsonValue at = r.value(QStringLiteral("scanned_at"));
        // Presence is recorded apart from the parsed time, so a scan whose time can't be read
        // still counts as having happened in storedStatus().
        s.hasScannedAt = !at.isUndefined() && !at.isNull();
        if (s.hasScannedAt)
            s.scannedAt = optTime(r, QStringLiteral("scanned_at"));
        // Three states are kept: yes, no and not said. chooseMonitorCard() treats only an explicit
        // no as a refusal, so collapsing unset into false would change which card appears.
        if (r.value(QStringLiteral("approved")).isBool())
            s.approved = r.value(QStringLiteral("approved")).toBool();
        a.result = s;
    }
    return a;
}

WifiAnswer WifiAnswer::fromJson(const QJsonObject& answer) {
    WifiAnswer w;
    w.connected = isTrue(answer, QStringLiteral("connected"));
    w.supported = !(answer.value(QStringLiteral("supported")).isBool() &&
                    !answer.value(QStringLiteral("supported")).toBool());
    w.needsLocation = isTrue(answer, QStringLiteral("needs_location"));
    w.safe = isTrue(answer, QStringLiteral("safe"));
    const QJsonValue channel = answer.value(QStringLiteral("channel"));
    if (channel.isDouble() && std::isfinite(channel.toDouble()))
        w.channel = channel.toDouble();
    w.band = textOr(answer, QStringLiteral("band"));
    // An out-of-range recommendation counts as none, which keeps the cast to int lossless.
    if (const std::optional<qint64> r = wholeNumber(answer.value(QStringLiteral("recommended_channel")));
        r && std::abs(*r) <= 100000)
        w.recommendedChannel = int(*r);
    if (answer.value(QStringLiteral("quality")).isString())
        w.quality = answer.value(QStringLiteral("quality")).toString();
    for (const QJsonValue& v : answer.value(QStringLiteral("checks")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        // The braces fill WifiCheck in declaration order. Swapping title and detail in the struct
        // would still compile but mix up the two texts.
        w.checks << WifiCheck{textForm(o.value(QStringLiteral("title"))), isTrue(o, QStringLiteral("ok")),
                              textOr(o, QStringLiteral("detail"))};
    }
    w.adapter = textOr(answer, QStringLiteral("adapter"));
    w.radio = textOr(answer, QStringLiteral("radio"));
    // Zero stands for an unknown rate, and adapterLine() leaves such a rate out. Only finite
    // numbers get through, which its rounding depends on.
    w.rateMbps = finiteOr(answer.value(QStringLiteral("rate_mbps")), 0);
    w.txMbps = finiteOr(answer.value(QStringLiteral("tx_mbps")), 0);
    for (const QJsonValue& v : answer.value(QStringLiteral("spectrum")).toArray())
        if (v.isObject())
            if (std::optional<SpectrumEntry> e = entryFrom(v.toObject()))
                w.spectrum << *e;
    return w;
}

} // namespace talvix::smarthome
