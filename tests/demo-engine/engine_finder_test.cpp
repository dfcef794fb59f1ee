// The demo engine's large-file and duplicate finder: the two searches and their jobs, the move to
// the Recycle Bin and the shred of listed files (they leave the results), and the scenarios.

#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

using namespace talvix::test;

namespace {

// A request whose answer waits on the engine's clock (which stands still): sent, then answered
// once the clock has moved past the longest wait.
HttpReply waitedPost(const DemoEngineProcess& engine, const QByteArray& path, const QJsonObject& body) {
    auto socket = RawHttp::begin(engine.port(),
                                 RawHttp::request("POST", path, engine.port(),
                                                  {{"Authorization", "Bearer " + engine.token().toUtf8()},
                                                   {"Content-Type", "application/json"}},
                                                  QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // Gives the engine time to take the request in before its clock is moved. If the clock moved
    // first, the wait would begin after the jump and, with the clock standing still again, would
    // not come to its end.
    QTest::qWait(100);
    engine.advance(3.5);
    return RawHttp::finish(*socket);
}

// Runs a search of `kind` to its end and gives the job.
QJsonObject searched(const DemoEngineProcess& engine, const QByteArray& kind) {
    // The order matters: the search is started, the clock is moved past the 20 s a search may
    // take, and then the job is read. The reply to the start is not looked at, so callers judge
    // the outcome by the job they get.
    engine.post("/speed/disk/" + kind);
    engine.advance(21);
    return engine.get("/speed/disk/" + kind).object();
}

// The two searches answer in different shapes. With `sets` true each result is a set with a list
// of files, otherwise each result is a file itself. Equal paths fall together in the returned set,
// so its size can be used to prove that no path is listed twice.
QSet<QString> allPaths(const QJsonObject& job, bool sets) {
    QSet<QString> out;
    for (const QJsonValue& e : job["result"].toArray()) {
        if (!sets) {
            out << e["path"].toString();
            continue;
        }
        for (const QJsonValue& f : e["files"].toArray())
            out << f["path"].toString();
    }
    return out;
}

} // namespace

// Each test, and each data row, has its own engine, because recycled and shredded files leave the
// lists for good. The clock moves only when a test advances it, so a job can be caught while
// running or finished without depending on how fast the machine is.
class EngineFinderTest : public QObject {
    Q_OBJECT

private slots:
    void searchesRunThenAnswerTheirResults() {
        DemoEngineProcess engine(0, 4);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // The whole object is compared: a job that has not been started has a state and no
        // progress or result.
        QCOMPARE(engine.get("/speed/disk/large").object(), (QJsonObject{{"state", "idle"}}));
        QCOMPARE(engine.get("/speed/disk/photos").status, 404);
        QCOMPARE(engine.post("/speed/disk/photos").status, 404);

        QJsonObject job = engine.post("/speed/disk/large").object();
        QCOMPARE(job["state"].toString(), QString("running"));
        // The clock has not moved since the start, so nothing can have been scanned yet.
        QCOMPARE(job["scanned"].toInteger(), 0);
        engine.advance(2.5);
        job = engine.get("/speed/disk/large").object();
        QCOMPARE(job["state"].toString(), QString("running"));
        QVERIFY(job["scanned"].toInteger() > 0);
        // At most 20 s: the job is kept for later reads.
        engine.advance(18);
        // 2.5 s and 18 s make 20.5 s, just past the longest a search may take.
        job = engine.get("/speed/disk/large").object();
        QCOMPARE(job["state"].toString(), QString("done"));
        QCOMPARE(engine.get("/speed/disk/large").object(), job);
        const QJsonArray large = job["result"].toArray();
        QCOMPARE(large.size(), 30);
        for (const QJsonValue& e : large) {
            QVERIFY(e["bytes"].toInteger() > 100LL * 1024 * 1024);
            // Times must be whole numbers. Qt gives 0 for toInteger on a value with a fraction, so
            // 12.5 would compare 12.5 with 0 and fail.
            QVERIFY(e["modified"].isDouble() &&
                    e["modified"].toDouble() == double(e["modified"].toInteger()));
            QVERIFY(e["path"].toString().startsWith("C:\\Users\\Sam\\"));
        }
        // 30 different paths for 30 entries, so no file is listed twice.
        QCOMPARE(allPaths(job, false).size(), 30);
        // The two searches keep separate jobs: finishing one leaves the other idle.
        QCOMPARE(engine.get("/speed/disk/duplicates").object()["state"].toString(), QString("idle"));

        const QJsonArray sets = searched(engine, "duplicates")["result"].toArray();
        QCOMPARE(sets.size(), 200);
        bool threeOrMore = false;
        for (const QJsonValue& s : sets) {
            const QJsonArray files = s["files"].toArray();
            QVERIFY(files.size() >= 2);
            threeOrMore = threeOrMore || files.size() >= 3;
            // One copy is worth keeping, so the waste is the size times the other copies: three
            // files of 10 bytes waste 20.
            QCOMPARE(s["wasted"].toInteger(), s["bytes"].toInteger() * (files.size() - 1));
            // The files of a set come oldest first; equal times are allowed.
            for (qsizetype i = 1; i < files.size(); ++i)
                QVERIFY(files[i]["modified"].toInteger() >= files[i - 1]["modified"].toInteger());
        }
        QVERIFY(threeOrMore);
    }

    void scenarios_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("sets");
        QTest::newRow("fails") << QByteArray("finder-fails") << "failed" << 0;
        QTest::newRow("many") << QByteArray("finder-many") << "done" << 5000;
    }
    void scenarios() {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, state);
        QFETCH(int, sets);
        DemoEngineProcess engine(0, 4);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        QCOMPARE(engine.post("/demo/scenario/" + scenario).status, 200);
        // A failed search still answers as a job, with the state telling of the failure. Its
        // result counts as empty whether the member is missing or an empty array, since both read
        // as size 0.
        const QJsonObject job = searched(engine, "duplicates");
        QCOMPARE(job["state"].toString(), state);
        QCOMPARE(job["result"].toArray().size(), sets);
    }

