// The threats and quarantine pages' wording: names from paths, times, check-again messages and
// the rows of the lists below the open threats.

#include "features/threats/threat_sections.h"
#include "features/threats/threat_texts.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace talvix;

namespace {

// Text that does not parse gives a null document, and its object() is an empty object. A slip in
// one of the raw strings therefore shows up as a wrong label in the comparison, not as a parse
// error.
QJsonObject threatTextsJson(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot of the same name once per row.
// Column names and types have to match the QFETCH lines of that slot. The labels and the trusted
// rows come from SectionTexts, the other wording from ThreatTexts.
class ThreatTextsTest : public QObject {
    Q_OBJECT

private slots:
    // The path is cut at its last separator, whichever kind that is. The separator itself belongs
    // to neither part, except at a root, where the folder keeps it.
    void namesAndFoldersFromPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::newRow("windows") << "C:\\Users\\Sam\\Downloads\\eicar.com"
                                 << "eicar.com"
                                 << "C:\\Users\\Sam\\Downloads";
        // Without its separator the folder would read "C:", which on Windows means the drive's
        // current directory and not its root.
        QTest::newRow("drive root") << "C:\\setup.exe"
                                    << "setup.exe"
                                    << "C:\\";
        QTest::newRow("linux") << "/home/sam/Downloads/eicar.com"
                               << "eicar.com"
                               << "/home/sam/Downloads";
        QTest::newRow("linux root") << "/eicar.com"
                                    << "eicar.com"
                                    << "/";
        // The last separator here is the slash before run.exe, after the last backslash. Searching
        // for one kind first would cut at the wrong place, and the folder keeps its mixed
        // separators unchanged.
        QTest::newRow("mixed") << "D:\\data/tools\\x/run.exe"
                               << "run.exe"
                               << "D:\\data/tools\\x";
        QTest::newRow("share") << "\\\\nas\\public\\a.exe"
                               << "a.exe"
                               << "\\\\nas\\public";
        // Nothing follows the last separator, so the name is empty. The folder is still cut there
        // and loses its trailing backslash.
        QTest::newRow("ends with separator") << "C:\\Temp\\"
                                             << ""
                                             << "C:\\Temp";
        QTest::newRow("bare name") << "eicar.com"
                                   << "eicar.com"
                                   << "";
    }
    void namesAndFoldersFromPaths() {
        QFETCH(QString, path);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QCOMPARE(ThreatTexts::fileName(path), file);
        QCOMPARE(ThreatTexts::folderOf(path), folder);
    }

    // The day comes before the month, neither has a leading zero, and the clock has twelve hours:
    // 5 March 14:07 becomes "5/3 2:07 PM".
    void times_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // Built in the machine's own time zone, so the expected texts hold wherever the test runs.
        const QDateTime local(QDate(2025, 3, 5), QTime(14, 7));
        QTest::newRow("local") << local.toString(Qt::ISODate) << "5/3 2:07 PM";
        // The same instant written in UTC with milliseconds has to be turned back into local time.
        // In a zone two hours ahead the text says 12:07, and the row still expects 2:07 PM.
        QTest::newRow("utc") << local.toUTC().toString(Qt::ISODateWithMs) << "5/3 2:07 PM";
        // Five past midnight tests the twelve-hour edge: hour 0 is shown as 12 AM.
        QTest::newRow("morning") << QDateTime(QDate(2025, 12, 24), QTime(0, 5)).toString(Qt::ISODate)
                                 << "24/12 12:05 AM";
        // Text that is no time gives an empty string, which the rows further down use to keep the
        // time out of their expected lines.
        QTest::newRow("garbage") << "yesterday"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void times() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(ThreatTexts::when(value), shown);
    }

