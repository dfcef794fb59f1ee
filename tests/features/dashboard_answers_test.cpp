// Reading the dashboard cards' engine answers: what a card can still show from an answer in an odd
// shape, and which answers make it show its "couldn't show" notice instead.

#include "core/engine/engine_exception.h"
#include "features/dashboard/dashboard_answers.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace talvix;
using namespace talvix::dashboard;

namespace {

// Feeds small JSON answers to the fromJson readers and compares what they keep, flattened to text,
// with the text expected in the row. Each test slot has a partner ending in _data that fills its
// table, and Qt Test runs the slot once per row. The guard and weekly readers run inside
// outcome(), since they may refuse an answer; the advisor, shield and startup readers are called
// directly, so their rows expect odd input to be tolerated. A fixture that doesn't parse to an
// object aborts the run, so a typo here can't pass as a reader's refusal.
QJsonObject object(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        qFatal("fixture is not a JSON object: %s", json.constData());
    return document.object();
}

// A reader's outcome as one text: "refused" for a ModelError, else what `shown` makes of it.
template <class Read, class Shown> QString outcome(Read read, Shown shown) {
    // Only ModelError counts as a refusal; another exception type leaves this function and fails
    // the test. `shown` runs inside the try as well, so a ModelError thrown while formatting would
    // also read "refused".
    try {
        return shown(read());
    } catch (const ModelError&) {
        return QStringLiteral("refused");
    }
}

} // namespace

