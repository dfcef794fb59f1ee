// The smart-home page's rules without any view: reading its answers, the signal levels, the
// monitor card's choice, the time since a scan, the guard on device links, the analyser's overlap
// rule and verdicts, and the spectrum chart's geometry.

#include "features/smarthome/channel_chart_geometry.h"
#include "features/smarthome/signal_level.h"
#include "features/smarthome/smarthome_answers.h"
#include "features/smarthome/smarthome_texts.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace talvix;
using namespace talvix::smarthome;

namespace {

// Feeds literal JSON and hand-built spectrum entries to the plain functions behind the page and
// compares their results with fixed values. JSON passes through the fromJson readers into answers,
// which the card choice and the status texts then take; spectrum entries go to the level, overlap
// and verdict rules and to the chart's scale. Most tests are tables: a _data slot lists the rows
// and the slot of the same name checks one row at a time. Unreadable JSON becomes an empty object
// here, so a typing slip in a literal would quietly test an empty answer.
QJsonObject smarthomeRulesObject(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

// Without a width the entry leaves it open, and the code under test falls back to 20 MHz on 5 GHz.
// The name is built from the channel, so entries on different channels stay distinguishable in a
// verdict.
SpectrumEntry entry(int channel, double dbm, bool mine = false, QString band = QStringLiteral("5 GHz"),
                    std::optional<double> width = std::nullopt) {
    SpectrumEntry e;
    e.band = band;
    e.channel = channel;
    e.dbm = dbm;
    e.mine = mine;
    e.widthMhz = width;
    e.ssid = QStringLiteral("net %1").arg(channel);
    return e;
}

// Broken on purpose in several places: a number among the devices, a text among the issues, a
// number among the steps and a time that cannot be read. Reading must drop or blank just those
// parts and keep the rest.
const QByteArray kDevices =
    "{\"scanning\":true,\"result\":{\"devices\":["
    "{\"name\":\"Cam\",\"ip\":\"192.168.1.4\",\"kind\":\"camera\",\"new\":true,\"issues\":["
    "{\"service\":\"RTSP\",\"port\":554,\"why\":\"open\",\"fix\":[\"a\",3,\"b\"],\"admin_url\":\"http://"
    "192.168.1.4/\"},"
    "\"not an issue\"]}, 5],"
    "\"scanned_at\":\"not a time\",\"approved\":false}}";

// Only the first of the five spectrum entries is complete. The others have a fractional channel,
// no band, a text for the level, or are not an object.
const QByteArray kWifi =
    "{\"connected\":true,\"spectrum\":["
    "{\"band\":\"2.4 GHz\",\"channel\":6,\"dbm\":-60},{\"band\":\"5 GHz\",\"channel\":36.5,\"dbm\":-60},"
    "{\"channel\":1,\"dbm\":-50},{\"band\":\"5 GHz\",\"channel\":36,\"dbm\":\"x\"},7]}";

KnownNetwork network(bool home) {
    KnownNetwork n;
    n.id = QStringLiteral("n1");
    n.name = QStringLiteral("Home");
    n.home = home;
    return n;
}

} // namespace

// Qt Test keeps column values in QVariant, so these types are declared to the meta-type system.
// The macro has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(talvix::smarthome::SignalLevel)
Q_DECLARE_METATYPE(talvix::smarthome::MonitorCardKind)

class SmarthomeRulesTest : public QObject {
    Q_OBJECT

private slots:
    // --- Answers ---