    void threatLines_data() {
        QTest::addColumn<QByteArray>("threat");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("found");
        // The engine's explanation wins over verdict and name. "bad" is no readable time, so the
        // found text begins with the space that would follow the time.
        QTest::newRow("explained")
            << QByteArray(
                   R"({"verdict":"malicious","name":"EICAR","result":{"explanation":{"sentence":"A test file."}},"found_at":"bad","source":"quick"})")
            << "A test file."
            << " by a quick scan";
        // With no explanation the sentence is put together from the verdict's word and the name.
        // The realtime source has its own phrase, while quick, custom and usb go into "a … scan".
        QTest::newRow("named")
            << QByteArray(
                   R"({"verdict":"malicious","name":"Worm.X","result":{},"found_at":"","source":"realtime"})")
            << "Dangerous: Worm.X"
            << " by real-time protection";
        // An explanation object without a sentence counts as none, and a missing found_at acts
        // like an unreadable one.
        QTest::newRow("no name")
            << QByteArray(R"({"verdict":"suspicious","result":{"explanation":{}},"source":"custom"})")
            << "Suspicious: unknown threat"
            << " by a custom scan";
        // A name that is a number is treated like a missing name, so 7 does not appear in the
        // sentence.
        QTest::newRow("name not text")
            << QByteArray(R"({"verdict":"malicious","name":7,"result":{},"source":"usb"})")
            << "Dangerous: unknown threat"
            << " by a usb scan";
    }
    void threatLines() {
        QFETCH(QByteArray, threat);
        QFETCH(QString, sentence);
        QFETCH(QString, found);
        const QJsonObject t = QJsonDocument::fromJson(threat).object();
        QCOMPARE(ThreatTexts::sentence(t), sentence);
        QCOMPARE(ThreatTexts::found(t), found);
    }

    void checkAgainMessages_data() {
        QTest::addColumn<qint64>("resolved");
        QTest::addColumn<qint64>("still");
        QTest::addColumn<QString>("message");
        // Qt Test checks a value's type against its column, so the zeros are written as qint64.
        // With both counts at zero the plural sentence is used.
        QTest::newRow("nothing said") << qint64(0) << qint64(0) << "Checked again: all 0 are still threats.";
        QTest::newRow("one still") << qint64(0) << qint64(1) << "Checked again: it is still a threat.";
        QTest::newRow("three still") << qint64(0) << qint64(3) << "Checked again: all 3 are still threats.";
        // The first sentence carries the space that parts it from a second one, and keeps it when
        // nothing follows.
        QTest::newRow("two gone") << qint64(2) << qint64(0) << "2 no longer are threats. ";
        // Each half picks its own wording from its own count: 1 gives "no longer is a threat", 2
        // gives "still need".
        QTest::newRow("one gone, two left")
            << qint64(1) << qint64(2) << "1 no longer is a threat. 2 still need your decision.";
    }
    void checkAgainMessages() {
        QFETCH(qint64, resolved);
        QFETCH(qint64, still);
        QFETCH(QString, message);
        QCOMPARE(ThreatTexts::checkAgainMessage(resolved, still), message);
    }