class DashboardAnswersTest : public QObject {
    Q_OBJECT

private slots:
    // Each check as "title|detail|fix or -|ok|admin|severity".
    void advisor_data() {
        // Row values are streamed in the order of these columns and must have their types. A bare
        // string literal is stored as a QString, which is why the JSON is wrapped in QByteArray.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QStringList>("checks");
        QTest::addColumn<QString>("summary");
        // The last three fields are ok, admin and severity as numbers: not ok, needs admin, and
        // "danger" as 1. The one check that isn't ok makes the summary singular.
        QTest::newRow("a full check")
            << QByteArray(
                   R"({"checks":[{"key":"uac","title":"UAC","detail":"Off","fix":"Turn on","ok":false,)"
                   R"("admin":true,"severity":"danger","extra":1}]})")
            << true << QStringList{"UAC|Off|Turn on|0|1|1"} << "1 Windows setting leaves your PC open.";
        // A missing or null fix leaves the optional empty and shows as "-", while the number 2
        // becomes the text "2". A missing detail reads as the text "null", not as an empty string.
        QTest::newRow("no fix, null fix, a number as fix")
            << QByteArray(R"({"checks":[{"title":"a"},{"title":"b","fix":null},{"title":"c","fix":2}]})")
            << true << QStringList{"a|null|-|0|0|0", "b|null|-|0|0|0", "c|null|2|0|0|0"}
            << "3 Windows settings leave your PC open.";
        // Only a JSON true sets the flags: "yes" and 1 count as false. So a stays open and b is
        // the one that passes, which leaves one setting in the summary.
        QTest::newRow("ok and admin only when true")
            << QByteArray(R"({"checks":[{"title":"a","ok":"yes","admin":1},{"title":"b","ok":true}]})")
            << true << QStringList{"a|null|-|0|0|0", "b|null|-|1|0|0"}
            << "1 Windows setting leaves your PC open.";
        // "info" is 2, and both "DANGER" and the number 3 fall back to 0, so the match is
        // case-sensitive. Severity doesn't affect the summary: all three checks are counted as
        // open.
        QTest::newRow("severities")
            << QByteArray(R"({"checks":[{"title":"a","severity":"info"},{"title":"b","severity":"DANGER"},)"
                          R"({"title":"c","severity":3}]})")
            << true << QStringList{"a|null|-|0|0|2", "b|null|-|0|0|0", "c|null|-|0|0|0"}
            << "3 Windows settings leave your PC open.";
        // The 7 is kept as a check with default fields instead of being dropped. Its ok is false,
        // so the summary counts it rather than calling the PC secure.
        QTest::newRow("an element that is not an object is an open issue")
            << QByteArray(R"({"checks":[7]})") << true << QStringList{"null|null|-|0|0|0"}
            << "1 Windows setting leaves your PC open.";
        // An object where the list belongs gives no checks and no refusal. With nothing open, the
        // summary is the secure text.
        QTest::newRow("checks not a list") << QByteArray(R"({"checks":{"title":"a"}})") << true
                                           << QStringList{} << "Your Windows settings are secure.";
        // The text "no" isn't the JSON value false, so the answer still counts as supported, just
        // as when the key is missing.
        QTest::newRow("only false hides it") << QByteArray(R"({"supported":"no","checks":[]})") << true
                                             << QStringList{} << "Your Windows settings are secure.";
        // The summary is the same secure text as for a supported answer without checks, so only
        // `supported` tells the two apart.
        QTest::newRow("not supported") << QByteArray(R"({"supported":false})") << false << QStringList{}
                                       << "Your Windows settings are secure.";
    }
    void advisor() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, supported);
        QFETCH(QStringList, checks);
        QFETCH(QString, summary);
        const AdvisorAnswer read = AdvisorAnswer::fromJson(object(answer));
        QCOMPARE(read.supported, supported);
        QStringList shown;
        // The order of the fields here is the format the rows are written in. Severity is printed
        // as its enum number, so reordering that enum changes the expected texts.
        for (const AdvisorCheck& c : read.checks)
            shown << QStringList{c.title,
                                 c.detail,
                                 c.fix.value_or("-"),
                                 QString::number(c.ok),
                                 QString::number(c.admin),
                                 QString::number(int(c.severity))}
                         .join(u'|');
        QCOMPARE(shown, checks);
        QCOMPARE(read.summary(), summary);
    }

    // The recent list as "key line" per entry, latest first, or "refused".
    void guards_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("recent");
        // Both guards are present but without their lists, which reads as nothing caught. The
        // result is then an empty string, distinct from "refused".
        const QByteArray empty = R"("credential_guard":{},"attack_blocker":{})";
        QTest::newRow("both guards, nothing caught") << "{" + empty + "}"
                                                     << "";
        // One missing guard refuses the whole answer, even though the other one is readable.
        QTest::newRow("a guard missing") << QByteArray(R"({"credential_guard":{}})") << "refused";
        QTest::newRow("a guard not an object")
            << QByteArray(R"({"credential_guard":{},"attack_blocker":[]})") << "refused";
        // A single entry without an id refuses the whole answer; it isn't skipped.
        QTest::newRow("an entry without an id")
            << QByteArray(R"({"credential_guard":{"catches":[{"action":"stopped"}]},"attack_blocker":{}})")
            << "refused";
        // An id has to be text here. The shield alert and startup readers below are laxer and turn
        // a number id into text.
        QTest::newRow("a number as id")
            << QByteArray(R"({"credential_guard":{},"attack_blocker":{"alerts":[{"id":1,"action":"x"}]}})")
            << "refused";
        QTest::newRow("an entry that is not an object")
            << QByteArray(R"({"credential_guard":{"catches":["a"]},"attack_blocker":{}})") << "refused";
        // The two lists are merged by time: c2 of 3 January, a1 of 2 January, c1 of 1 January. The
        // key is prefixed with the guard it came from, and the line shows the hour but not the
        // day. c1 has a null exe and no further details, so its line ends after the time.
        QTest::newRow("entries of both, latest first, extra keys kept out")
            << QByteArray(R"({"credential_guard":{"catches":[)"
                          R"({"id":"c1","action":"paused","at":"2025-01-01T10:00:00","exe":null,"x":1},)"
                          R"({"id":"c2","action":"stopped","at":"2025-01-03T10:00:00","kind":"staged",)"
                          R"("product":"Chrome","path":"C:\\a"}]},)"
                          R"("attack_blocker":{"alerts":[{"id":"a1","action":"reported",)"
                          R"("at":"2025-01-02T10:00:00","process":"x.exe","why":"macro"}]}})")
            << "credential/c2 Stopped · 10:00 AM · Chrome: C:\\a\n"
               "attack/a1 Reported · 10:00 AM · x.exe: macro\n"
               "credential/c1 Paused, waiting for you · 10:00 AM";
        // Six entries go in and the oldest, 1, falls out. "1" to "6" aren't readable times, so the
        // lines carry none, and the unknown action "a" reads as "Reported".
        QTest::newRow("at most five")
            << QByteArray(R"({"credential_guard":{"catches":[{"id":"1","action":"a","at":"1"},)"
                          R"({"id":"2","action":"a","at":"2"},{"id":"3","action":"a","at":"3"},)"
                          R"({"id":"4","action":"a","at":"4"},{"id":"5","action":"a","at":"5"},)"
                          R"({"id":"6","action":"a","at":"6"}]},"attack_blocker":{}})")
            << "credential/6 Reported\ncredential/5 Reported\ncredential/4 Reported\ncredential/3 Reported\n"
               "credential/2 Reported";
    }
    void guards() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, recent);
        const QString shown = outcome([&] { return GuardsAnswer::fromJson(object(answer)); },
                                      [](const GuardsAnswer& read) {
                                          QStringList lines;
                                          // The key comes first so that a row pins down the order
                                          // and the source of the entries, not just their wording.
                                          for (const GuardEntry& e : read.recent)
                                              lines << e.key() + u' ' + guardEntryLine(e);
                                          return lines.join(u'\n');
                                      });
        QCOMPARE(shown, recent);
    }

    // "score todo... counts..." or "refused".
    void weeklyReport_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("read");
        // "performance" maps to page 6; the unknown "nope" and the number 1 give no page, so those
        // to-dos have no ">" part. The text 3 becomes "3". Of the counts, 1.9 is cut to 1 rather
        // than rounded, and null reads as 0.
        QTest::newRow("a full report")
            << QByteArray(
                   R"({"score":80,"todo":[{"text":"Update","page":"performance"},{"text":"x","page":"nope"},)"
                   R"({"text":3,"page":1}],"threats_stopped":2,"sites_blocked":1234567,"scans":1.9,)"
                   R"("files_checked":null,"extra":"x"})")
            << "80 Update>6 x 3 | 2 1,234,567 1 0";
        // 12.0 has no fractional part and passes as the whole number 12. The absent counts all
        // read as 0.
        QTest::newRow("a whole score written with a fraction")
            << QByteArray(R"({"score":12.0,"todo":[]})") << "12 | 0 0 0 0";
        // Huge counts are held at nine quintillion in either direction, which still fits a signed
        // 64-bit integer. The negative score passes through as it is.
        QTest::newRow("counts beyond any whole number")
            << QByteArray(R"({"score":-5,"todo":[],"scans":1e300,"threats_stopped":-1e300})")
            << "-5 | -9,000,000,000,000,000,000 0 9,000,000,000,000,000,000 0";
        // A score is never rounded: 12.5 refuses the report, unlike a count such as 1.9 above.
        QTest::newRow("score with a fraction") << QByteArray(R"({"score":12.5,"todo":[]})") << "refused";
        QTest::newRow("score as text") << QByteArray(R"({"score":"12","todo":[]})") << "refused";
        QTest::newRow("score missing") << QByteArray(R"({"todo":[]})") << "refused";
        // The to-do list is required, even when empty, whereas the advisor reader takes a missing
        // or misshapen list as empty.
        QTest::newRow("todo missing") << QByteArray(R"({"score":1})") << "refused";
        QTest::newRow("a to-do not an object") << QByteArray(R"({"score":1,"todo":["x"]})") << "refused";
        // A count may be missing or null and reads as 0, but text in its place refuses the report.
        QTest::newRow("a count as text") << QByteArray(R"({"score":1,"todo":[],"scans":"3"})") << "refused";
    }
    void weeklyReport() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, read);
        const QString shown =
            outcome([&] { return WeeklyReport::fromJson(object(answer)); },
                    [](const WeeklyReport& r) {
                        QStringList parts{QString::number(r.score)};
                        // The ">" is added only when the to-do has a page, so a row can tell "no
                        // page" from page 0.
                        for (const WeeklyTodo& todo : r.todo)
                            parts << todo.text + (todo.page ? ">" + QString::number(*todo.page) : QString());
                        parts << "|";
                        // This order, not the one in the JSON, is the order of the four numbers in
                        // the rows.
                        for (double count : {r.threatsStopped, r.sitesBlocked, r.scans, r.filesChecked})
                            parts << weeklyCountText(count);
                        return parts.join(u' ');
                    });
        QCOMPARE(shown, read);
    }

    void shieldAlerts_data() {
        QTest::addColumn<QByteArray>("alert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("details");
        // The id wins over the time as key, and a named stopped program wins over the suspects in
        // the program line. The suspect is still kept, with an empty pid and a rate of 0.
        QTest::newRow("id as key, the stopped program named")
            << QByteArray(R"({"id":"a1","at":"x","stopped":{"name":"evil.exe"},"suspects":[{"name":"b"}]})")
            << "a1"
            << "Talvix stopped evil.exe."
            << "b () 0.0";
        // A null id counts as missing, so the time takes its place as key.
        QTest::newRow("no id: its time is the key; a number id as text")
            << QByteArray(R"({"at":"2025-01-01T00:00:00Z","id":null})") << "2025-01-01T00:00:00Z"
            << "No program was writing files at the time."
            << "";
        QTest::newRow("a number id") << QByteArray(R"({"id":7})") << "7"
                                     << "No program was writing files at the time."
                                     << "";
        // 3670016 bytes is 3.5 times 1048576, so the rate shows as 3.5, and the text "fast" gives
        // 0. The 5 becomes a suspect without a name. All three stay in the list, but the program
        // line names the repeated "a" once, followed by the empty name. With neither id nor time,
        // the key is empty.
        QTest::newRow("stopped not an object, or without a name, names none")
            << QByteArray(R"({"stopped":"x","suspects":[{"name":"a","pid":12,"bytes_per_sec":3670016},)"
                          R"({"name":"a","bytes_per_sec":"fast"},5]})")
            << ""
            << "Busiest programs at the time: a, . That alone doesn't make them the cause."
            << "a (12) 3.5,a () 0.0, () 0.0";
        // An empty name counts as no stopped program, and an object in place of the suspects list
        // gives no suspects.
        QTest::newRow("suspects not a list")
            << QByteArray(R"({"stopped":{"name":""},"suspects":{"name":"a"}})") << ""
            << "No program was writing files at the time."
            << "";
    }
    void shieldAlerts() {
        QFETCH(QByteArray, alert);
        QFETCH(QString, key);
        QFETCH(QString, program);
        QFETCH(QString, details);
        const ShieldAlert read = ShieldAlert::fromJson(object(alert));
        QCOMPARE(read.key, key);
        QCOMPARE(alertProgramLine(read), program);
        QStringList suspects;
        for (const AlertSuspect& s : read.suspects)
            suspects << s.name + " (" + s.pid + ") " + writeRate(s.bytesPerSec);
        QCOMPARE(suspects.join(u','), details);
    }

    // Each report as "id name tag program", and whether the card can show them all.
    void startupItems_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("showable");
        // Without a type the tag is the kind in capitals. A changed entry shows CHANGED instead,
        // and a malicious verdict outranks that: the third report is both and shows MALWARE.
        QTest::newRow("new, changed, malicious")
            << QByteArray(
                   R"({"recent":[{"item":{"id":"1","name":"A","kind":"run key","program":"a.exe"}},)"
                   R"({"type":"startup.changed","item":{"id":"2","name":"B","kind":"task"}},)"
                   R"({"type":"startup.changed","verdict":"malicious","item":{"id":"3","name":"C"}}]})")
            << QStringList{"1 A RUN KEY a.exe", "2 B CHANGED -", "3 C MALWARE -"} << true;
        // An empty program is treated like null and shows as "-", while the number 5 becomes text.
        // The missing name and kind read as "null", which the tag then puts in capitals.
        QTest::newRow("a program empty, null or a number")
            << QByteArray(R"({"recent":[{"item":{"id":"1","program":""}},{"item":{"id":"2","program":null}},)"
                          R"({"item":{"id":3,"program":5}}]})")
            << QStringList{"1 null NULL -", "2 null NULL -", "3 null NULL 5"} << true;
        // The report without an item is still listed, with "null" fields, but it makes the whole
        // answer not showable.
        QTest::newRow("a report without its entry")
            << QByteArray(R"({"recent":[{"item":{"id":"1"}},{"verdict":"clean"}]})")
            << QStringList{"1 null NULL -", "null null NULL -"} << false;
        // An object in place of the list gives no reports, yet the answer stays showable, unlike a
        // list holding a broken report.
        QTest::newRow("recent not a list") << QByteArray(R"({"recent":{}})") << QStringList{} << true;
    }
    void startupItems() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, reports);
        QFETCH(bool, showable);
        const StartupAnswer read = StartupAnswer::fromJson(object(answer));
        QStringList shown;
        for (const StartupReport& r : read.reports)
            shown << QStringList{r.id, r.name, r.tag(), r.program.value_or("-")}.join(u' ');
        QCOMPARE(shown, reports);
        QCOMPARE(read.showable, showable);
        // The raw entries and the parsed reports must stay equal in number, so a broken report may
        // not be dropped from just one of them.
        QCOMPARE(read.recent.size(), read.reports.size());
    }
};

// The class is defined in a .cpp file, so the moc output for its Q_OBJECT has to be included after
// it, as the next line does.
TALVIX_TEST_GUILESS_MAIN(DashboardAnswersTest)
#include "dashboard_answers_test.moc"
