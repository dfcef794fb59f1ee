// The junk cleaner's words and small sums: summary entries and weights, the palette, the status
// line and its dot, the clean sentence and steps, the progress ring and the step bar's gaps.

#include "core/format/format.h"
#include "features/cleanup/junk_selection.h"
#include "features/cleanup/junk_texts.h"
#include "kit/app_theme.h"
#include "kit/icons.h"
#include "support/test_main.h"

#include <QFontMetrics>
#include <QJsonDocument>
#include <QTest>

using namespace talvix;
using namespace talvix::cleanup;

namespace {

// Keys and names count from 1 in list order, so after sorting or folding a test can still tell
// which entry came from where, even among equal sizes. No parts are listed.
QList<JunkCategory> sized(const QList<qint64>& bytes) {
    QList<JunkCategory> list;
    int n = 0;
    for (qint64 b : bytes) {
        JunkCategory c;
        c.key = QStringLiteral("k%1").arg(++n);
        c.name = QStringLiteral("Category %1").arg(n);
        c.bytes = b;
        list.append(c);
    }
    return list;
}

} // namespace

// Expected sizes are built with formatBytes, so these rows fix the words around a size and not how
// the size itself is written.
class JunkTextsTest : public QObject {
    Q_OBJECT

private slots:
    void summaryEntries_data() {
        QTest::addColumn<QList<qint64>>("bytes");
        QTest::addColumn<int>("entries");
        QTest::addColumn<qint64>("rest");
        QTest::newRow("six") << QList<qint64>{60, 50, 40, 30, 20, 10} << 6 << qint64(0);
        // Six categories keep an entry of their own and the rest is folded into one more. A
        // seventh alone is folded as well, and nine give 6 + 1 entries with 5 + 4 + 3 = 12 bytes
        // in the last.
        QTest::newRow("seven") << QList<qint64>{60, 50, 40, 30, 20, 10, 5} << 7 << qint64(5);
        QTest::newRow("nine") << QList<qint64>{60, 50, 40, 30, 20, 10, 5, 4, 3} << 7 << qint64(12);
    }
    void summaryEntries() {
        QFETCH(QList<qint64>, bytes);
        QFETCH(int, entries);
        QFETCH(qint64, rest);
        const QList<SummaryEntry> list = cleanup::summaryEntries(sized(bytes));
        QCOMPARE(list.size(), entries);
        // The first six entries keep their key and take the palette colour of their position. The
        // bound of 6 leaves out the folded entry, whose key is empty and must not be dereferenced.
        for (int i = 0; i < std::min(6, entries); ++i) {
            QCOMPARE(list[i].palette, i);
            QCOMPARE(*list[i].key, QStringLiteral("k%1").arg(i + 1));
        }
        if (rest > 0) {
            QCOMPARE(list.last().name, QString("Everything else"));
            QCOMPARE(list.last().bytes, rest);
            QCOMPARE(list.last().palette, 6);
            // The folded entry stands for several categories, so it has no key that could lead
            // back to one of them.
            QVERIFY(!list.last().key);
        }
    }

    void weightsKeepTinySlivers() {
        const qint64 gb = 1000LL * 1000 * 1000;
        // The weights are shares of 1000. 1 MB of 9.001 GB is about 0.11 and would round to 0, so
        // it is raised to 1 to stay visible. The large share, 999.89, rounds to 1000, so the
        // weights need not add up to 1000 exactly.
        QCOMPARE(splitWeights(cleanup::summaryEntries(sized({9 * gb, 1000 * 1000}))), QList<int>({1000, 1}));
        QCOMPARE(splitWeights(cleanup::summaryEntries(sized({1, 1}))), QList<int>({500, 500}));
        // No entries means no total to divide by; the result is an empty list.
        QVERIFY(splitWeights({}).isEmpty());
    }

