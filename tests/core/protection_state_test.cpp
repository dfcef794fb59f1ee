/*
 * Pins how an engine status is reduced to one overall protection state, and what that state shows
 * to the user. Each row holds a small JSON patch, which is merged into a status with everything
 * on, parsed by EngineStatus and handed to ProtectionState::of or databaseStale. Ages are measured
 * against a clock that init fixes and cleanup releases, so limits can be tested to the
 * millisecond. The remaining tests cover the texts, pictures, colour roles and order of the
 * states.
 */
#include "core/engine/models.h"
#include "core/engine/protection_state.h"
#include "core/now.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace talvix;

namespace {

// The fixed present of these tests. Eight days earlier is 2024-05-02 12:00 UTC, the moment on
// which the rows with a written-out zone offset depend.
const QDateTime kProtectionStateNow = QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC);

// Everything on, the engine's database verdict fresh, nothing open.
constexpr const char* kAllOn = R"({
  "version": "4.2.1", "signatures": 1, "yara_enabled": true, "quarantine_count": 0,
  "realtime": {"running": true, "paths": ["C:\\"]},
  "ransomware_shield": {"running": true, "folders": [], "alerts": []},
  "database_stale": false
})";

// Parses a fixture and aborts the run when it is not a JSON object. A typing slip would otherwise
// give an empty object, and a row could then pass without testing its case.
QJsonObject protectionStateObject(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad fixture: %s", qPrintable(error.errorString()));
    return doc.object();
}

// RFC 7386 merge patch: a null removes the key, objects merge, everything else replaces.
QJsonObject protectionStateMerged(QJsonObject base, const QJsonObject& patch) {
    // The base is a copy, so the caller's object stays as it was. With {"realtime": {"running":
    // false}} the recursion changes that one key and keeps "paths"; a plain replacement would lose
    // it.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // This is how a row leaves a field out: {"database_stale": null} gives a status without
        // that key, not one with a null in it.
        if (it->isNull())
            base.remove(it.key());
        else if (it->isObject() && base.value(it.key()).isObject())
            base[it.key()] = protectionStateMerged(base.value(it.key()).toObject(), it->toObject());
        else
            base[it.key()] = *it;
    }
    return base;
}

// Goes through the JSON parser and does not fill the fields by hand, so the rows also cover how
// missing and unreadable values are read.
EngineStatus status(const QString& patch) {
    return EngineStatus::fromJson(
        protectionStateMerged(protectionStateObject(kAllOn), protectionStateObject(patch)));
}

