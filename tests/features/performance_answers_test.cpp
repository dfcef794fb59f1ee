// Reading the performance page's engine answers: what each card can show and what cannot be
// shown at all (a required key missing or of the wrong type).

#include "core/engine/engine_exception.h"
#include "features/performance/performance_answers.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>
#include <functional>

using namespace talvix;
using namespace talvix::performance;

namespace {

// Text that doesn't parse, or whose top level is not an object, gives an empty object and no
// error, so a typo in a literal reads like {} to the code under test.
QJsonObject performanceAnswersObject(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

// The same for answers whose top level is a list: anything else, broken JSON included, becomes an
// empty array, which holds no element to refuse.
QJsonArray array(const QByteArray& json) {
    return QJsonDocument::fromJson(json).array();
}

// Whether reading throws the model error (the couldn't-show notice).
bool refused(const std::function<void()>& read) {
    // The value read is dropped; only the way the call ends counts. Just ModelError means refused:
    // an exception of another type leaves this function and is not turned into false.
    try {
        read();
    } catch (const ModelError&) {
        return true;
    }
    return false;
}

// Usable and unusable parts side by side: an issue that is plain text, an issue with no severity
// and a number for its title, and a history holding one entry without seconds and one bare number.
// healthAnswer() checks what is left of each.
const QByteArray kHealth = R"({"score":72.6,"issues":[
    {"severity":"danger","fix":"disk","title":"Drive D: is almost full","detail":"Free up space."},
    "not an issue",
    {"fix":"driver","title":7}],
  "junk_bytes":1932735283,
  "boot":{"last":31.6,"history":[{"seconds":31.6},{"seconds":34},{"at":"x"},5]}})";

} // namespace

// No engine, window or shared state is involved: each slot turns literals into objects or arrays
// and hands them to the readers. Where a slot has a _data twin, Qt Test runs it once per row, and
// the row's "shown" column chooses between expecting a ModelError and checking the values read.
class PerformanceAnswersTest : public QObject {
    Q_OBJECT

private slots:
    void healthAnswer() {
        const HealthAnswer health = HealthAnswer::fromJson(performanceAnswersObject(kHealth));
        QCOMPARE(health.score, 72.6);
        QCOMPARE(health.issues.size(), 2); // the element that is no object is skipped
        QCOMPARE(health.issues[0].severity, "danger");
        QCOMPARE(health.issues[0].fix, "disk");
        QCOMPARE(health.issues[0].title, "Drive D: is almost full");
        QCOMPARE(health.issues[1].severity, "");
        // A title that is the number 7 is turned into text, while the missing severity above
        // becomes an empty string; neither makes the issue unreadable.
        QCOMPARE(health.issues[1].title, "7");
        QCOMPARE(health.junkBytes, 1932735283.0);
        QCOMPARE(health.bootLast, 31.6);
        // Of the four history entries two remain, in their order: {"at":"x"} has no seconds and 5
        // is no object, so both are left out without refusing the answer.
        QCOMPARE(health.bootHistory, (QList<double>{31.6, 34}));
    }

