// What the junk cleaner's ticks mean: the three-state check of a category, the bytes chosen, the
// clean request they become and the list right after a clean.

#include "core/engine/engine_exception.h"
#include "features/cleanup/junk_answers.h"
#include "features/cleanup/junk_selection.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <functional>
#include <limits>

using namespace talvix;
using namespace talvix::cleanup;

namespace {

// The id doubles as the name, so a row reads by its ids alone. An empty blockedBy, the default,
// makes a free part; a program's name makes it one in use, which the selection must not tick.
JunkPart part(const QString& id, qint64 bytes, const QString& blockedBy = {}) {
    JunkPart p;
    p.id = id;
    p.name = id;
    p.bytes = bytes;
    p.blockedBy = blockedBy;
    return p;
}

// The category's size is the sum of its listed parts plus unlisted, the bytes of the moreParts
// parts that are only counted. For "dev" below that is 100 + 50 + 25 + 40 = 215, with moreParts at
// 3.
JunkCategory withParts(const QString& key, QList<JunkPart> parts, qint64 moreParts = 0, qint64 unlisted = 0) {
    JunkCategory c;
    c.key = key;
    c.name = key;
    c.parts = std::move(parts);
    c.moreParts = moreParts;
    // Plain signed addition, which must not overflow. Parts whose sum passes qint64 are therefore
    // appended after this helper has returned.
    for (const JunkPart& p : c.parts)
        c.bytes += p.bytes;
    c.bytes += unlisted;
    return c;
}

// A category without listed parts can only be ticked as a whole, so the request names it by key
// and never by part ids.
JunkCategory whole(const QString& key, qint64 bytes, bool defaultOn = true) {
    JunkCategory c;
    c.key = key;
    c.name = key;
    c.bytes = bytes;
    c.defaultOn = defaultOn;
    return c;
}

using Steps = std::function<void(JunkSelection&, const QList<JunkCategory>&)>;

// QJsonObject keeps its keys sorted, so "keys" comes before "parts" whatever the order of
// insertion, and the bodies can be compared byte for byte. Arrays keep their order, so the order
// of keys and ids is checked too.
QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// Lets a QTest column carry a std::function through QVariant. The macro has to stand at global
// scope, outside the unnamed namespace, and before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(Steps)

class JunkSelectionTest : public QObject {
    Q_OBJECT

private slots:
    // After a scan's preselection and the steps, the first category's check and bytes, and the
    // clean body of the whole list.
    void categories_data() {
        QTest::addColumn<QList<JunkCategory>>("list");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QByteArray>("body");

        const Steps none = [](JunkSelection&, const QList<JunkCategory>&) {};
        const QList<JunkCategory> oneBlocked{withParts("browser", {part("a", 10), part("b", 5, "Chrome")})};
        // The part in use does not hold the check back: with "a" ticked, nothing more can be
        // ticked, so the state is Checked and not partial. The body still lists the ids, because
        // the key alone would stand for "b" as well.
        QTest::newRow("one free, one in use: ticked by its free part")
            << oneBlocked << none << int(Qt::Checked) << qint64(10)
            << QByteArray(R"({"keys":["browser"],"parts":{"browser":["a"]}})");
        // The toggle finds no free part to tick, so the category stays out of the keys and no
        // empty entry for it appears under "parts".
        QTest::newRow("all in use: never ticked")
            << QList<JunkCategory>{withParts("shaders", {part("s", 7, "Steam"), part("e", 3, "Epic")})}
            << Steps([](JunkSelection& s, const QList<JunkCategory>& l) { s.toggleCategory(l[0]); })
            << int(Qt::Unchecked) << qint64(0) << QByteArray(R"({"keys":[]})");

        const QList<JunkCategory> more{
            withParts("dev", {part("x", 100), part("y", 50), part("z", 25)}, 3, 40)};
        // With every listed part ticked and none in use, the category counts as whole: 175 listed
        // bytes plus the 40 unlisted ones give 215.
        QTest::newRow("more parts, fully ticked: the whole size, keys only")
            << more << none << int(Qt::Checked) << qint64(215) << QByteArray(R"({"keys":["dev"]})");
        // Unticking "y" takes off more than its own 50 bytes. The request can name listed ids
        // only, so the 40 unlisted bytes go too: 215 - 50 - 40 = 125, which is "x" and "z".
        QTest::newRow("more parts, one unticked: listed ones only")
            << more << Steps([](JunkSelection& s, const QList<JunkCategory>& l) { s.togglePart(l[0], "y"); })
            << int(Qt::PartiallyChecked) << qint64(125)
            << QByteArray(R"({"keys":["dev"],"parts":{"dev":["x","z"]}})");
        QTest::newRow("default off stays unticked")
            << QList<JunkCategory>{whole("installers", 900, false), whole("temp", 300)} << none
            << int(Qt::Unchecked) << qint64(0) << QByteArray(R"({"keys":["temp"]})");
        // The preselection has ticked all three parts, so selectNone has to come first. Ticking
        // "p3" and then "p1" gives 3 + 1 = 4 bytes, and the ids are sent in that order, not in the
        // order of the list.
        QTest::newRow("mixed ids in tick order")
            << QList<JunkCategory>{withParts("apps", {part("p1", 1), part("p2", 2), part("p3", 3)})}
            << Steps([](JunkSelection& s, const QList<JunkCategory>& l) {
                   s.selectNone(l[0]);
                   s.togglePart(l[0], "p3");
                   s.togglePart(l[0], "p1");
               })
            << int(Qt::PartiallyChecked) << qint64(4)
            << QByteArray(R"({"keys":["apps"],"parts":{"apps":["p3","p1"]}})");
        // The category holds 10 + 20 + 5 + 90 = 125 bytes, but the part in use forces a request by
        // ids, which cannot reach the 120 unlisted parts. The state is Checked all the same, with
        // 10 + 20 = 30 bytes chosen.
        QTest::newRow("fully ticked with a part in use: its ids, not its unlisted parts")
            << QList<JunkCategory>{withParts("browser",
                                             {part("a", 10), part("b", 20), part("c", 5, "Chrome")}, 120, 90)}
            << none << int(Qt::Checked) << qint64(30)
            << QByteArray(R"({"keys":["browser"],"parts":{"browser":["a","b"]}})");
        // The 500 bytes are those of the first category only. "temp" lists parts, yet goes by its
        // key alone, since all of them are ticked and none is in use.
        QTest::newRow("all whole: keys only, in list order")
            << QList<JunkCategory>{whole("recycle", 500), withParts("temp", {part("t1", 40), part("t2", 30)})}
            << none << int(Qt::Checked) << qint64(500) << QByteArray(R"({"keys":["recycle","temp"]})");
        // Preselection ticks "p1" and "p2", the first step unticks "p1", and the toggle then fills
        // the partial category up instead of emptying it: 1 + 2 = 3 bytes, with "p3" left out as
        // in use.
        QTest::newRow("check of a mixed category ticks every free part")
            << QList<JunkCategory>{withParts("apps", {part("p1", 1), part("p2", 2), part("p3", 3, "Zoom")})}
            << Steps([](JunkSelection& s, const QList<JunkCategory>& l) {
                   s.togglePart(l[0], "p1");
                   s.toggleCategory(l[0]);
               })
            << int(Qt::Checked) << qint64(3)
            << QByteArray(R"({"keys":["apps"],"parts":{"apps":["p1","p2"]}})");
        QTest::newRow("check of a ticked category: none")
            << QList<JunkCategory>{withParts("apps", {part("p1", 1), part("p2", 2)})}
            << Steps([](JunkSelection& s, const QList<JunkCategory>& l) { s.toggleCategory(l[0]); })
            << int(Qt::Unchecked) << qint64(0) << QByteArray(R"({"keys":[]})");
        // The engine's sizes are not bounded: two of them may pass what a number holds.
        JunkCategory huge = withParts("dev", {part("x", 6'417'285'003'149'677'770)});
        // Appended here because the loop in withParts would overflow on both sizes. The category's
        // own total is then set by hand to the largest value.
        huge.parts.append(part("y", 6'417'285'000'000'000'000));
        huge.bytes = std::numeric_limits<qint64>::max();
        QTest::newRow("sizes past the largest number: the largest total, not a negative one")
            << QList<JunkCategory>{huge} << none << int(Qt::Checked) << std::numeric_limits<qint64>::max()
            << QByteArray(R"({"keys":["dev"]})");
    }
    void categories() {
        QFETCH(QList<JunkCategory>, list);
        QFETCH(Steps, steps);
        QFETCH(int, state);
        QFETCH(qint64, selected);
        QFETCH(QByteArray, body);
        JunkSelection s;
        // With true, the categories that are on by default start ticked, except for parts in use;
        // with false, nothing is ticked. The steps of a row build on this state.
        s.reset(list, true);
        steps(s, list);
        QCOMPARE(int(s.state(list[0])), state);
        QCOMPARE(s.selectedOf(list[0]), selected);
        const CleanRequest request = s.cleanRequest(list);
        QJsonObject sent{{"keys", QJsonArray::fromStringList(request.keys)}};
        // An empty map is left out, so that a request of whole categories compares equal to a body
        // without "parts".
        if (!request.parts.isEmpty())
            sent.insert("parts", request.parts);
        QCOMPARE(compact(sent), body);
    }