    void paletteByPosition() {
        const ShieldColors c = AppTheme::dark().colors;
        const QList<QColor> palette = junkPalette(c);
        // Six colours for the positions and a seventh for whatever comes after them, the same
        // index 6 that the folded summary entry carries.
        QCOMPARE(palette.size(), 7);
        QCOMPARE(palette[0], c.brand);
        QCOMPARE(palette[1], c.accent);
        QCOMPARE(palette[2], QColor("#8B5CF6"));
        QCOMPARE(palette[3], c.warning);
        QCOMPARE(palette[4], c.safe);
        QCOMPARE(palette[5], QColor("#EC4899"));
        // Compared with a tolerance, since QColor stores alpha in integer steps and the product
        // does not come back exactly.
        QVERIFY(qAbs(palette[6].alphaF() - c.muted.alphaF() * 0.55) < 0.01);
        QCOMPARE(paletteIndex(0), 0);
        QCOMPARE(paletteIndex(5), 5);
        QCOMPARE(paletteIndex(6), 6);
        QCOMPARE(paletteIndex(20), 6);
        // A negative position falls back to the last colour too, so the index is within the
        // palette for the values tried here.
        QCOMPARE(paletteIndex(-1), 6);
    }

    void status_data() {
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<qint64>("found");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        const qint64 gib = 1073741824;
        QTest::newRow("not scanned") << false << false << false << false << qint64(0) << "Not scanned yet"
                                     << false;
        QTest::newRow("first quick") << false << true << false << false << qint64(0)
                                     << "Measuring how much junk there is…" << false;
        QTest::newRow("first deep") << false << true << false << true << qint64(0)
                                    << "Doing a deep scan of your PC…" << false;
        // The warning starts above 1 GiB, not at it: 1073741824 bytes stay calm and the next row,
        // one byte larger, warns.
        QTest::newRow("exactly 1 GiB")
            << true << false << false << false << gib
            << formatBytes(1024) + " selected of " + formatBytes(gib) + " found" << false;
        QTest::newRow("one byte more")
            << true << false << false << false << gib + 1
            << formatBytes(1024) + " selected of " + formatBytes(gib + 1) + " found" << true;
        // With nothing found the sentence changes altogether, and the 1024 selected bytes that
        // each row passes in are not mentioned.
        QTest::newRow("nothing") << true << false << false << false << qint64(0) << "No junk found" << false;
        // While the list is being updated, the freed size takes the place of the selected and
        // found sizes, although 5000 bytes are known.
        QTest::newRow("refreshing") << true << false << true << false << qint64(5000)
                                    << "Freed " + formatBytes(2048) + " · updating the list…" << false;
    }
    void status() {
        QFETCH(bool, hasResult);
        QFETCH(bool, scanning);
        QFETCH(bool, refreshing);
        QFETCH(bool, deep);
        QFETCH(qint64, found);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        // Filled by position: four flags, then the found, selected and freed bytes. Neighbours
        // share a type, so a swapped pair would still compile and only the texts would show it.
        const JunkStatus s = junkStatus({hasResult, scanning, refreshing, deep, found, 1024, 2048});
        QCOMPARE(s.text, text);
        QCOMPARE(s.warning, warning);
        // The dot is muted as long as there is no result, a running first scan included.
        QCOMPARE(s.muted, !hasResult);
    }

