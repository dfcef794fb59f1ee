// The demo engine's PC-care answers: health with optimise and boost (answers that wait for their
// job), start-up apps, the overview with its heavy apps, quiet mode and auto clean-up, drives,
// power plans, app updates and the PC-care scenarios.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

using namespace talvix::test;

namespace {

// Sends the POST and returns at once, with the reply still unread. This lets a test keep a slow
// request open while it makes others, then collect the answer with RawHttp::finish. The token is
// set by hand here because the raw request carries just the headers it is given.
std::unique_ptr<QTcpSocket> engineSpeedBeginPost(const DemoEngineProcess& engine, const QByteArray& path) {
    return RawHttp::begin(engine.port(),
                          RawHttp::request("POST", path, engine.port(),
                                           {{"Authorization", "Bearer " + engine.token().toUtf8()},
                                            {"Content-Type", "application/json"}},
                                           "{}"));
}

// The GET counterpart of engineSpeedBeginPost, used for the update refresh, whose answer is held
// back as well. It sends no body, so it has no Content-Type.
std::unique_ptr<QTcpSocket> beginGet(const DemoEngineProcess& engine, const QByteArray& path) {
    return RawHttp::begin(engine.port(),
                          RawHttp::request("GET", path, engine.port(),
                                           {{"Authorization", "Bearer " + engine.token().toUtf8()}}));
}

// No answer has come on `socket` within `ms`.
bool engineSpeedStillWaiting(QTcpSocket& socket, int ms = 300) {
    // qWait keeps the Qt event loop running, so bytes that do arrive reach the socket during the
    // wait. A plain sleep would leave them undelivered and the check would pass wrongly. The state
    // test also rules out a connection that was closed without a byte sent.
    QTest::qWait(ms);
    return socket.bytesAvailable() == 0 && socket.state() == QAbstractSocket::ConnectedState;
}

// A body that is not a JSON array, such as an error object, gives an empty array here, so callers
// check the size or the entries they expect.
QJsonArray array(const HttpReply& reply) {
    return QJsonDocument::fromJson(reply.body).array();
}

// Returns the first entry whose text field `key` equals `value`, or an empty object when none
// does, which is why tests use isEmpty() to show absence. A field that is missing or not text
// reads as empty text, so it cannot match a non-empty value.
QJsonObject byKey(const QJsonArray& list, const QString& key, const QString& value) {
    for (const QJsonValue& v : list)
        if (v.toObject().value(key).toString() == value)
            return v.toObject();
    return {};
}

} // namespace

