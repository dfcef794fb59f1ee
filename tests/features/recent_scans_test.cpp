/*
 * Checks the list of recent scans against a fake engine inside the test process. The pure text
 * functions are tested with tables of rows; the loading tests build a RecentScans on a client that
 * talks to the fake server, then wait for its state to change. What the server answers comes from
 * m_scans and m_down, which a test may alter between two loads, and the recorded requests show
 * whether a load took place. Proving that no load happens needs a fixed wait followed by a
 * comparison of counts.
 */
#include "core/engine/engine_client.h"
#include "features/scan/recent_scans.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

// The id joins kind and start text, so records of one kind differ in id only when their start
// texts differ.
ScanRecord record(const QString& kind, const QString& status, qint64 threats, const QString& started = {}) {
    ScanRecord r;
    r.id = kind + started;
    r.kind = kind;
    r.status = status;
    r.threatsFound = threats;
    r.startedAt = started;
    return r;
}

// Makes a finished scan of 1000 files without threats, which is why rows built from it read
// "Clean" and "1,000 files checked".
QJsonObject scanJson(const QString& id, const QString& started,
                     const QString& kind = QStringLiteral("quick")) {
    return {{"id", id},           {"kind", kind},         {"status", "completed"}, {"files_scanned", 1000},
            {"threats_found", 0}, {"started_at", started}};
}

} // namespace

// Home, server and client are made anew for each test row, so neither recorded requests nor a
// changed answer carry over to the next.
class RecentScansTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeEngineServer> m_server;
    std::unique_ptr<EngineClient> m_client;
    QJsonArray m_scans;
    // While true, requests get a 503 answer instead of the list.
    bool m_down = false;

    // Counts the recorded requests whose target is exactly "/scans"; each comparison adds 0 or 1.
    // Refused loads count too, as the server records them before answering.
    int historyReads() const {
        int n = 0;
        for (const RecordedRequest& r : m_server->requests()) {
            n += r.target == "/scans";
        }
        return n;
    }