    // The "score" and "last" columns say whether a value is present, not which one. In rows with
    // "shown" false the last three columns are only fillers, because the test returns before it
    // compares them.
    void healthVariants_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("score");
        QTest::addColumn<int>("issues");
        QTest::addColumn<bool>("last");
        QTest::newRow("minimal") << QByteArray(R"({"score":50,"junk_bytes":0,"boot":{}})") << true << true
                                 << 0 << false;
        // The score may be unusable without refusing the answer: the text "72" is not converted
        // but leaves the score unset, just as null leaves the last start time unset.
        QTest::newRow("score as text keeps checking")
            << QByteArray(R"({"score":"72","junk_bytes":0,"boot":{"last":null}})") << true << false << 0
            << false;
        // An object in place of the issue list counts as no issues, the same result as leaving the
        // key out in the minimal row.
        QTest::newRow("issues not a list")
            << QByteArray(R"({"score":1,"issues":{},"junk_bytes":0,"boot":{}})") << true << true << 0
            << false;
        QTest::newRow("last as text")
            << QByteArray(R"({"score":1,"junk_bytes":0,"boot":{"last":"31"}})") << true << true << 0 << false;
        // Boot has to be there as an object, though it may be empty: {} is accepted in the minimal
        // row, while a missing key or a list is refused.
        QTest::newRow("without boot")
            << QByteArray(R"({"score":72,"junk_bytes":0})") << false << false << 0 << false;
        QTest::newRow("boot not an object")
            << QByteArray(R"({"score":72,"junk_bytes":0,"boot":[]})") << false << false << 0 << false;
        QTest::newRow("without junk")
            << QByteArray(R"({"score":72,"boot":{}})") << false << false << 0 << false;
        // Stricter than for the score: a number of junk bytes is required, so the text "1" refuses
        // the whole answer.
        QTest::newRow("junk as text")
            << QByteArray(R"({"score":72,"junk_bytes":"1","boot":{}})") << false << false << 0 << false;
        // An element that is no object is skipped, but an issue that is an object must carry a fix
        // in text form; one such issue without it refuses the entire answer.
        QTest::newRow("issue without fix")
            << QByteArray(R"({"score":72,"junk_bytes":0,"boot":{},"issues":[{"title":"x"}]})") << false
            << false << 0 << false;
        QTest::newRow("fix not a text")
            << QByteArray(R"({"score":72,"junk_bytes":0,"boot":{},"issues":[{"fix":3}]})") << false << false
            << 0 << false;
    }
    void healthVariants() {
        QFETCH(QByteArray, json);
        QFETCH(bool, shown);
        QFETCH(bool, score);
        QFETCH(int, issues);
        QFETCH(bool, last);
        if (!shown) {
            // The lambda may capture the row's JSON by reference because refused() calls it before
            // returning.
            QVERIFY(refused([&] { HealthAnswer::fromJson(performanceAnswersObject(json)); }));
            return;
        }
        const HealthAnswer health = HealthAnswer::fromJson(performanceAnswersObject(json));
        QCOMPARE(health.score.has_value(), score);
        QCOMPARE(health.issues.size(), issues);
        QCOMPARE(health.bootLast.has_value(), last);
    }

    // Only the JSON value true switches this on. Null, the text "true" and a missing key all read
    // as off, and none of them throws.
    void autoClean() {
        QVERIFY(autoCleanIn(performanceAnswersObject(R"({"auto_clean":true})")));
        QVERIFY(!autoCleanIn(performanceAnswersObject(R"({"auto_clean":null})")));
        QVERIFY(!autoCleanIn(performanceAnswersObject(R"({"auto_clean":"true"})")));
        QVERIFY(!autoCleanIn(performanceAnswersObject("{}")));
    }

    void startupApps() {
        const QList<StartupApp> apps = startupAppsFrom(array(R"([
            {"id":"s1","name":"Spotify","label":"Spotify Music","enabled":true,"impact":"high","kind":"run","scope":"user","extra":1},
            {"id":"s2","name":"Zoom","enabled":"yes"}])"));
        QCOMPARE(apps.size(), 2);
        // The label wins over the name when both are sent; the second app has no label and so
        // shows its name, "Zoom".
        QCOMPARE(apps[0].shownName, "Spotify Music");
        QVERIFY(apps[0].enabled);
        QCOMPARE(apps[0].impact, "high");
        QCOMPARE(apps[0].raw.value("extra").toInt(), 1); // kept to send back
        QCOMPARE(apps[1].shownName, "Zoom");
        // The text "yes" is not a boolean and reads as not enabled.
        QVERIFY(!apps[1].enabled);
        // The list is refused as a whole here, not shortened to the elements that could be read,
        // unlike the issues of the health answer.
        QVERIFY(refused([] { startupAppsFrom(array(R"([{"id":"s1"}, 3])")); }));
    }

    void overview_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("shown");
        // A fragment without outer braces: each row that uses it adds them, along with whatever
        // should follow the footprint.
        const QByteArray footprint =
            R"("footprint":{"memory":190840832,"system_memory_used":73.4,"system_cpu":12})";
        QTest::newRow("full") << QByteArray("{" + footprint +
                                            R"(,"heavy":[{"name":"Chrome","count":12,"memory":2e9},
            {"name":"Explorer","count":1.0,"memory":1,"closable":false}],"quiet_mode":true,"quiet_reason":"a game"})")
                              << true;
        // The heavy list is required even when the footprint is complete, whereas the health
        // answer does without its issues.
        QTest::newRow("no heavy list") << QByteArray("{" + footprint + "}") << false;
        QTest::newRow("no footprint") << QByteArray(R"({"heavy":[]})") << false;
        QTest::newRow("cpu missing") << QByteArray(
                                            R"({"footprint":{"memory":1,"system_memory_used":2},"heavy":[]})")
                                     << false;
        // A count must be a whole number, however it is written: 1.0 in the full row reads as 1,
        // while 1.5 is refused and not rounded.
        QTest::newRow("count with a fraction")
            << QByteArray("{" + footprint + R"(,"heavy":[{"name":"a","count":1.5,"memory":1}]})") << false;
        QTest::newRow("heavy element not an object")
            << QByteArray("{" + footprint + R"(,"heavy":["a"]})") << false;
    }
    void overview() {
        QFETCH(QByteArray, json);
        QFETCH(bool, shown);
        if (!shown) {
            QVERIFY(refused([&] { SpeedOverview::fromJson(performanceAnswersObject(json)); }));
            return;
        }
        // Only the "full" row gets this far, and the values below are its own. Another row with
        // "shown" true would need its expected values as columns.
        const SpeedOverview o = SpeedOverview::fromJson(performanceAnswersObject(json));
        QCOMPARE(o.footprint, 190840832.0);
        QCOMPARE(o.memoryUsed, 73.4);
        QCOMPARE(o.processor, 12.0);
        QCOMPARE(o.heavy.size(), 2);
        QCOMPARE(o.heavy[0].count, 12);
        // Chrome's entry does not mention closable, which then counts as true; only Explorer's
        // explicit false turns it off.
        QVERIFY(o.heavy[0].closable);
        QCOMPARE(o.heavy[1].count, 1);
        QVERIFY(!o.heavy[1].closable);
        QVERIFY(o.quietMode);
        QCOMPARE(o.quietReason, QString("a game"));
    }

    void drives_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("shown");
        // The second drive marks the limits of what is accepted: an empty media text and a null
        // health are fine. Media that is missing or null is refused in the rows below.
        QTest::newRow("two drives") << QByteArray(R"([
            {"drive":"C:","used_percent":63,"free":1,"total":2,"health":"Healthy","media":"SSD","system":true},
            {"drive":"D:","name":"Backup","used_percent":91.5,"free":1,"total":2,"health":null,"media":""}])")
                                    << true;
        QTest::newRow("no media") << QByteArray(R"([{"drive":"C:","used_percent":63,"free":1,"total":2}])")
                                  << false;
        QTest::newRow("media null")
            << QByteArray(R"([{"drive":"C:","used_percent":63,"free":1,"total":2,"media":null}])") << false;
        QTest::newRow("used as text")
            << QByteArray(R"([{"drive":"C:","used_percent":"63","free":1,"total":2,"media":""}])") << false;
        QTest::newRow("no drive") << QByteArray(R"([{"used_percent":63,"free":1,"total":2,"media":""}])")
                                  << false;
        QTest::newRow("element not an object") << QByteArray(R"(["C:"])") << false;
    }
    void drives() {
        QFETCH(QByteArray, json);
        QFETCH(bool, shown);
        if (!shown) {
            QVERIFY(refused([&] { drivesFrom(array(json)); }));
            return;
        }
        // As in overview(), the checks belong to the single accepted row. The first drive has no
        // name and shows its letter, "C:"; the second shows "Backup".
        const QList<DriveInfo> list = drivesFrom(array(json));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].shownName(), "C:");
        QVERIFY(list[0].system);
        QCOMPARE(list[0].media, "SSD");
        QCOMPARE(list[1].shownName(), "Backup");
        QCOMPARE(list[1].usedPercent, 91.5);
        QCOMPARE(list[1].health, "");
        QVERIFY(!list[1].system);
    }

    void volumes() {
        const QList<UnmountedVolume> list = volumesFrom(array(
            R"([{"disk_number":2,"partition_number":1,"name":"Stick","bytes":68719476736,"raw":true}])"));
        QCOMPARE(list.size(), 1);
        // The key joins disk and partition number with a colon: disk 2, partition 1 gives "2:1".
        QCOMPARE(list[0].key(), "2:1");
        QVERIFY(list[0].raw);
        QCOMPARE(list[0].name, "Stick");
        // Name and size alone are not enough: without the partition number the list is refused.
        QVERIFY(refused([] { volumesFrom(array(R"([{"disk_number":2,"name":"x","bytes":1}])")); }));
        QVERIFY(
            refused([] { volumesFrom(array(R"([{"disk_number":2.5,"partition_number":1,"bytes":1}])")); }));
        QVERIFY(refused([] { volumesFrom(array(R"([{"disk_number":2,"partition_number":1}])")); }));
    }

    void power() {
        const PowerAnswer p = PowerAnswer::fromJson(performanceAnswersObject(R"({"plans":[
            {"guid":"a","name":"Balanced","active":true,"description":"Best"},
            {"guid":"b","name":"Saver","description":null}],"supported":true,"laptop":true})"));
        QCOMPARE(p.plans.size(), 2);
        QVERIFY(p.plans[0].active);
        QCOMPARE(p.plans[0].description, QString("Best"));
        // A null description stays unset, so it can be told apart from a text that was sent.
        QVERIFY(!p.plans[1].description);
        QVERIFY(p.supported && p.laptop && !p.mac);
        // Plans may be left out, which gives an empty list, but a "plans" value of the wrong type
        // is refused, as the {} below shows.
        QVERIFY(PowerAnswer::fromJson(performanceAnswersObject(R"({"supported":true})")).plans.isEmpty());
        QVERIFY(
            refused([] { PowerAnswer::fromJson(performanceAnswersObject(R"({"plans":[{"name":"x"}]})")); }));
        QVERIFY(refused([] { PowerAnswer::fromJson(performanceAnswersObject(R"({"plans":[1]})")); }));
        QVERIFY(refused([] { PowerAnswer::fromJson(performanceAnswersObject(R"({"plans":{}})")); }));
    }

    void updates_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<int>("apps");
        QTest::addColumn<bool>("running");
        // An empty object is a valid answer: updates count as supported, with no apps and no jobs.
        QTest::newRow("empty") << QByteArray("{}") << true << true << 0 << false;
        // Only the boolean false means unsupported. The text "false" is the wrong type and leaves
        // the default, supported.
        QTest::newRow("supported as text")
            << QByteArray(R"({"supported":"false"})") << true << true << 0 << false;
        QTest::newRow("unsupported") << QByteArray(R"({"supported":false,"error":"No winget."})") << true
                                     << false << 0 << false;
        // Two apps and two jobs that overlap in one id: VLC has a running job, Contoso Notes has
        // none, and job "x" belongs to no listed app. One running job is enough for anyRunning().
        QTest::newRow("apps and jobs") << QByteArray(R"({"apps":[
            {"id":"app--Contoso Notes","name":"Contoso Notes","version":"5.2","available":"5.4","security":true},
            {"id":"VideoLAN.VLC","name":"VLC","source":"winget","why":"Plays more."}],
            "jobs":{"VideoLAN.VLC":{"state":"running"},"x":{"state":"done","message":"ok"}}})")
                                       << true << true << 2 << true;
        QTest::newRow("app not an object")
            << QByteArray(R"({"apps":["VLC"]})") << false << false << 0 << false;
        QTest::newRow("apps not a list") << QByteArray(R"({"apps":{}})") << false << false << 0 << false;
    }
    void updates() {
        QFETCH(QByteArray, json);
        QFETCH(bool, shown);
        QFETCH(bool, supported);
        QFETCH(int, apps);
        QFETCH(bool, running);
        if (!shown) {
            QVERIFY(refused([&] { UpdateAnswer::fromJson(performanceAnswersObject(json)); }));
            return;
        }
        const UpdateAnswer u = UpdateAnswer::fromJson(performanceAnswersObject(json));
        QCOMPARE(u.supported, supported);
        QCOMPARE(u.apps.size(), apps);
        QCOMPARE(u.anyRunning(), running);
        if (!supported)
            QCOMPARE(u.error, QString("No winget."));
        // Two apps occur only in the "apps and jobs" row, so the count serves to pick the checks
        // that fit its contents.
        if (apps == 2) {
            QVERIFY(u.apps[0].ownUpdater());
            QVERIFY(u.apps[0].security);
            QVERIFY(!u.apps[1].ownUpdater());
            QCOMPARE(u.apps[1].source, QString("winget"));
            // Jobs are found by the app's id. The result is dereferenced directly, so the row has
            // to keep a job under VLC's id; for the app without one, jobOf() gives an empty
            // result.
            QCOMPARE(u.jobOf(u.apps[1])->state, "running");
            QVERIFY(!u.jobOf(u.apps[0]));
            // A job whose id matches no app is still kept and can be read from the map.
            QCOMPARE(u.jobs.value("x").message, "ok");
        }
    }
};

// Nothing here creates a widget or window, so the main without a GUI is enough; a test that shows
// one needs TALVIX_TEST_MAIN, as the page tests use.
TALVIX_TEST_GUILESS_MAIN(PerformanceAnswersTest)
#include "performance_answers_test.moc"