QString iso(const QDateTime& time) {
    // Milliseconds are written out because one row lies a single millisecond past the limit;
    // without them that row would be rounded onto another second.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

class ProtectionStateTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The clock is shared by the whole process, so it is set before each test and row and
        // handed back in cleanup.
        setNowForTests([] { return kProtectionStateNow; });
    }
    void cleanup() { setNowForTests({}); }

    // Without a status the answer is off, not checking: of does not treat a missing status as one
    // still to come.
    void noStatusIsOff() { QCOMPARE(ProtectionState::of(nullptr), ProtectionState::off); }

    void of_data() {
        QTest::addColumn<QString>("patch"); // merged into the all-on status
        QTest::addColumn<int>("expected");
        // The states travel through the table as int and are turned back into a
        // ProtectionState::Value in the test.
        const int threat = ProtectionState::threat, off = ProtectionState::off;
        const int attention = ProtectionState::attention, safe = ProtectionState::protected_;
        const QString old = iso(kProtectionStateNow.addDays(-30));
        const QString fresh = iso(kProtectionStateNow.addDays(-1));
        // The two detections differ in what counts here: this one has a quarantine_id, the next
        // has none and is therefore still open.
        const QString quarantined = R"({"path": "/a", "verdict": "malicious", "quarantine_id": "q1"})";
        const QString open = R"({"path": "/b", "verdict": "malicious"})";
        // The %1 takes the list of detections, while threats_found stays 2 in each row. A list
        // with one quarantined entry is still safe, so the state follows the entries and not the
        // count.
        const QString scan = R"({"last_scan": {"id": "s", "kind": "quick", "status": "finished",
                                 "files_scanned": 1, "threats_found": 2, "started_at": "x", "threats": [%1]}})";

        QTest::newRow("all on") << "{}" << safe;
        QTest::newRow("open threat count") << R"({"threats_open": 1})" << threat;
        QTest::newRow("one detection not in quarantine") << scan.arg(quarantined + "," + open) << threat;
        QTest::newRow("every detection in quarantine") << scan.arg(quarantined) << safe;
        QTest::newRow("a running scan's detection counts")
            << scan.arg(open).replace("finished", "running") << threat;
        QTest::newRow("shield alert") << R"({"ransomware_shield": {"alerts": [{"process": "x"}]}})" << threat;
        // A connected peer is what makes a remote tool a threat; the next row has the same tool
        // with an empty peer list and stays safe.
        QTest::newRow("remote tool with a peer")
            << R"({"remote_access": {"tools": [{"pid": 1, "name": "AnyDesk", "peers": ["203.0.113.9"]}]}})"
            << threat;
        QTest::newRow("remote tool without peers")
            << R"({"remote_access": {"tools": [{"pid": 1, "name": "AnyDesk", "peers": []}]}})" << safe;
        QTest::newRow("paused") << R"({"pause": {"paused": true}})" << off;
        // A pause alone gives off, but an open threat or a remote session outranks it. A user who
        // paused protection must still see those.
        QTest::newRow("paused while a threat is open")
            << R"({"pause": {"paused": true}, "threats_open": 2})" << threat;
        QTest::newRow("paused during a remote session")
            << R"({"pause": {"paused": true}, "remote_access": {"tools": [{"pid": 1, "name": "x",
                  "peers": ["p"]}]}})"
            << threat;
        QTest::newRow("paused with everything else off")
            << R"({"pause": {"paused": true}, "realtime": {"running": false}})" << off;
        // The null removes the shield from the status, which counts the same as a shield that is
        // not running. With real-time off as well the state is off; one of the two missing gives
        // attention.
        QTest::newRow("both off") << R"({"realtime": {"running": false}, "ransomware_shield": null})" << off;
        // Being off outranks a stale database, which would give attention by itself.
        QTest::newRow("both off, database stale")
            << R"({"realtime": {"running": false}, "ransomware_shield": {"running": false},
                  "database_stale": true})"
            << off;
        QTest::newRow("real-time off") << R"({"realtime": {"running": false}})" << attention;
        QTest::newRow("shield off") << R"({"ransomware_shield": {"running": false}})" << attention;
        QTest::newRow("shield absent") << R"({"ransomware_shield": null})" << attention;
        QTest::newRow("engine says stale") << R"({"database_stale": true})" << attention;
        // From here the rows separate the engine's flag from the date of the last update. A flag
        // that is present decides alone, in both directions; the date counts when there is no
        // flag, and a date that is missing or cannot be read counts as stale.
        QTest::newRow("engine says stale, update fresh")
            << QString(R"({"database_stale": true, "last_update": "%1"})").arg(fresh) << attention;
        QTest::newRow("engine's flag beats an old update")
            << QString(R"({"database_stale": false, "last_update": "%1"})").arg(old) << safe;
        QTest::newRow("neither flag nor update") << R"({"database_stale": null})" << attention;
        QTest::newRow("no flag, fresh update")
            << QString(R"({"database_stale": null, "last_update": "%1"})").arg(fresh) << safe;
        QTest::newRow("no flag, old update")
            << QString(R"({"database_stale": null, "last_update": "%1"})").arg(old) << attention;
        QTest::newRow("no flag, unreadable update")
            << R"({"database_stale": null, "last_update": "last week"})" << attention;
    }
    void of() {
        QFETCH(QString, patch);
        QFETCH(int, expected);
        const EngineStatus s = status(patch);
        // Names are compared instead of numbers, so a failed row says which state came out.
        QCOMPARE(ProtectionState::of(&s).name(), ProtectionState(ProtectionState::Value(expected)).name());
    }

    void databaseStale_data() {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<bool>("stale");
        // Removes the engine's flag, so that the age of the update alone decides.
        const auto update = [](const QDateTime& time) {
            return QString(R"({"database_stale": null, "last_update": "%1"})").arg(iso(time));
        };
        // The limit itself still counts as fresh: exactly eight days is not stale, one millisecond
        // more is, as the next row shows.
        QTest::newRow("exactly eight days") << update(kProtectionStateNow.addDays(-8)) << false;
        QTest::newRow("a moment over eight days")
            << update(kProtectionStateNow.addDays(-8).addMSecs(-1)) << true;
        QTest::newRow("nine days") << update(kProtectionStateNow.addDays(-9)) << true;
        QTest::newRow("just now") << update(kProtectionStateNow) << false;
        // A date ahead of the clock has a negative age and counts as fresh.
        QTest::newRow("in the future") << update(kProtectionStateNow.addDays(30)) << false;
        // 14:00 at +02:00 is 12:00 UTC, exactly eight days before the fixed present. The next row
        // is one second earlier and therefore stale; if the offset were ignored it would be almost
        // two hours inside the limit.
        QTest::newRow("offset zone counts")
            << R"({"database_stale": null, "last_update": "2024-05-02T14:00:00+02:00"})" << false;
        QTest::newRow("offset zone, a second over")
            << R"({"database_stale": null, "last_update": "2024-05-02T13:59:59+02:00"})" << true;
        QTest::newRow("absent") << R"({"database_stale": null})" << true;
        QTest::newRow("unreadable") << R"({"database_stale": null, "last_update": ""})" << true;
        QTest::newRow("flag false without update") << R"({"database_stale": false})" << false;
        QTest::newRow("flag true with fresh update")
            << QString(R"({"database_stale": true, "last_update": "%1"})").arg(iso(kProtectionStateNow))
            << true;
    }
    void databaseStale() {
        QFETCH(QString, patch);
        QFETCH(bool, stale);
        QCOMPARE(ProtectionState::databaseStale(status(patch)), stale);
    }

    void texts_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("name");
        // Checking shares its picture with protected, so the two differ in their texts and names
        // alone.
        QTest::newRow("checking") << int(ProtectionState::checking) << "Checking"
                                  << "Checking your protection"
                                  << ":/assets/brand/state_protected.svg"
                                  << "ProtectionState.checking";
        QTest::newRow("protected") << int(ProtectionState::protected_) << "Protected"
                                   << "You are protected"
                                   << ":/assets/brand/state_protected.svg"
                                   << "ProtectionState.protected";
        QTest::newRow("attention") << int(ProtectionState::attention) << "Needs attention"
                                   << "Your device needs attention"
                                   << ":/assets/brand/state_attention.svg"
                                   << "ProtectionState.attention";
        QTest::newRow("threat") << int(ProtectionState::threat) << "Threat found"
                                << "Threats need your action"
                                << ":/assets/brand/state_threat.svg"
                                << "ProtectionState.threat";
        QTest::newRow("off") << int(ProtectionState::off) << "Protection off"
                             << "Protection is off"
                             << ":/assets/brand/state_off.svg"
                             << "ProtectionState.off";
    }
    void texts() {
        QFETCH(int, value);
        const ProtectionState state(static_cast<ProtectionState::Value>(value));
        QTEST(state.label(), "label");
        QTEST(state.headline(), "headline");
        QTEST(state.picture(), "picture");
        QTEST(state.name(), "name");
        // The index equals the numeric value of the state, which colorsAndOrder relies on when it
        // walks through the values.
        QCOMPARE(state.index(), value);
    }

    void colorsAndOrder() {
        using S = ProtectionState;
        // The state answers with the member of ShieldColors to use and not with a colour, so no
        // palette has to be set up here.
        QVERIFY(S(S::checking).colorRole() == &ShieldColors::brand);
        QVERIFY(S(S::protected_).colorRole() == &ShieldColors::safe);
        QVERIFY(S(S::attention).colorRole() == &ShieldColors::warning);
        QVERIFY(S(S::threat).colorRole() == &ShieldColors::danger);
        QVERIFY(S(S::off).colorRole() == &ShieldColors::neutral);

        // Position in the list and index must agree, so that either can be used to find a state.
        const auto values = S::values();
        for (int i = 0; i < int(values.size()); ++i)
            QCOMPARE(S(values[i]).index(), i);
        // Comparisons have to work between two states and with the bare enum value on either side.
        QVERIFY(S(S::checking) < S(S::off));
        QVERIFY(S(S::threat) == S::threat);
        QVERIFY(S::attention != S(S::threat));
        // A state made without a value is checking, so nothing claims protection or danger before
        // a status has been looked at.
        QCOMPARE(S().value(), S::checking);
    }
};

TALVIX_TEST_GUILESS_MAIN(ProtectionStateTest)
#include "protection_state_test.moc"