private slots:
    // The order matters: the token file is there before the client is made, and the server listens
    // before its port is read for the client's options.
    void init() {
        m_home = std::make_unique<TestHome>();
        QFile token(m_home->file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("secret");
        token.close();
        m_scans = {};
        m_down = false;
        m_server = std::make_unique<FakeEngineServer>();
        // Captures this and not copies, so a change to the list or the flag takes effect with the
        // next request.
        m_server->setHandler([this](const RecordedRequest&) {
            return m_down ? FakeAnswer::json(QJsonObject{{"detail", "Down"}}, 503)
                          : FakeAnswer::json(m_scans);
        });
        QVERIFY(m_server->listen());
        EngineClient::TestOptions options;
        options.port = m_server->port();
        m_client = EngineClient::forTests(options);
    }
    // Takes things down in the reverse order, so the client goes before the server it talks to and
    // the home folder goes last.
    void cleanup() {
        m_client.reset();
        m_server.reset();
        m_home.reset();
    }

    // "quick" and "smart" share one label and icon, and a kind the list does not know, such as
    // "boot", is shown as a custom scan.
    void kinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addRow("quick") << "quick"
                               << "Smart Scan"
                               << "bolt";
        QTest::addRow("smart") << "smart"
                               << "Smart Scan"
                               << "bolt";
        QTest::addRow("full") << "full"
                              << "Full scan"
                              << "travel_explore";
        QTest::addRow("usb") << "usb"
                             << "USB drive"
                             << "usb";
        QTest::addRow("custom") << "custom"
                                << "Custom scan"
                                << "folder_open";
        QTest::addRow("unknown") << "boot"
                                 << "Custom scan"
                                 << "folder_open";
    }
    void kinds() {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QCOMPARE(RecentScans::kindOf(kind).label, label);
        QCOMPARE(RecentScans::kindOf(kind).icon, icon);
    }

    // Running and cancelled scans are described by their status even when threats were found. For
    // the others a find comes first, so a failed scan with 1 threat says "1 threat".
    void outcomes_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("threats");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::addRow("running") << "running" << 2 << "Running"
                                 << "accent";
        QTest::addRow("cancelled with finds") << "cancelled" << 3 << "Stopped"
                                              << "muted";
        QTest::addRow("clean") << "completed" << 0 << "Clean"
                               << "safe";
        QTest::addRow("one threat") << "completed" << 1 << "1 threat"
                                    << "danger";
        QTest::addRow("two threats") << "completed" << 2 << "2 threats"
                                     << "danger";
        // A scan that failed never checked everything: it is not clean.
        QTest::addRow("failed, nothing found") << "failed" << 0 << "Didn't finish"
                                               << "warning";
        QTest::addRow("failed with a find") << "failed" << 1 << "1 threat"
                                            << "danger";
    }
    void outcomes() {
        QFETCH(QString, status);
        QFETCH(int, threats);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        const RecentScans::Outcome outcome = RecentScans::outcomeOf(record("quick", status, threats));
        QCOMPARE(outcome.text, text);
        // Maps the names used in the rows to members of ShieldColors. Comparing the members and
        // not colour values keeps two roles apart even if a theme gives them the same colour.
        const QHash<QString, QColor ShieldColors::*> roles{{"accent", &ShieldColors::accent},
                                                           {"muted", &ShieldColors::muted},
                                                           {"safe", &ShieldColors::safe},
                                                           {"danger", &ShieldColors::danger},
                                                           {"warning", &ShieldColors::warning}};
        QVERIFY(outcome.color == roles.value(colour));
    }

    // The rows lie on both sides of the points where a comma is added: 999 has none, 1000 has one
    // and 1000000 has two.
    void counts_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::addRow("0") << qint64(0) << "0";
        QTest::addRow("999") << qint64(999) << "999";
        QTest::addRow("1000") << qint64(1000) << "1,000";
        QTest::addRow("12345") << qint64(12345) << "12,345";
        QTest::addRow("million") << qint64(1000000) << "1,000,000";
    }
    void counts() {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(RecentScans::count(n), text);
    }

    // Eight scans: the six with the latest start texts, latest first, whatever their kinds.
    void newestSix() {
        for (int day = 1; day <= 8; ++day) {
            // Odd days are full scans and even days USB scans, so the two newest rows, days 8 and
            // 7, have different kinds.
            const QString kind = day % 2 ? QStringLiteral("full") : QStringLiteral("usb");
            m_scans.append(
                scanJson(QString::number(day), QStringLiteral("2024-05-0%1T10:00:00Z").arg(day), kind));
        }
        // Not in order in the answer.
        const QJsonValue first = m_scans.at(0);
        // Swaps the first and last entries. The server then sends days 8, 2, 3, 4, 5, 6, 7, 1, so
        // simply keeping or reversing the order of the answer would not pass.
        m_scans[0] = m_scans.at(7);
        m_scans[7] = first;
        RecentScans view(*m_client, QStringLiteral("null:null"));
        // The optional has no value until the first load has ended, which tells waiting apart from
        // an empty history.
        QTRY_VERIFY(view.scans().has_value());
        QStringList ids;
        for (const ScanRecord& r : *view.scans()) {
            ids << r.id;
        }
        // Days 2 and 1 are the oldest and fall off the end.
        QCOMPARE(ids, (QStringList{"8", "7", "6", "5", "4", "3"}));
        QCOMPARE(view.rows().size(), 6);
        QVERIFY(view.rows().first().detail.endsWith(QStringLiteral("  ·  1,000 files checked")));
        QCOMPARE(view.rows().first().kind, QStringLiteral("USB drive"));
        QCOMPARE(view.rows().at(1).kind, QStringLiteral("Full scan"));
        QCOMPARE(view.rows().first().outcome, QStringLiteral("Clean"));
        QVERIFY(!view.showsEmptyText());
    }

    void unreachableAtFirstShowsTheEmptyText() {
        m_down = true;
        RecentScans view(*m_client, QStringLiteral("null:null"));
        // A failed first load also sets a value, an empty list, so the panel shows its empty text
        // and does not stay in the waiting state.
        QTRY_VERIFY(view.scans().has_value());
        QVERIFY(view.scans()->isEmpty());
        QVERIFY(view.showsEmptyText());
    }

    // A rebuild with the same key does not reload; a new key does; a failed reload leaves the
    // list on show.
    void reloadsOnANewKeyOnly() {
        m_scans.append(scanJson("a", "2024-05-01T10:00:00Z"));
        RecentScans view(*m_client, QStringLiteral("null:null"));
        QTRY_COMPARE(view.scans().value_or(QList<ScanRecord>()).size(), 1);
        QCOMPARE(historyReads(), 1);
        view.setRefreshKey(QStringLiteral("null:null"));
        // A load started by mistake would reach the server during this pause and raise the count.
        QTest::qWait(50);
        QCOMPARE(historyReads(), 1);

        // Starts a day later than "a", so it must come first after the reload although it is last
        // in the answer.
        m_scans.append(scanJson("b", "2024-05-02T10:00:00Z"));
        view.setRefreshKey(QStringLiteral("b:running"));
        QTRY_COMPARE(view.scans()->size(), 2);
        QCOMPARE(view.scans()->first().id, QStringLiteral("b"));

        m_down = true;
        view.setRefreshKey(QStringLiteral("b:completed"));
        // The third read shows that the request arrived, not that its 503 answer was handled. The
        // pause after it gives the view time to do so before the list is checked.
        QTRY_COMPARE(historyReads(), 3);
        QTest::qWait(50);
        QCOMPARE(view.scans()->size(), 2);
        QVERIFY(!view.showsEmptyText());
    }

    // A load made before the engine was up is tried again: every few seconds while the panel is
    // on screen, when it is shown, or when the page rebuilds with the same key. A hidden panel
    // does not poll, and once the list is in no more loads follow.
    void retriesAFailedLoad_data() {
        // The trigger decides what brings the second load: the retry timer, showing the panel, or
        // setting the key it already has.
        QTest::addColumn<QString>("trigger");
        QTest::addRow("while on screen") << "timer";
        QTest::addRow("when shown") << "show";
        QTest::addRow("page rebuilt with the same key") << "same key";
    }
    void retriesAFailedLoad() {
        QFETCH(QString, trigger);
        m_down = true;
        m_scans.append(scanJson("a", "2024-05-01T10:00:00Z"));
        RecentScans view(*m_client, QStringLiteral("null:null"));
        // Shortens the retry interval to 50 ms, so the 300 ms pauses below span about six
        // intervals and a poll that should not run would show up.
        view.setRetryIntervalForTests(50);
        if (trigger == "timer")
            view.show();
        QTRY_VERIFY(view.failed());
        QVERIFY(view.showsEmptyText());
        // Left out for the timer row, whose panel is on screen and therefore goes on asking.
        if (trigger != "timer") {
            const int reads = historyReads();
            QTest::qWait(300);
            QCOMPARE(historyReads(), reads);
        }

        // The timer row needs nothing more than this, as its next retry finds the engine up.
        m_down = false;
        if (trigger == "show")
            view.show();
        else if (trigger == "same key")
            view.setRefreshKey(QStringLiteral("null:null"));
        QTRY_COMPARE(view.rows().size(), 1);
        QVERIFY(!view.failed());
        QVERIFY(!view.showsEmptyText());
        // The count is taken again after the successful load, since the timer row may have made
        // several failed reads before it.
        const int reads = historyReads();
        QTest::qWait(300);
        QCOMPARE(historyReads(), reads);
    }

    // Nothing listens on the port at first (the app came up before the engine).
    void listAppearsOnceTheEngineListens() {
        // Noted before the server closes, because the client was made for this port and the server
        // has to come back on the same one.
        const quint16 port = m_server->port();
        m_server->close();
        m_scans.append(scanJson("a", "2024-05-01T10:00:00Z"));
        RecentScans view(*m_client, QStringLiteral("null:null"));
        view.setRetryIntervalForTests(50);
        view.show();
        // Here the connection itself fails, unlike the 503 answers above; the view must count that
        // as a failed load too.
        QTRY_VERIFY(view.failed());
        QVERIFY(view.showsEmptyText());
        QVERIFY(m_server->listen(port));
        QTRY_COMPARE(view.rows().size(), 1);
        QCOMPARE(view.rows().first().kind, QStringLiteral("Smart Scan"));
    }
};

TALVIX_TEST_MAIN(RecentScansTest)
#include "recent_scans_test.moc"