    void decisionToasts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("fix one") << "quarantine" << 1
                                 << "1 threat is locked away in Quarantine. You can restore from there.";
        QTest::newRow("fix two") << "quarantine" << 2
                                 << "2 threats are locked away in Quarantine. You can restore from there.";
        QTest::newRow("delete") << "delete" << 3 << "3 deleted.";
        // For "allow" the count picks between "it" and "them" and is not shown as a number.
        QTest::newRow("trust one") << "allow" << 1 << "Talvix won't warn about it again.";
        QTest::newRow("trust two") << "allow" << 2 << "Talvix won't warn about them again.";
        QTest::newRow("ignore") << "ignore" << 4 << "4 ignored for now.";
    }
    void decisionToasts() {
        QFETCH(QString, action);
        QFETCH(int, count);
        QFETCH(QString, message);
        QCOMPARE(ThreatTexts::decisionMessage(action, count), message);
        // Of the actions listed, quarantine alone has a title. The others must give no value at
        // all, which differs from an empty string.
        QCOMPARE(ThreatTexts::decisionTitle(action),
                 action == "quarantine" ? std::optional<QString>("Fixed") : std::nullopt);
    }

    void quarantineCounts_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // Zero takes the plural, so the singular depends on the count being exactly 1.
        QTest::newRow("none") << qint64(0) << "0 items";
        QTest::newRow("one") << qint64(1) << "1 item";
        QTest::newRow("two") << qint64(2) << "2 items";
    }
    void quarantineCounts() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(ThreatTexts::itemCount(count), text);
    }

    void trustedRows_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        // Without a path the hash stands in for the name, cut from 20 characters to its first 12
        // and an ellipsis. The unreadable time leaves "trusted " with its trailing space.
        QTest::newRow("no paths") << QByteArray(R"({"sha256":"0123456789abcdef0123","added_at":"bad"})")
                                  << "0123456789ab…"
                                  << "trusted ";
        // The raw string passes both backslashes to the JSON parser, which makes one of them, so
        // the path equals the ordinary literal expected below.
        QTest::newRow("one path") << QByteArray(
                                         R"({"sha256":"ab","paths":["C:\\a\\x.exe"],"added_at":"bad"})")
                                  << "x.exe"
                                  << "C:\\a\\x.exe · trusted ";
        // The first path supplies the name and the line; the rest are counted, here 3 - 1 = 2 more
        // copies.
        QTest::newRow("three paths") << QByteArray(
                                            R"({"sha256":"ab","paths":["/a/x.exe","/b/x.exe","/c/x.exe"]})")
                                     << "x.exe"
                                     << "/a/x.exe · +2 more copies · trusted ";
    }
    void trustedRows() {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QString, line);
        const QJsonObject f = QJsonDocument::fromJson(file).object();
        QCOMPARE(SectionTexts::trustedName(f), name);
        QCOMPARE(SectionTexts::trustedLine(f), line);
    }

    void blockedAndHistoryLabels() {
        // An entry is a kind and its JSON data. For "credential" the inner kind picks the wording:
        // "staged" has a fixed title and its path as the tip.
        QCOMPARE(SectionTexts::blockedTitle(
                     {"credential", threatTextsJson(R"({"kind":"staged","path":"C:\\t.db"})")}),
                 QString("Copy of saved passwords deleted"));
        QCOMPARE(SectionTexts::blockedTip(
                     {"credential", threatTextsJson(R"({"kind":"staged","path":"C:\\t.db"})")}),
                 QString("C:\\t.db"));
        // "read" builds its title from the process and the product.
        QCOMPARE(
            SectionTexts::blockedTitle(
                {"credential", threatTextsJson(R"({"kind":"read","process":"x.exe","product":"Chrome"})")}),
            QString("x.exe tried to read Chrome passwords"));
        // A read entry without a path has an empty tip.
        QCOMPARE(SectionTexts::blockedTip({"credential", threatTextsJson(R"({"kind":"read"})")}), QString());
        // For "attack" the tip joins process and reason with a colon; the title field stays out of
        // it.
        QCOMPARE(SectionTexts::blockedTip(
                     {"attack", threatTextsJson(R"({"title":"T","process":"w.exe","why":"a script"})")}),
                 QString("w.exe: a script"));
        QCOMPARE(SectionTexts::actionLabel("paused"), QString("Waiting for you"));
        QCOMPARE(SectionTexts::actionLabel("quarantined"), QString("Reported"));
        QCOMPARE(SectionTexts::historyLabel("resolved"), QString("No longer a threat"));
        QCOMPARE(SectionTexts::historyLabel("gone"), QString("File no longer there"));
        QCOMPARE(SectionTexts::historyIcon("gone"), QString("do_not_disturb_on"));
        // The flag adds the word "old", and the count chooses between "entry" and "entries".
        QCOMPARE(SectionTexts::clearedMessage(1, false), QString("Cleared 1 entry."));
        QCOMPARE(SectionTexts::clearedMessage(12, true), QString("Cleared 12 old entries."));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included below it.
TALVIX_TEST_MAIN(ThreatTextsTest)
#include "threat_texts_test.moc"