    void selectAllSkipsPartsInUse() {
        const QList<JunkCategory> list{withParts("browser", {part("a", 10), part("b", 5, "Chrome")})};
        JunkSelection s;
        s.reset(list, false);
        QCOMPARE(s.state(list[0]), Qt::Unchecked);
        s.selectAll(list[0]);
        QCOMPARE(s.picked("browser").inOrder(), QStringList({"a"}));
        QCOMPARE(s.state(list[0]), Qt::Checked);
        s.selectNone(list[0]);
        QVERIFY(s.picked("browser").isEmpty());
    }

    void afterCleanKeepsWhatWasNotTicked() {
        QList<JunkCategory> list{withParts("apps", {part("p1", 10), part("p2", 20), part("p3", 30)}, 4, 100),
                                 whole("recycle", 500), whole("temp", 70, false)};
        JunkSelection s;
        s.reset(list, true);
        // Leaves "p1" and "p3" ticked, so "apps" is cleaned by ids while "recycle" goes whole.
        // "temp" is off by default and is not in the request.
        s.togglePart(list[0], "p2");
        const CleanRequest request = s.cleanRequest(list);
        QCOMPARE(request.keys, QStringList({"apps", "recycle"}));
        const QList<JunkCategory> left = s.afterClean(list, request);
        QCOMPARE(left.size(), 2);
        QCOMPARE(left[0].key, QString("apps"));
        QCOMPARE(left[0].parts.size(), 1);
        QCOMPARE(left[0].parts[0].id, QString("p2"));
        // What remains is counted from the listed parts that were not ticked: 20 bytes for "p2".
        // The 100 unlisted bytes and the count of 4 are not carried over from the old 160-byte
        // entry.
        QCOMPARE(left[0].bytes, qint64(20));
        QCOMPARE(left[0].moreParts, qint64(0));
        // "recycle" was cleaned whole and has left the list, so "temp" moves up to second place.
        QCOMPARE(left[1].key, QString("temp"));
        // Nothing of the chosen categories stays ticked.
        QCOMPARE(s.state(left[0]), Qt::Unchecked);
        QVERIFY(!s.categoryPicked("recycle"));

        // What stays of huge parts adds up to the largest number, not a negative one.
        JunkCategory huge = withParts("dev", {part("x", 6'417'285'003'134'997'706), part("gone", 1)});
        // The category's total is not raised for "y", so it stays below the limit. The expected
        // largest number can thus only come from adding up the two parts that remain.
        huge.parts.append(part("y", 6'417'285'000'000'000'000));
        QCOMPARE(without(huge, {"gone"}).bytes, std::numeric_limits<qint64>::max());
    }