    void cleanSentence_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("toBin");
        QTest::addColumn<QString>("sentence");
        // 3145728 bytes are 3 × 1024 × 1024.
        const QString freed = "Freed " + formatBytes(3145728) + ".";
        QTest::newRow("freed only") << QByteArray(R"({"freed_bytes":3145728})") << false << freed;
        QTest::newRow("to the bin")
            << QByteArray(R"({"freed_bytes":3145728})") << true
            << freed + " Installers went to the Recycle Bin, so you can still get them back.";
        QTest::newRow("skipped 0, empty names")
            << QByteArray(R"({"freed_bytes":3145728,"skipped":0,"blocked_by":[]})") << false << freed;
        // The sentences have a fixed order: freed size, files left alone, then the programs to
        // quit, joined by commas in the order of the answer.
        QTest::newRow("skipped 3, named")
            << QByteArray(R"({"freed_bytes":3145728,"skipped":3,"blocked_by":["Steam","Discord"]})") << false
            << freed + " 3 files were in use and were left alone. Left for when you quit Steam, Discord.";
        // The unset size is worded as formatBytes(0) here, so the sentence keeps its beginning
        // even when the answer does not tell how much was freed.
        QTest::newRow("no freed_bytes")
            << QByteArray(R"({"skipped":1})") << false
            << "Freed " + formatBytes(0) + ". 1 files were in use and were left alone.";
    }
    void cleanSentence() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, toBin);
        QFETCH(QString, sentence);
        // The answer goes through the same reader as a real one, so the row covers the reading of
        // its fields along with the wording.
        QCOMPARE(cleanSummary(cleanOutcomeFrom(QJsonDocument::fromJson(answer).object()), toBin), sentence);
    }

    void fiveStepsForSeven() {
        const QList<RocketStep> steps = cleanSteps(sized({7, 6, 5, 4, 3, 2, 1}));
        // The steps stop at five, so categories 6 and 7 are cleaned without a step of their own.
        QCOMPARE(steps.size(), 5);
        QCOMPARE(steps[0].running, QString("Clearing category 1…"));
        // The name keeps its capital at the start of a sentence; in the running text above it is
        // lowered, as it stands in the middle.
        QCOMPARE(steps[0].done, QString("Category 1 cleared"));
        QCOMPARE(steps[4].done, QString("Category 5 cleared"));
    }

    void ring_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("pill");
        QTest::newRow("getting ready") << 0 << 0 << "0%"
                                       << "Getting ready";
        // The ring stands at the middle of the current step: (1 - 0.5) / 4 = 12.5%, shown as 13%.
        // In the same way 10 of 10 gives 9.5 / 10 = 95%, so the last step does not look finished
        // while it runs.
        QTest::newRow("1 of 4") << 4 << 1 << "13%"
                                << "Step 1 of 4";
        QTest::newRow("10 of 10") << 10 << 10 << "95%"
                                  << "Step 10 of 10";
        // 8.5 / 4 would be more than 200%, so the ring is held at 100%, while the pill repeats the
        // two numbers as they came.
        QTest::newRow("above steps") << 4 << 9 << "100%"
                                     << "Step 9 of 4";
    }
    void ring() {
        QFETCH(int, steps);
        QFETCH(int, step);
        QFETCH(QString, percent);
        QFETCH(QString, pill);
        QCOMPARE(ringPercent(ringTarget(steps, step)), percent);
        QCOMPARE(progressPill(steps, step), pill);
        // Zero steps means the plan is not known yet, so the category's name is not used even
        // though one is given.
        QCOMPARE(progressHeadline(steps, "Browser cache"),
                 steps == 0 ? QString("Finding what to look at") : QString("Checking Browser cache"));
    }

    void middleAndGaps() {
        const QString p72 = QString(72, 'a');
        QCOMPARE(middlePath(p72), p72);
        // 35 + 2 + 36 = 73 characters, one over the limit. The two x in the middle give way to a
        // single ellipsis, which makes 35 + 1 + 36 = 72, and both ends of the path stay whole.
        const QString p73 = QString(35, 'b') + QString(2, 'x') + QString(36, 'e');
        const QString cut = middlePath(p73);
        QCOMPARE(cut.size(), 72);
        QCOMPARE(cut, QString(35, 'b') + QChar(0x2026) + QString(36, 'e'));
        QCOMPARE(stepGap(24), 4);
        // Up to 24 steps the gap is 4; from 25 on it is halved.
        QCOMPARE(stepGap(25), 2);
    }

    void categoryTexts() {
        JunkCategory c = sized({0})[0];
        JunkPart free;
        free.id = "a";
        free.bytes = 10;
        JunkPart steam = free;
        steam.id = "b";
        steam.blockedBy = "Steam";
        JunkPart zoom = free;
        zoom.id = "c";
        zoom.blockedBy = "Zoom";
        // Steam blocks two parts but is named once in the note, in the order in which the programs
        // first appear.
        c.parts = {steam, zoom, steam};
        c.bytes = 30;
        JunkSelection none;
        const CategoryNote blocked = categoryNote(c, none);
        QCOMPARE(int(blocked.kind), int(CategoryNote::Kind::blocked));
        QCOMPARE(blocked.text, formatBytes(30) + " · quit Steam, Zoom to clean");
        c.parts = {free, steam};
        // The parts have just been replaced, so the selection is reset for the new list before "a"
        // is ticked.
        none.reset({c}, false);
        none.togglePart(c, "a");
        // One free, ticked part is enough for the plain size note, although Steam still holds the
        // other part.
        QCOMPARE(int(categoryNote(c, none).kind), int(CategoryNote::Kind::size));
        c.moreParts = 120;
        // The condition in this text matches the selection: unlisted parts have no id to send, so
        // they are cleaned only when the category goes by its key.
        QCOMPARE(partsFootnote(c),
                 QString("…and 120 smaller ones, cleaned with the rest when all are ticked."));
        QCOMPARE(partInUseLine(steam), QString("Quit Steam to clean this"));
        QCOMPARE(partInUseTip(steam), QString("In use by Steam"));
    }

    void headingsOnlyForSeveralSections() {
        JunkPart a;
        a.section = "Chrome";
        JunkPart b = a;
        b.section = "Edge";
        // With a single section a heading would tell nothing, so each part gets an empty one.
        QCOMPARE(sectionHeadings({a, a}), QList<std::optional<QString>>({std::nullopt, std::nullopt}));
        // A heading marks a change of section and not its first appearance, so "CHROME" comes
        // again after "EDGE". Parts of one section must therefore stand together to share a
        // heading.
        QCOMPARE(sectionHeadings({a, a, b, a}),
                 QList<std::optional<QString>>(
                     {QString("CHROME"), std::nullopt, QString("EDGE"), QString("CHROME")}));
    }

    void largestFirstWithoutEmpty() {
        // Sizes of 0 and below are dropped. The two categories of 5 bytes keep their list order,
        // k1 before k4, so the sort must be stable or the rows could trade places.
        const QList<JunkCategory> shown = shownCategories(sized({5, 0, 9, 5, -1}));
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].key, QString("k3"));
        QCOMPARE(shown[1].key, QString("k1"));
        QCOMPARE(shown[2].key, QString("k4"));
    }

    void everyCategoryHasItsIcon() {
        const QStringList keys{"temp",
                               "browser",
                               "crash",
                               "windows_temp",
                               "shaders",
                               "app_caches",
                               "recycle",
                               "update_cache",
                               "ide_caches",
                               "dev_caches",
                               "windows_system",
                               "android_emulators",
                               "docker",
                               "jenkins",
                               "conda",
                               "iphone_backups",
                               "android_avds",
                               "sdk_versions",
                               "language_versions",
                               "ai_models",
                               "installers",
                               "delivery_opt",
                               "thumbnails",
                               "error_reports",
                               "opera_cache",
                               "partial_downloads",
                               "something_new"};
        const QFontMetrics metrics(iconFont(20));
        for (const QString& key : keys) {
            const QString icon = iconFor(key);
            const std::optional<char16_t> glyph = iconCodePoint(icon);
            // QVERIFY2 returns from the test when it fails, so the glyph is dereferenced below
            // only when the icon's name has a code point.
            QVERIFY2(glyph, qPrintable(key + " → " + icon));
            // A known code point is not enough: the loaded font must also contain its glyph, or
            // the icon would not be drawn.
            QVERIFY2(metrics.inFontUcs4(*glyph), qPrintable(key + " → " + icon + " not in the font"));
        }
        // A key without an icon of its own gets the general one, so a category the app does not
        // know yet still shows an icon.
        QCOMPARE(iconFor("something_new"), QString("description"));
    }
};

TALVIX_TEST_MAIN(JunkTextsTest)
#include "junk_texts_test.moc"
