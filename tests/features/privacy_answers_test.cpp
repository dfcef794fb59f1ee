// Reading the privacy page's engine answers: what each card can show, what it refuses, and that
// an unreadable scam verdict never reads as safe.

#include "core/engine/engine_exception.h"
#include "features/privacy/privacy_answers.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace talvix;
using namespace talvix::privacy;

// Qt Test keeps each table cell in a QVariant, so addColumn and QFETCH need the verdict enum
// declared as a metatype. The macro has to stand outside every namespace, hence the full name.
Q_DECLARE_METATYPE(talvix::privacy::ScamVerdict)

namespace {

// Gives an empty object when the text does not parse or its top level is an array. A typo in a
// test's JSON therefore acts like "{}" instead of failing here, so check the literal first when a
// row gives defaults unexpectedly.
QJsonObject privacyAnswersObject(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Feeds literal JSON straight to the page's readers and compares the results, with no engine and
// no widgets. Slots ending in _data fill the table for the slot of the same name, which Qt Test
// then runs once per row. The readers are mostly lenient: a bad optional value becomes a default
// and a bad list element is dropped. A leak report without its required parts throws ModelError
// instead.
class PrivacyAnswersTest : public QObject {
    Q_OBJECT

private slots:
    void switches_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("on");
        // The switch counts as on unless the engine says a plain JSON false. Absent, null and
        // wrongly typed values all leave it on.
        QTest::newRow("absent") << QByteArray("{}") << true;
        QTest::newRow("null") << QByteArray(R"({"remote_access_alarm":null})") << true;
        QTest::newRow("true") << QByteArray(R"({"remote_access_alarm":true})") << true;
        QTest::newRow("false") << QByteArray(R"({"remote_access_alarm":false})") << false;
        // The text "off" is not a boolean, so it does not turn the switch off.
        QTest::newRow("not a boolean") << QByteArray(R"({"remote_access_alarm":"off"})") << true;
    }
    void switches() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, on);
        QCOMPARE(switchOn(privacyAnswersObject(settings), kRemoteAccessAlarm), on);
    }

    void scamVerdicts_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<ScamVerdict>("verdict");
        QTest::newRow("scam") << QByteArray(R"({"verdict":"scam"})") << ScamVerdict::scam;
        QTest::newRow("suspicious") << QByteArray(R"({"verdict":"suspicious"})") << ScamVerdict::suspicious;
        QTest::newRow("safe") << QByteArray(R"({"verdict":"safe"})") << ScamVerdict::safe;
        // A word outside the known verdicts gives unknown, even when its meaning is close to one
        // of them.
        QTest::newRow("another word") << QByteArray(R"({"verdict":"clean"})") << ScamVerdict::unknown;
        QTest::newRow("unknown") << QByteArray(R"({"verdict":"unknown"})") << ScamVerdict::unknown;
        QTest::newRow("missing") << QByteArray("{}") << ScamVerdict::unknown;
        QTest::newRow("null") << QByteArray(R"({"verdict":null})") << ScamVerdict::unknown;
        QTest::newRow("not a text") << QByteArray(R"({"verdict":1})") << ScamVerdict::unknown;
        // The match is case-sensitive: "SAFE" is not "safe" and ends as unknown.
        QTest::newRow("other case") << QByteArray(R"({"verdict":"SAFE"})") << ScamVerdict::unknown;
    }
    void scamVerdicts() {
        QFETCH(QByteArray, answer);
        QFETCH(ScamVerdict, verdict);
        QCOMPARE(ScamAnswer::fromJson(privacyAnswersObject(answer)).verdict, verdict);
    }

    void scamLists() {
        // Each list mixes good and bad elements. In reasons, "KYC" stays, 7 turns into "7" and
        // null is dropped. In links, the object with a numeric domain stays with an empty verdict,
        // while the bare text "bad" is dropped.
        const ScamAnswer answer = ScamAnswer::fromJson(privacyAnswersObject(R"({"verdict":"scam",
            "reasons":["KYC", 7, null],
            "links":[{"domain":"sbi-kyc.xyz","verdict":"malicious"}, {"domain":1234}, "bad"],
            "phones":"+91 98", "upi_ids":["win@okaxis"]})"));
        // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
        // separator between macro arguments.
        QCOMPARE(answer.reasons, (QStringList{"KYC", "7"}));
        QVERIFY(answer.advice.isEmpty());
        QCOMPARE(answer.links,
                 (QList<ScamLink>{{"sbi-kyc.xyz", "malicious"}, {"1234", ""}})); // a number shows as its text
        // A text where a list belongs reads as an empty list, not as a list of one.
        QVERIFY(answer.phones.isEmpty());
        QCOMPARE(answer.upiIds, QStringList{"win@okaxis"});
    }

    void leakReports_data() {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("readable");
        // Rows that are not readable throw before the last three columns are compared, so their
        // zeros and false are only fillers.
        QTest::addColumn<int>("breaches");
        // Qt Test wants the cell's type to match the column's exactly, which is why the rows write
        // qint64(0) and not a plain 0.
        QTest::addColumn<qint64>("passwords");
        QTest::addColumn<bool>("checked");
        // One breach is expected from two elements, because the text "skipped" is not an object
        // and is left out without spoiling the report.
        QTest::newRow("full") << QByteArray(R"({"email":"a@b.c","breaches":[{"name":"Canva","year":2019,
            "domain":"canva.com","data":["Passwords"]}, "skipped"],"passwords_leaked":1,
            "checked_at":"2026-12-14T10:00:00Z"})")
                              << true << 1 << qint64(1) << true;
        QTest::newRow("clean, never checked")
            << QByteArray(R"({"email":"a@b.c","breaches":[]})") << true << 0 << qint64(0) << false;
        // Only the email and the breach list are required. A null count becomes 0 and a time that
        // cannot be parsed becomes no time, and the report still reads.
        QTest::newRow("passwords null, time unparsable")
            << QByteArray(R"({"email":"a@b.c","breaches":[],"passwords_leaked":null,"checked_at":"soon"})")
            << true << 0 << qint64(0) << false;
        // A fraction is not cut down to a whole number: 1.5 gives 0, not 1.
        QTest::newRow("passwords a fraction")
            << QByteArray(R"({"email":"a@b.c","breaches":[],"passwords_leaked":1.5})") << true << 0
            << qint64(0) << false;
        QTest::newRow("no email") << QByteArray(R"({"breaches":[]})") << false << 0 << qint64(0) << false;
        QTest::newRow("email not a text")
            << QByteArray(R"({"email":5,"breaches":[]})") << false << 0 << qint64(0) << false;
        QTest::newRow("no breaches") << QByteArray(R"({"email":"a@b.c"})") << false << 0 << qint64(0)
                                     << false;
        QTest::newRow("breaches not a list")
            << QByteArray(R"({"email":"a@b.c","breaches":{}})") << false << 0 << qint64(0) << false;
        QTest::newRow("not an object") << QByteArray(R"(["a@b.c"])") << false << 0 << qint64(0) << false;
    }
    void leakReports() {
        QFETCH(QByteArray, element);
        QFETCH(bool, readable);
        QFETCH(int, breaches);
        QFETCH(qint64, passwords);
        QFETCH(bool, checked);
        const QJsonDocument doc = QJsonDocument::fromJson(element);
        // Wraps whichever top level was parsed, so the "not an object" row reaches fromJson as a
        // real array. Going through privacyAnswersObject would turn it into an empty object and
        // test something else.
        const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        try {
            const LeakReport report = LeakReport::fromJson(value);
            // Reached only when nothing was thrown, so a row that should have been refused fails
            // here.
            QVERIFY(readable);
            QCOMPARE(report.breaches.size(), breaches);
            QCOMPARE(report.passwordsLeaked, passwords);
            QCOMPARE(report.checkedAt.has_value(), checked);
        } catch (const ModelError&) {
            QVERIFY(!readable);
        }
    }

    void breachFields() {
        const LeakReport report = LeakReport::fromJson(privacyAnswersObject(R"({"email":"a@b.c","breaches":[
            {"name":"Canva","year":2019,"domain":"canva.com","data":["Passwords","Email addresses"]},
            {"name":"Old forum","year":null}]})"));
        // The numeric year is kept as the text "2019". In the second breach, a null year and
        // absent domain and data come out empty.
        QCOMPARE(report.breaches[0],
                 (Breach{"Canva", "2019", "canva.com", {"Passwords", "Email addresses"}}));
        QCOMPARE(report.breaches[1], (Breach{"Old forum", "", "", {}}));
    }

    // One unreadable report leaves the others in the first list.
    void firstListSkipsUnreadableReports() {
        // The middle report has no email. The other two keep their order, so index 1 below is the
        // third one passed in.
        const QList<LeakReport> reports =
            leakReportsFrom({privacyAnswersObject(R"({"email":"a@b.c","breaches":[]})"),
                             privacyAnswersObject(R"({"breaches":[]})"),
                             privacyAnswersObject(R"({"email":"d@e.f","breaches":[]})")});
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[1].email, "d@e.f");
    }

    void shredAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        // The count is held as text, so the reader can pass on what the engine sent: 12 gives
        // "12", "many" stays "many", and missing or null gives "0".
        QTest::addColumn<QString>("shredded");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<int>("refused");
        QTest::newRow("all gone") << QByteArray(R"({"shredded":12,"failed":[],"refused":[]})") << "12"
                                  << QStringList{} << 0;
        // In the raw string, JSON's own escape turns each double backslash into one, as the C++
        // escape does in the expected list, so both sides hold single backslashes.
        QTest::newRow("some left") << QByteArray(R"({"shredded":10,"failed":["C:\\a-inuse.doc","C:\\b"],
            "refused":["C:\\Windows"]})")
                                   << "10" << QStringList{"C:\\a-inuse.doc", "C:\\b"} << 1;
        QTest::newRow("shredded missing, lists missing") << QByteArray("{}") << "0" << QStringList{} << 0;
        QTest::newRow("shredded null, lists not lists")
            << QByteArray(R"({"shredded":null,"failed":"x","refused":3})") << "0" << QStringList{} << 0;
        QTest::newRow("shredded a text")
            << QByteArray(R"({"shredded":"many"})") << "many" << QStringList{} << 0;
    }
    void shredAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shredded);
        QFETCH(QStringList, failed);
        QFETCH(int, refused);
        const ShredAnswer read = ShredAnswer::fromJson(privacyAnswersObject(answer));
        QCOMPARE(read.shredded, shredded);
        QCOMPARE(read.failed, failed);
        QCOMPARE(read.refused.size(), refused);
    }

    void trustDocument() {
        // The numeric address is kept as its digits, and the stray "x" among the connections is
        // dropped.
        const TrustDocument doc =
            TrustDocument::fromJson(privacyAnswersObject(R"({"folder":"C:\\ProgramData\\Talvix",
            "never_sent":["Files stay."],
            "connections":[{"who":"DNS","why":"blocking","address":167772161,"sends":"names","when":"always"},"x"],
            "stored":[{"what":"Database","bytes":3221225472},{"what":7,"bytes":"big"},{"what":"Logs","bytes":1e300}]})"));
        QCOMPARE(doc.folder, "C:\\ProgramData\\Talvix");
        QCOMPARE(doc.neverSent, QStringList{"Files stay."});
        QCOMPARE(doc.connections,
                 (QList<TrustConnection>{{"DNS", "blocking", "167772161", "names", "always"}}));
        // 3221225472 does not fit in 32 bits, so the size has to be a 64-bit value. The text "big"
        // and 1e300, which is beyond that range, both become 0, while the items themselves stay in
        // the list.
        QCOMPARE(doc.stored, (QList<StoredItem>{{"Database", 3221225472LL}, {"7", 0}, {"Logs", 0}}));

        // A document with only a folder still reads, with every list empty.
        const TrustDocument bare = TrustDocument::fromJson(privacyAnswersObject(R"({"folder":"D:\\T"})"));
        QVERIFY(bare.connections.isEmpty());
        QVERIFY(bare.stored.isEmpty());
        QVERIFY(bare.neverSent.isEmpty());
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
TALVIX_TEST_MAIN(PrivacyAnswersTest)
#include "privacy_answers_test.moc"
