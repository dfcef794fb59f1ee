/*
 * Turns the engine's Wi-Fi answer and its list of online apps into the sentences and colours shown
 * for them. WifiState::fromJson() reads the answer strictly by type, and wifiLook() goes through
 * its fields from least to most known, so the first missing condition decides the text. For the
 * apps, talksToBotnet() is the shared test behind both the count and the subtitle, and the count
 * then picks the monitor's colour and line. The functions keep no state.
 */
#include "features/internet/network_texts.h"

#include <QJsonValue>

namespace talvix::internet {

namespace {

QString text(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Only a JSON true counts: the text "true" or the number 1 reads as false, so a malformed answer
// cannot make a network look safe.
bool isTrue(const QJsonObject& json, const char* key) {
    return json.value(QLatin1String(key)) == QJsonValue(true);
}

} // namespace

WifiState WifiState::fromJson(const QJsonObject& json) {
    WifiState w;
    w.supported = isTrue(json, "supported");
    w.connected = isTrue(json, "connected");
    w.safe = isTrue(json, "safe");
    w.ssid = text(json, "ssid");
    w.problem = text(json, "problem");
    w.authentication = text(json, "authentication");
    w.cipher = text(json, "cipher");
    return w;
}

WifiLook wifiLook(const std::optional<WifiState>& wifi) {
    if (!wifi)
        return {&ShieldColors::neutral, {}, QStringLiteral("Checking...")};
    // Nothing is judged without checks, whatever else the answer says.
    if (!wifi->supported)
        return {
            &ShieldColors::neutral, {}, QStringLiteral("Wi-Fi checks aren't available on this computer.")};
    if (!wifi->connected)
        return {&ShieldColors::neutral, {}, QStringLiteral("Not connected to Wi-Fi (wired or offline).")};
    const QString name = wifi->ssid.isEmpty() ? QStringLiteral("Your Wi-Fi network") : wifi->ssid;
    if (!wifi->safe) {
        // The problem has to continue the words "This network". Without one the line starts "This
        // network isn't secure."
        const QString problem = wifi->problem.isEmpty() ? QStringLiteral("isn't secure") : wifi->problem;
        return {&ShieldColors::danger, name,
                QStringLiteral("This network ") + problem +
                    QStringLiteral(". Avoid banking and passwords here, or use a VPN.")};
    }
    // The sentence grows with what is known: nothing gives "this network is encrypted", WPA2 alone
    // gives "Secure: WPA2 encryption.", and WPA2 with AES gives "Secure: WPA2 with AES
    // encryption." A cipher without an authentication is not shown.
    if (wifi->authentication.isEmpty())
        return {&ShieldColors::safe, name, QStringLiteral("Secure: this network is encrypted.")};
    if (wifi->cipher.isEmpty())
        return {&ShieldColors::safe, name,
                QStringLiteral("Secure: ") + wifi->authentication + QStringLiteral(" encryption.")};
    return {&ShieldColors::safe, name,
            QStringLiteral("Secure: ") + wifi->authentication + QStringLiteral(" with ") + wifi->cipher +
                QStringLiteral(" encryption.")};
}

bool talksToBotnet(const NetworkApp& app) {
    return !app.malicious.isEmpty();
}

// Counts apps and not addresses: one app with three malicious addresses adds 1.
int badApps(const std::optional<QList<NetworkApp>>& apps) {
    if (!apps)
        return 0;
    int bad = 0;
    for (const NetworkApp& app : *apps)
        bad += talksToBotnet(app) ? 1 : 0;
    return bad;
}

ColorRole monitorColor(int badApps) {
    return badApps == 0 ? &ShieldColors::safe : &ShieldColors::danger;
}

QString appsOnline(qsizetype count) {
    return QString::number(count) + QStringLiteral(" apps online");
}

// With no bad app, the claim that none talk to botnet servers is made only when the list was
// loaded, since without it nothing was compared.
QString monitorLine(int badApps, bool botnetListLoaded) {
    if (badApps == 0) {
        return botnetListLoaded
                   ? QStringLiteral(
                         "Apps connected to the internet right now. None talk to known botnet servers.")
                   : QStringLiteral("Apps connected to the internet right now.");
    }
    return QString::number(badApps) +
           QStringLiteral(" app(s) are talking to known botnet servers. Scan your PC now.");
}

// A botnet app lists all its malicious addresses in place of its ordinary ones. Other apps show at
// most three: five remotes give the first three, and two give both.
QString appSubtitle(const NetworkApp& app) {
    if (talksToBotnet(app))
        return QStringLiteral("Botnet server ") + app.malicious.join(QStringLiteral(", "));
    return app.remotes.mid(0, 3).join(QStringLiteral("   "));
}

} // namespace talvix::internet