    void networksAnswer_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("panel");
        QTest::newRow("text id with a space")
            << QByteArray(R"({"current":"wifi Home","networks":[{"id":"wifi Home"}]})")
            << std::optional<QString>("wifi Home") << QStringList{"wifi Home"} << false;
        // A null id is treated as no id, so that entry is dropped. An object under "wifi_name",
        // even an empty one, is what asks for the location panel; the text in the last row does
        // not.
        QTest::newRow("null current is none")
            << QByteArray(R"({"current":null,"networks":[{"id":null},{"id":"a"}],"wifi_name":{}})")
            << std::optional<QString>() << QStringList{"a"} << true;
        // Numbers turn into text for both "current" and the ids, so 7 and 7 still match. The text
        // entry and the one without an id are left out.
        QTest::newRow("number id as text")
            << QByteArray(R"({"current":7,"networks":[{"id":7},"x",{"name":"no id"}]})")
            << std::optional<QString>("7") << QStringList{"7"} << false;
        QTest::newRow("nothing") << QByteArray("{}") << std::optional<QString>() << QStringList{} << false;
        QTest::newRow("wifi_name text")
            << QByteArray(R"({"wifi_name":"Home"})") << std::optional<QString>() << QStringList{} << false;
    }
    void networksAnswer() {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<QString>, current);
        QFETCH(QStringList, ids);
        QFETCH(bool, panel);
        const NetworksAnswer a = NetworksAnswer::fromJson(smarthomeRulesObject(json));
        QCOMPARE(a.current, current);
        // Collected in list order, so the comparison checks which networks were kept, how many and
        // in what sequence.
        QStringList got;
        for (const KnownNetwork& n : a.networks)
            got << n.id;
        QCOMPARE(got, ids);
        QCOMPARE(a.locationPanel, panel);
    }

    void devicesAndWifiAnswers() {
        const DevicesAnswer d = DevicesAnswer::fromJson(smarthomeRulesObject(kDevices));
        QVERIFY(d.scanning);
        QVERIFY(!d.stored);
        QVERIFY(d.result);
        QCOMPARE(d.result->devices.size(), 1);
        const HomeDevice& cam = d.result->devices[0];
        QCOMPARE(cam.issues.size(), 1);
        // The key is address and port joined by a colon, the same form the page uses to remember
        // unfolded issues.
        QCOMPARE(cam.issueKey(cam.issues[0]), "192.168.1.4:554");
        // The number 3 is skipped and the order of the texts kept. The extra parentheses stop the
        // macro from splitting the braced list at its comma.
        QCOMPARE(cam.issues[0].fix, (QStringList{"a", "b"}));
        // That a time was given and that it could be read are kept apart: the first is true here
        // while the time itself is empty. storedStatus depends on this to tell "never scanned"
        // from "scanned at an unknown time".
        QVERIFY(d.result->hasScannedAt);
        QVERIFY(!d.result->scannedAt);
        // An optional, because an answer that says "not approved" differs from one that says
        // nothing.
        QCOMPARE(d.result->approved, std::optional<bool>(false));
        // An array where an object belongs counts as no result, not as an empty one.
        QVERIFY(!DevicesAnswer::fromJson(smarthomeRulesObject(R"({"result":[]})")).result);

        // A missing "safe" is not safe; entries without their required keys are left out.
        const WifiAnswer w = WifiAnswer::fromJson(smarthomeRulesObject(kWifi));
        QVERIFY(w.connected);
        QVERIFY(!w.safe);
        // The opposite default to "safe": without the key, Wi-Fi counts as supported, and only an
        // explicit false turns it off.
        QVERIFY(w.supported);
        QCOMPARE(w.spectrum.size(), 1);
        // The entry gave no width, so the 20 MHz default applies.
        QCOMPARE(w.spectrum[0].width(), 20.0);
        QVERIFY(!WifiAnswer::fromJson(smarthomeRulesObject(R"({"supported":false})")).supported);
        // The monitor counts as on unless the value is exactly the boolean false: an absent key
        // and the text "off" both leave it on.
        QVERIFY(homeMonitorOn(smarthomeRulesObject("{}")));
        QVERIFY(homeMonitorOn(smarthomeRulesObject(R"({"home_monitor":"off"})")));
        QVERIFY(!homeMonitorOn(smarthomeRulesObject(R"({"home_monitor":false})")));
    }

    // --- Signal levels ---

    void levels_data() {
        QTest::addColumn<double>("dbm");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<std::optional<QString>>("quality");
        QTest::addColumn<SignalLevel>("level");
        const std::optional<QString> none;
        // The limits belong to the better level: -55 is still excellent, -67 still good, -75 still
        // fair. Half a dB below -55 is already good.
        QTest::newRow("-55 excellent") << -55.0 << false << none << SignalLevel::excellent;
        QTest::newRow("-55.5 good") << -55.5 << false << none << SignalLevel::good;
        QTest::newRow("-67 good") << -67.0 << false << none << SignalLevel::good;
        QTest::newRow("-75 fair") << -75.0 << false << none << SignalLevel::fair;
        QTest::newRow("-75.1 weak") << -75.1 << false << none << SignalLevel::weak;
        // For the user's own network the engine's quality word wins over the number: -80 dBm alone
        // would be weak.
        QTest::newRow("mine with good")
            << -80.0 << true << std::optional<QString>("good") << SignalLevel::good;
        // The word must match exactly. "Good" with a capital is not recognised, so the level falls
        // back to -80 dBm and is weak.
        QTest::newRow("mine with Good")
            << -80.0 << true << std::optional<QString>("Good") << SignalLevel::weak;
        QTest::newRow("mine with a word")
            << -80.0 << true << std::optional<QString>("great") << SignalLevel::weak;
        // A quality word describes the user's connection only, so for another network it is
        // ignored.
        QTest::newRow("another with quality")
            << -80.0 << false << std::optional<QString>("excellent") << SignalLevel::weak;
    }
    void levels() {
        QFETCH(double, dbm);
        QFETCH(bool, mine);
        QFETCH(std::optional<QString>, quality);
        QFETCH(SignalLevel, level);
        QCOMPARE(levelOfNetwork(entry(6, dbm, mine), quality), level);
    }

    void namesAndColours() {
        SpectrumEntry e = entry(1, -50);
        e.ssid = QStringLiteral("  Home  ");
        QCOMPARE(networkName(e), "Home");
        // A name of nothing but spaces is treated like no name at all.
        e.ssid = QStringLiteral("   ");
        QCOMPARE(networkName(e), "Hidden network");
        e.ssid.reset();
        QCOMPARE(networkName(e), "Hidden network");
        const ShieldColors& c = ShieldColors::dark();
        QCOMPARE(levelColour(SignalLevel::good, c), c.safe);
        QCOMPARE(levelColour(SignalLevel::fair, c), c.warning);
        QCOMPARE(levelColour(SignalLevel::weak, c), c.danger);
    }

    // --- Monitor card, status lines, time, links ---

    void cardChoice_data() {
        QTest::addColumn<int>("selected"); // 0 none, 1 not home, 2 home
        QTest::addColumn<bool>("onSelected");
        QTest::addColumn<QByteArray>("devices"); // empty: none
        QTest::addColumn<MonitorCardKind>("kind");
        // With nothing selected the card is empty, whatever the other inputs say.
        QTest::newRow("no network") << 0 << true << QByteArray() << MonitorCardKind::empty;
        // The network's own home flag is enough to show the live card before the devices answer
        // has arrived.
        QTest::newRow("home, no answer yet") << 2 << true << QByteArray() << MonitorCardKind::live;
        // For the network in use, "approved": false in the result overrides the home flag and the
        // question is asked again. The next two rows show that this does not apply to a network
        // elsewhere.
        QTest::newRow("home in use, approved false")
            << 2 << true << QByteArray(R"({"result":{"approved":false}})") << MonitorCardKind::consent;
        QTest::newRow("home elsewhere, approved false, stored")
            << 2 << false << QByteArray(R"({"stored":true,"result":{"approved":false}})")
            << MonitorCardKind::stored;
        QTest::newRow("home elsewhere, approved false, live")
            << 2 << false << QByteArray(R"({"result":{"approved":false}})") << MonitorCardKind::live;
        QTest::newRow("in use, not home")
            << 1 << true << QByteArray(R"({"result":{"devices":[]}})") << MonitorCardKind::consent;
        // Here "approved" stands outside "result", where it is not read, so the answer has no
        // result and the question stays.
        QTest::newRow("elsewhere, no result")
            << 1 << false << QByteArray(R"({"approved":false})") << MonitorCardKind::consent;
        // For a network that is not in use and not home, the presence of a result decides, even an
        // empty one.
        QTest::newRow("elsewhere, a result")
            << 1 << false << QByteArray(R"({"result":{}})") << MonitorCardKind::live;
        QTest::newRow("home, stored")
            << 2 << false << QByteArray(R"({"stored":true,"result":{}})") << MonitorCardKind::stored;
    }
    void cardChoice() {
        QFETCH(int, selected);
        QFETCH(bool, onSelected);
        QFETCH(QByteArray, devices);
        QFETCH(MonitorCardKind, kind);
        const KnownNetwork n = network(selected == 2);
        std::optional<DevicesAnswer> answer;
        // An empty column means no answer has come yet, which is a different case from an answer
        // without a result, so the optional stays unset.
        if (!devices.isEmpty())
            answer = DevicesAnswer::fromJson(smarthomeRulesObject(devices));
        QCOMPARE(chooseMonitorCard(selected ? &n : nullptr, onSelected, answer), kind);
    }

    void statusLines() {
        // Wraps the text in "result" and reads it through DevicesAnswer, so the status lines are
        // tested on parsed data and not on structs filled by hand.
        const auto result = [](const QByteArray& json) {
            return DevicesAnswer::fromJson(smarthomeRulesObject("{\"result\":" + json + "}")).result;
        };
        // Scanning comes first: with the second argument true the line says so even though there
        // is no result to show.
        QCOMPARE(liveStatus(std::nullopt, true, true).text, "Scanning your home network…");
        QCOMPARE(liveStatus(std::nullopt, false, true).text, "Not scanned yet");
        const StatusLine one = liveStatus(result(R"({"devices":[{"name":"a"}]})"), false, true);
        QCOMPARE(one.text, "1 devices · secure Wi-Fi");
        // The status carries a pointer to a member of ShieldColors, not a colour, so the same line
        // can be drawn with whichever palette is in use.
        QCOMPARE(one.color, &ShieldColors::safe);
        QCOMPARE(liveStatus(result(R"({"devices":[{"name":"a"}]})"), false, false).text,
                 "1 devices · check your Wi-Fi");
        // Devices with an issue are counted, and an empty issue object is enough to count. Risky
        // devices also take the place of the Wi-Fi remark, although the Wi-Fi is good here.
        const StatusLine risky =
            liveStatus(result(R"({"devices":[{"issues":[{}]},{"issues":[{}]}]})"), false, true);
        QCOMPARE(risky.text, "2 devices have a risky service open");
        QCOMPARE(risky.color, &ShieldColors::warning);
        QCOMPARE(liveStatus(result(R"({"devices":[{"issues":[{}]},{}]})"), false, true).text,
                 "1 device has a risky service open");
        const QDateTime now = QDateTime::currentDateTime();
        // No "scanned_at" at all means never scanned. In the next check the key is there but
        // unreadable, so the count is shown and the time after "last seen" stays blank.
        QCOMPARE(storedStatus(result("{}"), now).text, "Not scanned yet");
        QCOMPARE(storedStatus(result(R"({"devices":[{}],"scanned_at":"bad"})"), now).text,
                 "1 devices · last seen ");
        QCOMPARE(
            foundMessage(DevicesAnswer::fromJson(smarthomeRulesObject(R"({"result":{"devices":[{},{}]}})"))),
            "Found 2 devices on your home network.");
        QCOMPARE(foundMessage(DevicesAnswer{}), "Found 0 devices on your home network.");
    }

    void ago_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        // A scan time ahead of the clock, as after the PC's clock was set back, reads as "just
        // now" and not as a negative time.
        QTest::newRow("future") << qint64(-300) << "just now";
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("1 min") << qint64(60) << "1 min ago";
        // Units are cut off, not rounded: 3599 s is 59.98 minutes and shows 59, just as 86399 s
        // below shows 23 h.
        QTest::newRow("59 min") << qint64(3599) << "59 min ago";
        QTest::newRow("1 h") << qint64(3600) << "1 h ago";
        QTest::newRow("23 h") << qint64(86399) << "23 h ago";
        QTest::newRow("1 day") << qint64(86400) << "1 days ago";
        QTest::newRow("3 days") << qint64(3 * 86400 + 5) << "3 days ago";
    }
    void ago() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // A fixed moment handed in as "now", so the result does not depend on when the test runs.
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
        QCOMPARE(scanAgo(now.addSecs(-secondsAgo), now), text);
        QCOMPARE(scanAgo(std::nullopt, now), QString());
    }

    void adminLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("router http") << "http://192.168.1.1/" << true;
        QTest::newRow("https with port and path") << "https://10.0.0.5:5000/admin" << true;
        QTest::newRow("172.16/12") << "http://172.31.255.1" << true;
        QTest::newRow("link-local") << "http://169.254.10.1/" << true;
        QTest::newRow("ipv6 unique local") << "http://[fd00::1]/" << true;
        // A link with a user part is refused even for a private address; the next row shows that a
        // name without a password is enough.
        QTest::newRow("user and password") << "http://admin:pw@192.168.1.1/" << false;
        QTest::newRow("user only") << "http://admin@192.168.1.1/" << false;
        QTest::newRow("file") << "file:///C:/Windows/system32/cmd.exe" << false;
        QTest::newRow("unc") << "\\\\192.168.1.1\\share" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("public host") << "http://8.8.8.8/" << false;
        // Names are refused whatever they would resolve to: only an address written out in the
        // link shows that it is a local one.
        QTest::newRow("a name") << "http://router.local/" << false;
        QTest::newRow("public https name") << "https://setup.example.com/claim" << false;
        QTest::newRow("172.32 is public") << "http://172.32.0.1/" << false;
        // Not a public address, but it points at this PC and not at a device on the network, so it
        // is refused as well.
        QTest::newRow("loopback") << "http://127.0.0.1:47321/" << false;
        QTest::newRow("ms-settings") << "ms-settings:network" << false;
        QTest::newRow("empty") << "" << false;
    }
    void adminLinks() {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QCOMPARE(adminLinkAllowed(link), opens);
    }

    // --- Analyser ---

    void overlap_data() {
        QTest::addColumn<QString>("band");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("overlaps");
        // Channel numbers are 5 MHz apart. With the half-width of 2.2 channels checked in
        // hillsAndLabels, two 2.4 GHz networks meet when they are less than 4.4 channels apart: 1
        // and 5 do, 1 and 6 do not.
        QTest::newRow("2.4: 1 and 6") << "2.4 GHz" << 1 << 6 << 20.0 << false;
        QTest::newRow("2.4: 1 and 5") << "2.4 GHz" << 1 << 5 << 20.0 << true;
        // An 80 MHz network reaches 8 channel numbers to each side. 36 and 52 are 16 apart and
        // only touch, which is no overlap; 36 and 48 are 12 apart and share air.
        QTest::newRow("80 MHz: 36 and 52") << "5 GHz" << 36 << 52 << 80.0 << false;
        QTest::newRow("80 MHz: 36 and 48") << "5 GHz" << 36 << 48 << 80.0 << true;
        // The same at 20 MHz with 2 to each side: 4 apart just touches, 3 apart overlaps.
        QTest::newRow("20 MHz: 36 and 40") << "5 GHz" << 36 << 40 << 20.0 << false;
        QTest::newRow("20 MHz: 36 and 39") << "5 GHz" << 36 << 39 << 20.0 << true;
    }
    void overlap() {
        QFETCH(QString, band);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(double, width);
        QFETCH(bool, overlaps);
        // Qualified because the fetched bool of the same name hides the function inside this
        // method.
        QCOMPARE(smarthome::overlaps(entry(a, -60, false, band, width), entry(b, -60, false, band, width)),
                 overlaps);
    }

    void verdicts() {
        const QString g24 = QStringLiteral("2.4 GHz");
        SpectrumEntry mine = entry(6, -60, true, g24);
        mine.ssid = QStringLiteral("Home");
        // Channels 1 and 11 are both 5 away from 6, beyond the 2.4 GHz overlap, so neither counts.
        const QList<SpectrumEntry> alone = {mine, entry(1, -60, false, g24), entry(11, -70, false, g24)};
        // The second argument holds the networks of the band shown, the third those of all bands.
        // The third is where the user's network is found when it sits on another band.
        QCOMPARE(wifiVerdict(g24, alone, alone),
                 "Home has channel 6 to itself: no other network nearby uses it.");
        const QList<SpectrumEntry> one = {mine, entry(4, -60, false, g24), entry(11, -70, false, g24)};
        QCOMPARE(wifiVerdict(g24, one, one),
                 "One other network shares the air with Home on channel 6, so they take turns and each is a "
                 "little slower.");
        // Channels 4 and 8 are each 2 away from 6 and the last entry is on 6 itself, so all three
        // share the air, however weak they are.
        const QList<SpectrumEntry> three = {mine, entry(4, -60, false, g24), entry(8, -70, false, g24),
                                            entry(6, -80, false, g24)};
        QVERIFY(wifiVerdict(g24, three, three).startsWith("3 other networks share the air with Home"));
        // The user's network on another band: the count of this one, and why they don't matter.
        const QList<SpectrumEntry> fives = {entry(36, -60), entry(44, -70)};
        QCOMPARE(wifiVerdict("5 GHz", fives, alone + fives),
                 "2 networks on 5 GHz are in range. Your Wi-Fi uses 2.4 GHz, so they don't slow it down.");
        // No network of the user's at all.
        QCOMPARE(wifiVerdict("5 GHz", {entry(36, -60)}, {entry(36, -60)}),
                 "One network on 5 GHz is in range. Your Wi-Fi uses the other band, so they don't slow it "
                 "down.");
        QCOMPARE(wifiVerdict("6 GHz", {}, alone), "No networks on 6 GHz are in range.");
    }

    void adapterAndChannel() {
        WifiAnswer w;
        w.radio = QStringLiteral("802.11ax");
        w.rateMbps = 573.5;
        // Rates are rounded to whole Mbps: 573.5 becomes 574, while 0.4 becomes 0 and leaves no
        // upload part in the line.
        w.txMbps = 0.4;
        QCOMPARE(adapterLine(w), "802.11ax · Download link 574 Mbps");
        w.radio.clear();
        w.rateMbps = 0;
        // Without a radio name or usable rates the line is empty, with no separator left over.
        QCOMPARE(adapterLine(w), QString());
        w.channel = 6;
        // No recommendation means the present channel is fine; one that differs from it turns the
        // line into advice to switch.
        QCOMPARE(channelStatus(w), "Channel 6 is a good choice");
        w.recommendedChannel = 11;
        QCOMPARE(channelStatus(w), "Switch your router to channel 11");
        // Each band is listed once and in ascending order, whatever order the networks come in.
        QCOMPARE(bandsOf({entry(1, -50, false, "6 GHz"), entry(1, -50, false, "2.4 GHz"),
                          entry(1, -50, false, "5 GHz"), entry(2, -50, false, "2.4 GHz")}),
                 (QStringList{"2.4 GHz", "5 GHz", "6 GHz"}));
    }

    // --- Chart geometry ---

    void yScale_data() {
        QTest::addColumn<double>("dbm");
        QTest::addColumn<double>("y");
        // 234 px of plot from y 10: each level a quarter (58.5 px).
        QTest::newRow("top -40") << -40.0 << 10.0;
        QTest::newRow("above -30 clamps") << -30.0 << 10.0;
        QTest::newRow("-55") << -55.0 << 68.5;
        // Levels are equally high on the chart though they span 15, 12, 8 and 20 dB, so the scale
        // is linear only within a level. -61 is halfway from -55 to -67 and lies half a level,
        // 29.25 px, below 68.5.
        QTest::newRow("-61 inside good") << -61.0 << 68.5 + 29.25;
        QTest::newRow("-67") << -67.0 << 127.0;
        QTest::newRow("-75") << -75.0 << 185.5;
        QTest::newRow("-85 inside weak") << -85.0 << 185.5 + 29.25;
        QTest::newRow("-95") << -95.0 << 244.0;
        QTest::newRow("below clamps") << -120.0 << 244.0;
    }
    void yScale() {
        QFETCH(double, dbm);
        QFETCH(double, y);
        // An 890 by 290 chart leaves 80 px on the left and 10 on the right, so the 16 channels
        // from -1 to 15 spread over 800 px, 50 px each.
        const SpectrumScale s({-1, 15}, QSizeF(890, 290), true);
        QCOMPARE(s.w(), 800.0);
        QCOMPARE(s.h(), 234.0);
        QCOMPARE(s.y(dbm), y);
        QCOMPARE(s.x(-1), 80.0);
        QCOMPARE(s.x(15), 880.0);
    }

    void peaks_data() {
        QTest::addColumn<double>("dbm");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<std::optional<QString>>("quality");
        QTest::addColumn<double>("peak");
        const std::optional<QString> none;
        // The quality word picks the level and the peak is brought into it. It also stays a fifth
        // of the level's span above its lower edge: excellent ends at -55 and spans 15 dB, so -90
        // rises to -52.
        QTest::newRow("mine at -90 excellent")
            << -90.0 << true << std::optional<QString>("excellent") << -52.0;
        // Too strong for its word, so it is lowered to the top of weak, which is -75.
        QTest::newRow("mine at -30 weak") << -30.0 << true << std::optional<QString>("weak") << -75.0;
        QTest::newRow("inside its band") << -60.0 << false << none << -60.0;
        // Good spans 12 dB down to -67, and a fifth of that is 2.4, so the lowest peak is -64.6.
        // Likewise weak spans 20 dB down to -95, and -95 rises to -91.
        QTest::newRow("low in good rises") << -66.5 << false << none << -64.6;
        QTest::newRow("-95 rises into weak") << -95.0 << false << none << -91.0;
        QTest::newRow("-20 caps at -40") << -20.0 << false << none << -40.0;
    }
    void peaks() {
        QFETCH(double, dbm);
        QFETCH(bool, mine);
        QFETCH(std::optional<QString>, quality);
        QFETCH(double, peak);
        // Compared with a tolerance, since a fifth of a span has no exact binary form.
        QVERIFY(qFuzzyCompare(peakDbm(entry(6, dbm, mine), quality), peak));
    }

    void spansAndRanges_data() {
        QTest::addColumn<QString>("band");
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<int>("mineAt"); // index of the user's network, -1 none
        QTest::addColumn<std::optional<int>>("range");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        const std::optional<int> automatic;
        QTest::newRow("2.4") << "2.4 GHz" << QList<int>{1} << -1 << automatic << -1.0 << 15.0;
        // 2.4 GHz is drawn as one span, so a picked range has no effect there.
        QTest::newRow("2.4 ignores a range")
            << "2.4 GHz" << QList<int>{1} << -1 << std::optional<int>(2) << -1.0 << 15.0;
        // The user's network decides the range, although a network on 36 comes first in the list.
        QTest::newRow("mine on 100") << "5 GHz" << QList<int>{36, 100} << 1 << automatic << 96.0 << 144.0;
        QTest::newRow("first without mine")
            << "5 GHz" << QList<int>{157, 36} << -1 << automatic << 149.0 << 177.0;
        // Channel 20 lies in no 5 GHz range, so the first one, 32 to 68, is used, the same as with
        // no networks at all.
        QTest::newRow("channel 20 in no range")
            << "5 GHz" << QList<int>{20} << 0 << automatic << 32.0 << 68.0;
        QTest::newRow("no networks") << "5 GHz" << QList<int>{} << -1 << automatic << 32.0 << 68.0;
        // Ranges are counted from 0, so 1 is the second one. A picked range wins over the user's
        // network, which is on 36.
        QTest::newRow("picked range")
            << "5 GHz" << QList<int>{36} << 0 << std::optional<int>(1) << 96.0 << 144.0;
        QTest::newRow("6 GHz channel 5") << "6 GHz" << QList<int>{5} << 0 << automatic << 1.0 << 93.0;
        QTest::newRow("6 GHz channel 197") << "6 GHz" << QList<int>{197} << 0 << automatic << 193.0 << 233.0;
        QTest::newRow("6 GHz channel 133") << "6 GHz" << QList<int>{133} << -1 << automatic << 97.0 << 189.0;
    }
    void spansAndRanges() {
        QFETCH(QString, band);
        QFETCH(QList<int>, channels);
        QFETCH(int, mineAt);
        QFETCH(std::optional<int>, range);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QList<SpectrumEntry> networks;
        // A mineAt of -1 equals no index, so in those rows no entry is the user's.
        for (int i = 0; i < channels.size(); ++i)
            networks << entry(channels[i], -60, i == mineAt, band);
        QCOMPARE(spanOf(band, range, networks), (Span{lo, hi}));
    }

    // Tick numbers on a narrow plot: a wide 6 GHz range writes every second (or rarer) number,
    // the best and the user's channel always, and never two numbers that touch.
    void tickNumbers_data() {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<bool>("band24");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<int>>("keep");
        QTest::addColumn<QList<int>>("numbered");
        // A 420 px chart has 330 px of plot. Over 16 channels that is about 20.6 px each, enough
        // for a number at every one.
        QTest::newRow("2.4 GHz: every channel")
            << -1.0 << 15.0 << true << 420.0 << QList<int>{6, 11}
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        QTest::newRow("5 GHz: every 4th") << 32.0 << 68.0 << false << 420.0 << QList<int>{}
                                          << QList<int>{32, 36, 40, 44, 48, 52, 56, 60, 64, 68};
        QTest::newRow("6 GHz wide: every 4th")
            << 1.0 << 93.0 << false << 900.0 << QList<int>{} << ticksFor({1, 93}, false);
        // 92 channels on 330 px put neighbouring ticks, 4 channels apart, about 14 px from each
        // other, too close for their numbers. Every second one gives about 29 px.
        QTest::newRow("6 GHz narrow: every second")
            << 1.0 << 93.0 << false << 420.0 << QList<int>{}
            << QList<int>{4, 12, 20, 28, 36, 44, 52, 60, 68, 76, 84, 92};
        // 48 is not among the numbers of the row above, but it must be shown, so 44 and 52, each
        // about 14 px away, give way. 37 is not a tick and is ignored.
        QTest::newRow("a kept number pushes out its neighbours")
            << 1.0 << 93.0 << false << 420.0 << QList<int>{48, 37}
            << QList<int>{4, 12, 20, 28, 36, 48, 60, 68, 76, 84, 92};
        // Only 10 px of plot remain, so the first number stands alone.
        QTest::newRow("room for one") << 1.0 << 93.0 << false << 100.0 << QList<int>{} << QList<int>{4};
    }

    void tickNumbers() {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(bool, band24);
        QFETCH(double, width);
        QFETCH(QList<int>, keep);
        QFETCH(QList<int>, numbered);
        const SpectrumScale scale({lo, hi}, QSizeF(width, 290), band24);
        QCOMPARE(labelledTicks(ticksFor({lo, hi}, band24), scale, 13, keep), numbered);
    }

    void tickNumbersNeverTouch() {
        for (const Span span : {Span{-1, 15}, Span{32, 68}, Span{1, 93}, Span{97, 189}, Span{193, 233}})
            for (int width = 150; width <= 1600; width += 10) {
                // Of the five spans only the 2.4 GHz one starts below zero, so the sign is enough
                // to tell the band.
                const bool band24 = span.lo < 0;
                const SpectrumScale scale(span, QSizeF(width, 290), band24);
                const QList<int> ticks = ticksFor(span, band24);
                // Keeps a tick just past the middle, so it has neighbours on both sides that may
                // have to give way to it.
                const QList<int> keep{ticks.value(ticks.size() / 2 + 1)};
                const QList<int> numbered = labelledTicks(ticks, scale, 13, keep);
                QVERIFY(numbered.contains(keep.first()));
                // Neighbouring numbers must lie at least 17 px apart. Starting at 1 also covers
                // narrow plots with a single number, which have no pair to compare.
                for (qsizetype i = 1; i < numbered.size(); ++i)
                    QVERIFY2(scale.x(numbered[i]) - scale.x(numbered[i - 1]) >= 17,
                             qPrintable(QStringLiteral("%1 and %2 at %3 px")
                                            .arg(numbered[i - 1])
                                            .arg(numbered[i])
                                            .arg(width)));
            }
    }

    void visibilityBestAndTicks() {
        // Networks up to 8 channel numbers outside the span still count as visible: 88 and 152 are
        // kept, 87 and 153 are not, and the input order stays.
        const Span span{96, 144};
        const QList<SpectrumEntry> visible = visibleIn(
            {entry(87, -60), entry(88, -60), entry(152, -60), entry(153, -60), entry(100, -60, true)}, span);
        QList<int> channels;
        for (const SpectrumEntry& e : visible)
            channels << e.channel;
        QCOMPARE(channels, (QList<int>{88, 152, 100}));
        QCOMPARE(mineChannel(visible), std::optional<int>(100));
        // No best channel is marked when it is the one already in use. The next check drops 149
        // because it lies outside the span shown.
        QCOMPARE(bestChannel(100, 100, span), std::optional<int>());
        QCOMPARE(bestChannel(149, 100, span), std::optional<int>());
        QCOMPARE(bestChannel(96, 100, span), std::optional<int>(96));
        QCOMPARE(bestChannel(std::nullopt, 100, span), std::optional<int>());

        // The span starts at -1 to leave room for the slope of channel 1, but the ticks start at
        // the first real channel.
        QCOMPARE(ticksFor({-1, 15}, true), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        // Outside 2.4 GHz the ticks are the multiples of 4 within the span, so 149 to 177 starts
        // at 152 and ends at 176.
        QCOMPARE(ticksFor({149, 177}, false), (QList<int>{152, 156, 160, 164, 168, 172, 176}));
        QCOMPARE(ticksFor({32, 68}, false).first(), 32);
        QCOMPARE(ticksFor({32, 68}, false).last(), 68);
        QCOMPARE(ticksFor({1, 93}, false).first(), 4);

        // Others weakest first, the user's network last.
        const QList<SpectrumEntry> order =
            paintOrder({entry(1, -50), entry(2, -70, true), entry(3, -80), entry(4, -60)});
        QList<int> painted;
        for (const SpectrumEntry& e : order)
            painted << e.channel;
        QCOMPARE(painted, (QList<int>{3, 4, 1, 2}));
    }

    void hillsAndLabels() {
        const SpectrumScale s({-1, 15}, QSizeF(890, 290), true);
        const SpectrumEntry one = entry(1, -60, false, "2.4 GHz");
        const QPolygonF hill = s.hill(one, -60, 1);
        // One point on the baseline at the left edge, then 41 points across the hill. Index 21 is
        // therefore the middle one, right above the channel.
        QCOMPARE(hill.size(), 42);
        QCOMPARE(hill.first(), QPointF(s.x(1 - 2.2), s.base()));
        QCOMPARE(hill[1].x(), s.x(1 - 2.2));
        QCOMPARE(hill.last().x(), s.x(1 + 2.2));
        QCOMPARE(hill[21].y(), s.y(-60)); // the peak over the channel
        // The last argument scales the height: at 1 the hill reaches its peak, at 0 it lies flat
        // on the baseline.
        QCOMPARE(s.hill(one, -60, 0)[21].y(), s.base());
        const SpectrumScale wide({32, 68}, QSizeF(890, 290), false);
        // 80 MHz are 16 channel numbers of 5 MHz, so 8 to each side; the default 20 MHz gives 2.
        QCOMPARE(wide.half(entry(36, -60, false, "5 GHz", 80)), 8.0);
        QCOMPARE(wide.half(entry(36, -60)), 2.0);

        // Labels keep right of x 82, left of the plot's end and below y 10.
        QCOMPARE(labelRect(QSizeF(100, 14), 90, 100, s).left(), 82.0);
        QCOMPARE(labelRect(QSizeF(100, 14), 875, 100, s).right(), 880.0);
        QCOMPARE(labelRect(QSizeF(100, 14), 400, 12, s).top(), 10.0);
        const QRectF centred = labelRect(QSizeF(100, 14), 400, 100, s);
        // The box adds 16 px to the text's width and 8 to its height, and its lower edge is 8 px
        // above the given y: 92 for y 100, with the centre 11 higher at 81.
        QCOMPARE(centred.center(), QPointF(400, 81));
        QCOMPARE(centred.size(), QSizeF(116, 22));
        // The detail box sits right of and above the pointer, kept inside the chart.
        QCOMPARE(detailRect(QSizeF(200, 80), QPointF(300, 200), 900), QRectF(314, 112, 200, 80));
        // From 814 the box would run past the 900 px chart, and its top would be at -58. Both are
        // held 4 px inside the edge, which gives 696 and 4.
        QCOMPARE(detailRect(QSizeF(200, 80), QPointF(800, 30), 900), QRectF(696, 4, 200, 80));
    }
};

TALVIX_TEST_GUILESS_MAIN(SmarthomeRulesTest)
#include "smarthome_rules_test.moc"