    // The answers as the engine sends them, read at the edge.
    void answers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("full") << QByteArray(R"([{"key":"browser","name":"Browser cache","description":"d",
            "bytes":300,"mode":"deep","default_on":false,"to_bin":true,"more_parts":2,
            "parts":[{"id":"a:b c","section":"Chrome","name":"n","path":"p","bytes":100,"blocked_by":"Chrome",
            "note":"x"}]}])") << false;
        // 12.0 is a whole number in spite of its decimal point and is accepted, whereas the 1.5
        // further down is refused.
        QTest::newRow("minimal") << QByteArray(R"([{"key":"recycle","name":"Recycle Bin","bytes":12.0}])")
                                 << false;
        QTest::newRow("no key") << QByteArray(R"([{"name":"Recycle Bin","bytes":1}])") << true;
        QTest::newRow("bytes with a fraction")
            << QByteArray(R"([{"key":"k","name":"n","bytes":1.5}])") << true;
        QTest::newRow("parts not objects")
            << QByteArray(R"([{"key":"k","name":"n","bytes":1,"parts":[1]}])") << true;
        // Parts are ticked and cleaned by their id, so one that has none fails the whole answer.
        QTest::newRow("part without id")
            << QByteArray(R"([{"key":"k","name":"n","bytes":1,"parts":[{"name":"a",
            "bytes":1}]}])")
            << true;
        QTest::newRow("not an object") << QByteArray(R"(["temp"])") << true;
    }
    void answers() {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        // Malformed JSON would turn into an empty array here without an error, so the text of a
        // new row must parse, even where the row is meant to fail.
        const QJsonArray answer = QJsonDocument::fromJson(json).array();
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(ModelError, junkCategoriesFrom(answer));
            return;
        }
        const QList<JunkCategory> list = junkCategoriesFrom(answer);
        QCOMPARE(list.size(), 1);
        const JunkCategory& c = list[0];
        if (c.key == "browser") {
            QVERIFY(c.deep && !c.defaultOn && c.toBin);
            QCOMPARE(c.moreParts, qint64(2));
            QCOMPARE(c.parts.size(), 1);
            QCOMPARE(c.parts[0].id, QString("a:b c"));
            QVERIFY(c.parts[0].inUse());
        } else {
            // The defaults for fields the answer leaves out: not deep, on by default, not sent to
            // the bin, no parts.
            QVERIFY(!c.deep && c.defaultOn && !c.toBin && !c.listsParts());
            QCOMPARE(c.bytes, qint64(12));
        }
    }

    void cleanAndProgressAnswers() {
        const CleanOutcome bare = cleanOutcomeFrom(QJsonObject{});
        // A missing freed_bytes stays unset, which keeps "not told" apart from a freed size of 0,
        // while a missing skipped count simply reads as 0.
        QVERIFY(!bare.freedBytes);
        QCOMPARE(bare.skipped, qint64(0));
        const CleanOutcome full = cleanOutcomeFrom(
            QJsonDocument::fromJson(R"({"freed_bytes":2048,"skipped":3,"blocked_by":["Steam","Zoom"]})")
                .object());
        QCOMPARE(*full.freedBytes, qint64(2048));
        QCOMPARE(full.blockedBy, QStringList({"Steam", "Zoom"}));
        // A missing blocked_by is accepted, but a bare string in place of a list is an error.
        QVERIFY_THROWS_EXCEPTION(ModelError, cleanOutcomeFrom(QJsonObject{{"blocked_by", "Steam"}}));

        const JunkProgress p = junkProgressFrom(
            QJsonDocument::fromJson(
                R"({"scanning":true,"steps":7.0,"step":2.6,"category":"Browser cache","key":"browser","found":1e3})")
                .object());
        QVERIFY(p.scanning);
        QCOMPARE(p.steps, 7);
        // Progress is read more loosely than sizes: the fraction of 2.6 is cut off, neither
        // rounded up to 3 nor refused.
        QCOMPARE(p.step, 2);
        QCOMPARE(p.found, qint64(1000));
        QVERIFY(!junkProgressFrom(QJsonObject{}).scanning);
    }
};

// The .moc include that follows is needed because the class with Q_OBJECT is defined in a .cpp;
// without it the class does not link.
TALVIX_TEST_MAIN(JunkSelectionTest)
#include "junk_selection_test.moc"