    void recycleMovesOnlyListedFilesButTheOneInUse() {
        DemoEngineProcess engine(0, 4);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // Both searches have to run before the move, since the request below names files from each
        // of their lists.
        const QJsonObject large = searched(engine, "large");
        const QJsonObject dups = searched(engine, "duplicates");
        const QJsonArray files = large["result"].toArray();
        const QJsonArray firstSet = dups["result"].toArray()[0].toObject()["files"].toArray();
        // Every listed file: the in-use ones stay, an unknown path is not touched.
        QJsonArray paths;
        for (const QJsonValue& e : files)
            paths << e["path"];
        // Two paths join the large files: the second copy of the first duplicate set, which is in
        // use, and one that no search has listed.
        paths << firstSet[1]["path"] << "C:\\Users\\Sam\\never-listed.txt";
        const HttpReply reply = waitedPost(engine, "/speed/recycle", {{"paths", paths}});
        QCOMPARE(reply.status, 200);
        const QJsonObject answer = reply.object();
        const QJsonArray failed = answer["failed"].toArray();
        // The two failures are the large file in use and the duplicate in use. The unlisted path
        // appears neither as moved nor as failed, so the count of moved files is 30 - 1 = 29.
        QCOMPARE(failed.size(), 2);
        QCOMPARE(answer["moved"].toInteger(), files.size() - 1);
        // The expected sum is built from the sizes in the list, leaving out the files reported as
        // failed, because a file that stays put frees nothing.
        qint64 freed = 0;
        for (const QJsonValue& e : files)
            if (!failed.contains(e["path"]))
                freed += e["bytes"].toInteger();
        QCOMPARE(answer["freed_bytes"].toInteger(), freed);
        QVERIFY(failed.contains(firstSet[1]["path"]));
        const QJsonArray left = engine.get("/speed/disk/large").object()["result"].toArray();
        QCOMPARE(left.size(), 1);
        // The file that remains must be the one reported as failed. It is one of the first two in
        // the list, and the failed list decides which of them to expect.
        QCOMPARE(left[0]["path"],
                 QJsonValue(failed.contains(files[0]["path"]) ? files[0]["path"] : files[1]["path"]));

        // The moved files stay gone from a new search.
        QCOMPARE(searched(engine, "large")["result"].toArray().size(), 1);
        // An empty list of paths is refused, not answered with a move of nothing.
        QCOMPARE(engine.post("/speed/recycle", {{"paths", QJsonArray{}}}).status, 422);
    }