// Each test starts its own engine process with the same arguments, and the data-driven ones do so
// once per row. Closed apps, changed settings and scenarios therefore never carry over from one
// test to the next. Simulated time is moved on with advance(), so jobs of several seconds finish
// without a real wait of that length.
class EngineSpeedTest : public QObject {
    Q_OBJECT

private slots:
    void healthAnswer() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonObject health = engine.get("/speed/health").object();
        QCOMPARE(health["score"].toDouble(), 72.6);
        QVERIFY(health["junk_bytes"].toDouble() > 0);
        // Sets drop repeats: several issues may share a fix or a severity, and the checks below
        // care which kinds occur, not how often.
        QSet<QString> fixes, severities;
        for (const QJsonValue& v : health["issues"].toArray()) {
            fixes << v["fix"].toString();
            severities << v["severity"].toString();
            QVERIFY(!v["title"].toString().isEmpty());
            QVERIFY(!v["detail"].toString().isEmpty());
        }
        for (const char* fix : {"clean", "restart", "startup", "disk", "power", "updates", "uninstall"})
            QVERIFY2(fixes.contains(fix), fix);
        QCOMPARE(severities, (QSet<QString>{"danger", "warning", "info"}));
        // "heavy" may or may not be among the issues, so it is taken off only when present. With
        // it the set has 9 entries and 9 - 7 - 1 = 1; without it 8 entries and 8 - 7 - 0 = 1.
        // Either way exactly one fix is left over.
        QCOMPARE(fixes.size() - 7 - int(fixes.contains("heavy")), 1); // one the app does not know
        const QJsonObject boot = health["boot"].toObject();
        QCOMPARE(boot["last"].toDouble(), 31.6);
        QCOMPARE(boot["history"].toArray().size(), 5);
        // The first history entry equals boot["last"], so the list runs from the newest start
        // backwards.
        QCOMPARE(boot["history"].toArray().first()["seconds"].toDouble(), 31.6);
    }

    // The answer comes when the simulated job ends; meanwhile the engine answers everything else.
    void jobsAnswerWhenTheyEnd_data() {
        QTest::addColumn<QByteArray>("path");
        // Simulated seconds until the job ends. The test stops one second short of this and then
        // takes the last second, so a changed job length in the engine must be changed here too.
        QTest::addColumn<double>("takes");
        // Fields the reply must hold as numbers. Optimise and boost report different ones.
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("optimise") << QByteArray("/speed/optimize") << 6.0
                                  << QStringList{"freed_bytes", "removed"};
        QTest::newRow("boost") << QByteArray("/speed/boost") << 4.0
                               << QStringList{"memory_freed", "junk_freed", "memory_used"};
    }
    void jobsAnswerWhenTheyEnd() {
        QFETCH(QByteArray, path);
        QFETCH(double, takes);
        QFETCH(QStringList, keys);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const double junk = engine.get("/speed/health").object()["junk_bytes"].toDouble();
        // The socket must stay open until finish() reads it, since the job's answer comes on this
        // same connection.
        auto job = engineSpeedBeginPost(engine, path);
        QVERIFY(engineSpeedStillWaiting(*job));
        // These two reads are answered while the job's request is still open, which shows that the
        // wait does not block the engine.
        QCOMPARE(engine.get("/health").status, 200);
        QCOMPARE(engine.get("/speed/health").status, 200);
        QCOMPARE(engine.post(path).status, 409); // one at a time
        // Pins the end of the job from both sides. For optimise, 6 - 1 = 5 seconds pass with no
        // answer, then 1 more brings it; for boost the steps are 3 and 1. A job that ends early
        // fails the waiting check, and one that ends late fails in finish().
        QVERIFY(engine.advance(takes - 1));
        QVERIFY(engineSpeedStillWaiting(*job));
        QVERIFY(engine.advance(1));
        const HttpReply reply = RawHttp::finish(*job, 3000);
        QCOMPARE(reply.status, 200);
        for (const QString& key : keys)
            QVERIFY2(reply.object()[key].isDouble(), qPrintable(key));
        const double after = engine.get("/speed/health").object()["junk_bytes"].toDouble();
        // Both jobs must lower the junk figure, but only optimise has to clear it fully.
        QVERIFY(after < junk);
        if (path == "/speed/optimize") {
            // Optimise reports as freed exactly the amount that the health answer showed before it
            // ran, and the score must then rise above the 72.6 that healthAnswer pins for a new
            // engine.
            QCOMPARE(reply.object()["freed_bytes"].toDouble(), junk);
            QCOMPARE(after, 0.0);
            QVERIFY(engine.get("/speed/health").object()["score"].toDouble() > 72.6);
        }
    }

    void cancelEndsTheWait_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("optimise") << QByteArray("/speed/optimize");
        QTest::newRow("boost") << QByteArray("/speed/boost");
    }
    void cancelEndsTheWait() {
        QFETCH(QByteArray, path);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const double junk = engine.get("/speed/health").object()["junk_bytes"].toDouble();
        // Cancelling with no job running is no error: the reply just says that nothing was
        // cancelled. The same call says true once a job is waiting.
        QCOMPARE(engine.post(path + "/cancel").object()["cancelled"], QJsonValue(false));
        auto job = engineSpeedBeginPost(engine, path);
        QVERIFY(engineSpeedStillWaiting(*job));
        QCOMPARE(engine.post(path + "/cancel").object()["cancelled"], QJsonValue(true));
        const HttpReply reply = RawHttp::finish(*job, 3000);
        // The cancel call and the cancelled request get separate answers. The request left open
        // ends with 409 and a text that says why, without any call to advance().
        QCOMPARE(reply.status, 409);
        QVERIFY(!reply.detail().isEmpty());
        // A cancelled job leaves the junk figure as it was, so the cleaning is applied at the end
        // of a job and not bit by bit.
        QCOMPARE(engine.get("/speed/health").object()["junk_bytes"].toDouble(), junk);
        // A new job runs after the cancelled one.
        auto again = engineSpeedBeginPost(engine, path);
        QVERIFY(engineSpeedStillWaiting(*again));
        // Ten seconds is longer than either job, 6 for optimise and 4 for boost, so one step is
        // enough for both rows.
        QVERIFY(engine.advance(10));
        QCOMPARE(RawHttp::finish(*again, 3000).status, 200);
    }

    void settingsTakeOnlyBooleans_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("auto clean on") << QByteArray(R"({"auto_clean":true})") << 200;
        QTest::newRow("quiet mode on") << QByteArray(R"({"quiet_mode":true})") << 200;
        // Text, numbers and null are all refused with 422. None of them is converted to a boolean,
        // not even 1.
        QTest::newRow("auto clean as text") << QByteArray(R"({"auto_clean":"yes"})") << 422;
        QTest::newRow("quiet mode as number") << QByteArray(R"({"quiet_mode":1})") << 422;
        QTest::newRow("quiet mode null") << QByteArray(R"({"quiet_mode":null})") << 422;
    }
    void settingsTakeOnlyBooleans() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonObject before = engine.get("/settings").object();
        // Both settings start as false, so an accepted true is a visible change and a refused body
        // can be told from an applied one.
        QCOMPARE(before["auto_clean"], QJsonValue(false));
        QCOMPARE(before["quiet_mode"], QJsonValue(false));
        const HttpReply reply = engine.send("PUT", "/settings", body, {{"Content-Type", "application/json"}});
        QCOMPARE(reply.status, status);
        const QJsonObject after = engine.get("/settings").object();
        const QJsonObject sent = QJsonDocument::fromJson(body).object();
        // Relies on every row sending exactly one key; first() on an empty list is not allowed.
        const QString key = sent.keys().first();
        // An accepted value must be readable afterwards, and a refused one must leave the old
        // value in place. For {"quiet_mode":1} the status is 422 and the setting still reads
        // false.
        QCOMPARE(after[key], status == 200 ? sent[key] : before[key]);
        // The overview repeats the quiet mode setting, so the two answers must agree after
        // accepted and refused requests alike.
        QCOMPARE(engine.get("/speed/overview").object()["quiet_mode"], after["quiet_mode"]);
    }

    void startupApps() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        const QJsonArray apps = array(engine.get("/speed/startup"));
        QCOMPARE(apps.size(), 20);
        int enabled = 0, protection = 0;
        QSet<QString> ids;
        for (const QJsonValue& v : apps) {
            ids << v["id"].toString();
            // The booleans count as 0 or 1, so these sums are the number of matching entries.
            enabled += v["enabled"].toBool();
            protection += v["impact"] == QJsonValue("protection");
        }
        // Twenty entries and twenty different ids: the id alone picks out one app, which the
        // change request below depends on.
        QCOMPARE(ids.size(), 20);
        QCOMPARE(enabled, 9);
        QCOMPARE(protection, 1);

        // The whole entry comes back; only "enabled" is taken.
        QJsonObject app = apps.at(1).toObject();
        // Kept before the copy is altered. `apps` itself stays untouched, so its second entry
        // still supplies the original impact for the later check.
        const QString name = app["name"].toString();
        app["enabled"] = false;
        app["name"] = "Renamed";
        app["impact"] = "low";
        const HttpReply changed = engine.post("/speed/startup", app);
        QCOMPARE(changed.status, 200);
        const QJsonObject now = byKey(array(engine.get("/speed/startup")), "id", app["id"].toString());
        QCOMPARE(now["enabled"], QJsonValue(false));
        QCOMPARE(now["name"].toString(), name);
        QCOMPARE(now["impact"].toString(), apps.at(1)["impact"].toString());

        // An unknown id gives 404, while a wrongly typed "enabled" or a missing id gives 422: the
        // first is a well-formed request for something that does not exist.
        QCOMPARE(engine.post("/speed/startup", {{"id", "startup-404"}, {"enabled", true}}).status, 404);
        QCOMPARE(engine.post("/speed/startup", {{"id", app["id"]}, {"enabled", "no"}}).status, 422);
        QCOMPARE(engine.post("/speed/startup", {{"enabled", true}}).status, 422);
    }

    void overviewAndClosing() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QJsonObject overview = engine.get("/speed/overview").object();
        const QJsonArray heavy = overview["heavy"].toArray();
        QCOMPARE(heavy.size(), 8);
        QCOMPARE(heavy.first()["count"].toInt(), 12);
        QVERIFY(overview["footprint"].toObject()["memory"].toDouble() > 0);
        QVERIFY(overview["quiet_reason"].isNull());
        // Memory drifts within 60 to 90 %.
        QSet<double> seen;
        // Twelve samples, 17 simulated seconds apart. Each must lie in the range, and more than
        // three different values must turn up, so a fixed number inside the range would fail.
        for (int i = 0; i < 12; ++i) {
            const double used = engine.get("/speed/overview")
                                    .object()["footprint"]
                                    .toObject()["system_memory_used"]
                                    .toDouble();
            QVERIFY2(used >= 60 && used <= 90, qPrintable(QString::number(used)));
            seen << used;
            QVERIFY(engine.advance(17));
        }
        QVERIFY(seen.size() > 3);

        QCOMPARE(engine.post("/speed/close", {{"name", "Google Chrome"}}).status, 200);
        overview = engine.get("/speed/overview").object();
        // Closing by display name takes the entry off the list at once, from 8 to 7, with no time
        // passing in between.
        QCOMPARE(overview["heavy"].toArray().size(), 7);
        QVERIFY(byKey(overview["heavy"].toArray(), "name", "Google Chrome").isEmpty());
        const QJsonObject explorer = byKey(overview["heavy"].toArray(), "name", "Windows Explorer");
        QCOMPARE(explorer["closable"], QJsonValue(false));
        // The app marked as not closable is refused with 409 under its display name and under its
        // short process name, so neither spelling gets round the rule.
        QCOMPARE(engine.post("/speed/close", {{"name", "Windows Explorer"}}).status, 409);
        QCOMPARE(engine.post("/speed/close", {{"name", "explorer"}}).status, 409);
        // The dashboard's use: a program that is no heavy app is still "closed".
        QCOMPARE(engine.post("/speed/close", {{"name", "invoice_viewer.exe"}}).status, 200);
        // Still 7: accepting an unlisted name changes nothing in the heavy list, and the two
        // refused requests removed nothing either.
        QCOMPARE(engine.get("/speed/overview").object()["heavy"].toArray().size(), 7);
    }

    void drives() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QJsonArray list = array(engine.get("/speed/drives"));
        QCOMPARE(list.size(), 2);
        const QJsonObject c = byKey(list, "drive", "C:"), d = byKey(list, "drive", "D:");
        QCOMPARE(c["used_percent"].toDouble(), 63.0);
        QCOMPARE(c["media"].toString(), "SSD");
        QCOMPARE(c["system"], QJsonValue(true));
        QCOMPARE(d["used_percent"].toDouble(), 91.0);
        QCOMPARE(d["media"].toString(), "HDD");
        QCOMPARE(d["health"].toString(), "Warning");
        const QJsonArray unmounted = array(engine.get("/speed/drives/unmounted"));
        QCOMPARE(unmounted.size(), 1);
        QCOMPARE(unmounted.first()["raw"], QJsonValue(true));

        // A null drive is accepted as well as a letter, but a letter that is not in the list gives
        // 404.
        QCOMPARE(engine.post("/speed/drives/optimize", {{"drive", QJsonValue::Null}}).status, 200);
        QCOMPARE(engine.post("/speed/drives/optimize", {{"drive", "C:"}}).status, 200);
        QCOMPARE(engine.post("/speed/drives/optimize", {{"drive", "Q:"}}).status, 404);
        QCOMPARE(engine.post("/speed/drives/repair", {{"drive", "Q:"}}).status, 404);
        // Numbers of the right type that match no volume give 404; a disk number sent as text
        // gives 422, even if its digits would match one.
        QCOMPARE(engine.post("/speed/drives/mount", {{"disk_number", 9}, {"partition_number", 1}}).status,
                 404);
        QCOMPARE(engine.post("/speed/drives/mount", {{"disk_number", "2"}, {"partition_number", 1}}).status,
                 422);

        QCOMPARE(engine.post("/speed/drives/repair", {{"drive", "D:"}}).status, 200);
        // The repair request returns before the repair is done. After 2 seconds the drive still
        // reads "Warning", and after 2 + 1.5 = 3.5 seconds it reads "Healthy", so the change falls
        // between those two points.
        QVERIFY(engine.advance(2));
        QCOMPARE(byKey(array(engine.get("/speed/drives")), "drive", "D:")["health"].toString(), "Warning");
        QVERIFY(engine.advance(1.5));
        QCOMPARE(byKey(array(engine.get("/speed/drives")), "drive", "D:")["health"].toString(), "Healthy");

        // The numbers are taken from the engine's own list, so this request names a volume that is
        // sure to exist.
        const QJsonObject volume = unmounted.first().toObject();
        QCOMPARE(engine
                     .post("/speed/drives/mount", {{"disk_number", volume["disk_number"]},
                                                   {"partition_number", volume["partition_number"]}})
                     .status,
                 200);
        // Mounting happens in two steps: the volume leaves the unmounted list right away, and it
        // is among the drives 1.2 seconds later. In between, a reader may find it in neither list.
        QVERIFY(array(engine.get("/speed/drives/unmounted")).isEmpty());
        QVERIFY(engine.advance(1.2));
        list = array(engine.get("/speed/drives"));
        QCOMPARE(list.size(), 3);
        QCOMPARE(byKey(list, "drive", "E:")["health"].toString(), "Unhealthy"); // a RAW volume needs repair

        // Rescans bring back up to two volumes each, about 2 s later.
        int found = 0;
        // Volumes found are not mounted here, so the list grows from round to round and each round
        // is measured against its own `before`. The first read after the request must still show
        // the old size. A single rescan may find nothing, so only the sum over six rounds has to
        // be above zero.
        for (int i = 0; i < 6; ++i) {
            const qsizetype before = array(engine.get("/speed/drives/unmounted")).size();
            QCOMPARE(engine.post("/speed/drives/rescan").status, 200);
            QCOMPARE(array(engine.get("/speed/drives/unmounted")).size(), before);
            QVERIFY(engine.advance(2.5));
            const qsizetype added = array(engine.get("/speed/drives/unmounted")).size() - before;
            QVERIFY(added >= 0 && added <= 2);
            found += int(added);
        }
        QVERIFY(found > 0);
    }

    void powerPlans() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QJsonObject power = engine.get("/speed/power").object();
        QCOMPARE(power["supported"], QJsonValue(true));
        QCOMPARE(power["mac"], QJsonValue(false));
        QJsonArray plans = power["plans"].toArray();
        QCOMPARE(plans.size(), 2);
        QCOMPARE(plans.first()["name"].toString(), "Balanced");
        QCOMPARE(plans.first()["active"], QJsonValue(true));
        const QString saver = "a1841308-3542-4fdc-b7b6-cbdb24a5c5c9";
        const QString high = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
        QCOMPARE(byKey(plans, "guid", saver)["name"].toString(), "Power saver");
        // This plan is not listed at first but can still be chosen below, and choosing it adds it
        // to the list, which grows from 2 to 3.
        QVERIFY(byKey(plans, "guid", high).isEmpty());

        QCOMPARE(engine.post("/speed/power", {{"guid", saver}}).status, 200);
        QCOMPARE(byKey(engine.get("/speed/power").object()["plans"].toArray(), "guid", saver)["active"],
                 QJsonValue(true));
        QCOMPARE(engine.post("/speed/power", {{"guid", high}}).status, 200);
        plans = engine.get("/speed/power").object()["plans"].toArray();
        QCOMPARE(plans.size(), 3);
        QCOMPARE(byKey(plans, "guid", high)["active"], QJsonValue(true));
        // Activating one plan switches the previous one off, so the earlier choice must read false
        // now.
        QCOMPARE(byKey(plans, "guid", saver)["active"], QJsonValue(false));
        // An unknown plan gives 400 here, unlike unknown drives and apps, which give 404. A
        // request with no plan at all is answered the same way.
        QCOMPARE(engine.post("/speed/power", {{"guid", "not-a-plan"}}).status, 400);
        QCOMPARE(engine.post("/speed/power", {}).status, 400);
    }

    void appUpdates() {
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QJsonObject answer = engine.get("/apps/updates").object();
        QCOMPARE(answer["supported"], QJsonValue(true));
        const QJsonArray apps = answer["apps"].toArray();
        QCOMPARE(apps.size(), 12);
        int security = 0;
        bool securityFirst = true;
        for (int i = 0; i < apps.size(); ++i) {
            const bool fix = apps.at(i)["security"].toBool();
            security += fix;
            // Holds as long as each security update sits right behind the ones before it. With the
            // order yes, yes, no, `i` is 0 and 1 while `security` is 1 and 2, so both match. With
            // yes, no, yes the third has i = 2 but security - 1 = 1, and the flag drops for good.
            securityFirst = securityFirst && (!fix || i == security - 1);
        }
        QCOMPARE(security, 3);
        QVERIFY(securityFirst);
        QVERIFY(!byKey(apps, "id", "app--Contoso Notes").isEmpty());
        QVERIFY(!byKey(apps, "id", "Fabrikam.Paint&Draw").isEmpty());
        QVERIFY(answer["jobs"].toObject().isEmpty());

        // Ids come percent-encoded, as the app sends them; only listed ones are acted on.
        QCOMPARE(engine.post("/apps/updates/Fabrikam.Paint%26Draw").status, 200);
        // A second request for an app whose update is running gives 409, while another app's
        // update may start alongside it.
        QCOMPARE(engine.post("/apps/updates/Fabrikam.Paint%26Draw").status, 409);
        QCOMPARE(engine.post("/apps/updates/app--Contoso%20Notes").status, 200);
        QCOMPARE(engine.post("/apps/updates/Nobody.Nothing").status, 404);
        // Decodes to "../status". It must be looked up as an id and found missing, not followed as
        // a path to another answer.
        QCOMPARE(engine.post("/apps/updates/..%2Fstatus").status, 404);
        QJsonObject jobs = engine.get("/apps/updates").object()["jobs"].toObject();
        // QJsonObject returns its keys sorted, and capitals come before small letters, so this
        // order does not show which update began first.
        QCOMPARE(jobs.keys(), (QStringList{"Fabrikam.Paint&Draw", "app--Contoso Notes"}));
        QCOMPARE(jobs["Fabrikam.Paint&Draw"].toObject()["state"].toString(), "running");
        QVERIFY(engine.advance(4));
        QCOMPARE(engine.get("/apps/updates")
                     .object()["jobs"]
                     .toObject()["app--Contoso Notes"]
                     .toObject()["state"]
                     .toString(),
                 "running");
        // Sixteen seconds in all since the requests, 4 + 12, by which time both updates have
        // ended.
        QVERIFY(engine.advance(12));
        jobs = engine.get("/apps/updates").object()["jobs"].toObject();
        QCOMPARE(jobs["Fabrikam.Paint&Draw"].toObject()["state"].toString(), "done");
        QCOMPARE(jobs["app--Contoso Notes"].toObject()["state"].toString(), "done");
        QVERIFY(!jobs["app--Contoso Notes"].toObject()["message"].toString().isEmpty());
        // Finished jobs stay until a refresh, which waits 3-5 s.
        QCOMPARE(engine.get("/apps/updates").object()["apps"].toArray().size(), 12);
        auto refresh = beginGet(engine, "/apps/updates?refresh=true");
        QVERIFY(engineSpeedStillWaiting(*refresh));
        QCOMPARE(engine.get("/health").status, 200);
        // Five seconds is the upper end of the refresh time, so one step covers whatever wait was
        // picked.
        QVERIFY(engine.advance(5));
        answer = RawHttp::finish(*refresh, 3000).object();
        QVERIFY(answer["jobs"].toObject().isEmpty());
        // Two updates finished but only one entry goes, 12 - 1 = 11.
        QCOMPARE(answer["apps"].toArray().size(), 11); // the own-updater app stays listed
        QVERIFY(byKey(answer["apps"].toArray(), "id", "Fabrikam.Paint&Draw").isEmpty());
    }

    // The row name doubles as the last part of the scenario's address and as the key for the
    // branch below. A new row without a branch would only check that the scenario is accepted.
    void scenarios_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("pc-first-start") << QByteArray("pc-first-start");
        QTest::newRow("quiet-now") << QByteArray("quiet-now");
        QTest::newRow("memory-full") << QByteArray("memory-full");
        QTest::newRow("update-fails") << QByteArray("update-fails");
        QTest::newRow("updates-unsupported") << QByteArray("updates-unsupported");
        QTest::newRow("power-unsupported") << QByteArray("power-unsupported");
        QTest::newRow("mac-power") << QByteArray("mac-power");
    }
    void scenarios() {
        QFETCH(QByteArray, name);
        DemoEngineProcess engine(0, 3);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/" + name).status, 200);
        if (name == "pc-first-start") {
            const QJsonObject boot = engine.get("/speed/health").object()["boot"].toObject();
            // The field must be present and hold null: on a const object a missing key reads as
            // undefined, for which isNull() is false.
            QVERIFY(boot["last"].isNull());
            QVERIFY(boot["history"].toArray().isEmpty());
        } else if (name == "quiet-now") {
            const QJsonObject overview = engine.get("/speed/overview").object();
            QCOMPARE(overview["quiet_mode"], QJsonValue(true));
            QVERIFY(!overview["quiet_reason"].toString().isEmpty());
            // The scenario turns on the real setting, not just the overview's copy of it.
            QCOMPARE(engine.get("/settings").object()["quiet_mode"], QJsonValue(true));
        } else if (name == "memory-full") {
            // Six samples, 19 seconds apart, so the drift must stay above 85 over time and not
            // merely start there.
            for (int i = 0; i < 6; ++i) {
                QVERIFY(engine.get("/speed/overview")
                            .object()["footprint"]
                            .toObject()["system_memory_used"]
                            .toDouble() > 85);
                QVERIFY(engine.advance(19));
            }
        } else if (name == "update-fails") {
            QCOMPARE(engine.post("/apps/updates/VideoLAN.VLC").status, 200);
            // The same 16 seconds in which the updates in appUpdates finish. Here the job ends as
            // "failed", with a message to show.
            QVERIFY(engine.advance(16));
            const QJsonObject job =
                engine.get("/apps/updates").object()["jobs"].toObject()["VideoLAN.VLC"].toObject();
            QCOMPARE(job["state"].toString(), "failed");
            QVERIFY(!job["message"].toString().isEmpty());
        } else if (name == "updates-unsupported") {
            const QJsonObject answer = engine.get("/apps/updates").object();
            QCOMPARE(answer["supported"], QJsonValue(false));
            QVERIFY(!answer["error"].toString().isEmpty());
            // The update-fails row starts this same app with 200, so the 404 comes from the
            // scenario and not from an unknown id.
            QCOMPARE(engine.post("/apps/updates/VideoLAN.VLC").status, 404);
        } else if (name == "power-unsupported") {
            const QJsonObject power = engine.get("/speed/power").object();
            QCOMPARE(power["supported"], QJsonValue(false));
            // powerPlans selects this same plan with 200; with power plans unsupported it is
            // refused like an unknown one.
            QCOMPARE(engine.post("/speed/power", {{"guid", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"}}).status,
                     400);
        } else if (name == "mac-power") {
            const QJsonObject power = engine.get("/speed/power").object();
            QCOMPARE(power["mac"], QJsonValue(true));
            QVERIFY(!byKey(power["plans"].toArray(), "guid", "low-power").isEmpty());
            // On the Mac answer the Windows plan id is refused, and the word "low-power" takes the
            // place of a GUID.
            QCOMPARE(engine.post("/speed/power", {{"guid", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"}}).status,
                     400);
            QCOMPARE(engine.post("/speed/power", {{"guid", "low-power"}}).status, 200);
        }
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included after it; without
// that the class's meta-object code would be missing when linking.
TALVIX_TEST_GUILESS_MAIN(EngineSpeedTest)
#include "engine_speed_test.moc"