    void shredTakesListedFilesOutAndMayLeaveOutBytes_data() {
        QTest::addColumn<bool>("withoutBytes");
        QTest::newRow("bytes") << false;
        QTest::newRow("shred-without-bytes") << true;
    }
    void shredTakesListedFilesOutAndMayLeaveOutBytes() {
        QFETCH(bool, withoutBytes);
        DemoEngineProcess engine(0, 4);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        if (withoutBytes)
            QCOMPARE(engine.post("/demo/scenario/shred-without-bytes").status, 200);
        const QJsonArray sets = searched(engine, "duplicates")["result"].toArray();
        // Both extra copies of a set of three: the set is left with one file and goes.
        QJsonObject set;
        // Starts at the second set because the first holds the file in use, which is kept for the
        // end of the test. The loop stops at the first set of exactly three files.
        for (qsizetype i = 1; i < sets.size() && set.isEmpty(); ++i)
            if (sets[i]["files"].toArray().size() == 3)
                set = sets[i].toObject();
        QVERIFY(!set.isEmpty());
        // The first copy is left out, so that one file of the set survives. The last two paths are
        // ones the engine has to turn down.
        const QJsonArray paths{set["files"][1]["path"], set["files"][2]["path"],
                               "C:\\Windows\\System32\\drivers", "C:\\ProgramData\\Talvix\\rules.db"};
        const QJsonObject answer = waitedPost(engine, "/shred", {{"paths", paths}}).object();
        QCOMPARE(answer["shredded"].toInteger(), 2);
        // Paths turned down are reported as refused, apart from failed, which is for listed files
        // that could not be removed.
        QCOMPARE(answer["refused"].toArray().size(), 2);
        QCOMPARE(answer["failed"].toArray().size(), 0);
        // In the scenario the member is missing altogether, not zero, so a client has to tell an
        // unknown amount from none.
        QCOMPARE(answer.contains("bytes"), !withoutBytes);
        if (!withoutBytes)
            QCOMPARE(answer["bytes"].toInteger(), 2 * set["bytes"].toInteger());
        const QJsonArray after = engine.get("/speed/disk/duplicates").object()["result"].toArray();
        // The set is dropped whole: the surviving file has no duplicate left, so its path must not
        // turn up in any other set either.
        QCOMPARE(after.size(), sets.size() - 1);
        QVERIFY(!allPaths(engine.get("/speed/disk/duplicates").object(), true)
                     .contains(set["files"][0]["path"].toString()));

        // The copy open in an app stays.
        const QString inUse = sets[0]["files"][1]["path"].toString();
        const QJsonObject kept = waitedPost(engine, "/shred", {{"paths", QJsonArray{inUse}}}).object();
        // The first set was not touched by the earlier shred, so the path taken from the old list
        // is still valid. The file comes back as failed and nothing is counted as shredded.
        QCOMPARE(kept["failed"].toArray(), QJsonArray{inUse});
        QCOMPARE(kept["shredded"].toInteger(), 0);
    }

    void faultsReachTheFinder() {
        DemoEngineProcess engine(0, 4);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        // A fault with a wildcard covers the finder's paths as well, and a count of 1 spoils one
        // read: 503, then 200.
        QVERIFY(engine.fault({{"path", "/speed/disk/*"}, {"mode", "error"}, {"count", 1}, {"status", 503}}));
        QCOMPARE(engine.get("/speed/disk/large").status, 503);
        QCOMPARE(engine.get("/speed/disk/large").status, 200);
    }
};

TALVIX_TEST_MAIN(EngineFinderTest)
#include "engine_finder_test.moc"
