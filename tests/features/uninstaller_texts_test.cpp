// The uninstaller's words and list order: the status line, the detail line, the order under
// every sort key, the search, "Show all N" and how the engine's lists are read.

#include "core/engine/engine_exception.h"
#include "core/format/format.h"
#include "features/cleanup/program_answers.h"
#include "features/cleanup/uninstaller_texts.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <limits>

using namespace talvix::cleanup;

// Checks the uninstaller's text and ordering functions as pure calls, with no window and no
// engine. Program values come from programsFrom, fed small JSON answers, so the reading rules run
// beneath the wording, sorting and search checks as well. Most slots take rows from a matching
// _data slot, and shownPrograms returns indexes that names() turns back into program names for
// comparison. The last slots cover answers that are malformed, where some readers skip bad entries
// and others throw.
Q_DECLARE_METATYPE(QList<talvix::cleanup::Program>)

namespace {

// Goes through programsFrom instead of filling a Program by hand, so the rank comes from the same
// JSON fields the reader looks at. The name doubles as the id. Passing {} for installed gives an
// empty optional, the same as leaving it out.
Program make(const QString& name, const QString& publisher = {}, qint64 bytes = 0,
             const std::optional<QString>& installed = std::nullopt, int rank = 0) {
    // JSON numbers are doubles, so a byte count above 2^53 may be rounded here; the small sizes
    // used for ordering are exact.
    QJsonObject o{{"id", name}, {"name", name}, {"publisher", publisher}, {"bytes", double(bytes)}};
    // No date is sent as an explicit JSON null, not as a missing key.
    o["installed"] = installed ? QJsonValue(*installed) : QJsonValue();
    // Rank 2 is unwanted, set by a non-empty reason; rank 1 below is a trial program. Rank 0 sets
    // neither key.
    if (rank == 2)
        o["pup"] = "shows ads";
    if (rank == 1)
        o["trialware"] = true;
    // first() needs a non-empty list, so this relies on the reader keeping an entry that has an
    // id.
    return programsFrom(QJsonObject{{"programs", QJsonArray{o}}}).programs.first();
}

// The rows are positions in the unsorted list, so the same list that was given to shownPrograms
// must be passed here.
QStringList names(const QList<Program>& all, const QList<int>& rows) {
    QStringList out;
    for (int i : rows)
        out << all.at(i).name;
    return out;
}

// Two unwanted, two trial and three ordinary programs, deliberately out of order. Each sort key
// has something to decide inside a group, and two programs have no date.
QList<Program> mixed() {
    return {make("zeta", "Acme", 50, "2021-01-01"),        make("Alpha", "Contoso", 900, "2024-05-01"),
            make("trial small", "", 10, "2019-01-01", 1),  make("Unwanted b", "", 5, std::nullopt, 2),
            make("beta", "acme tools", 300, std::nullopt), make("trial big", "", 800, "2025-01-01", 1),
            make("unwanted a", "", 700, "2020-01-01", 2)};
}

} // namespace

class UninstallerTextsTest : public QObject {
    Q_OBJECT

private slots:
    void status_data() {
        QTest::addColumn<QList<Program>>("programs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        // The second program is a trial one: an unwanted program decides the line, and the trial
        // is left out of the count.
        QTest::newRow("one unwanted") << QList<Program>{make("a", "", 1, {}, 2), make("b", "", 1, {}, 1)}
                                      << "1 unwanted program found" << int(UninstallerTone::danger);
        QTest::newRow("two unwanted") << QList<Program>{make("a", "", 1, {}, 2), make("b", "", 1, {}, 2)}
                                      << "2 unwanted programs found" << int(UninstallerTone::danger);
        // The ordinary program is not counted, and one trial is enough to move the tone from plain
        // to warning.
        QTest::newRow("one trial") << QList<Program>{make("a"), make("b", "", 1, {}, 1)}
                                   << "1 trial app the PC maker added" << int(UninstallerTone::warning);
        QTest::newRow("three trials")
            << QList<Program>{make("a", "", 1, {}, 1), make("b", "", 1, {}, 1), make("c", "", 1, {}, 1)}
            << "3 trial apps the PC maker added" << int(UninstallerTone::warning);
        // 3 MB plus half a MB is 3.5 MB, which the line shows rounded as 4 MB.
        QTest::newRow("plain") << QList<Program>{make("a", "", 3 * 1048576), make("b", "", 1048576 / 2)}
                               << "2 programs using 4 MB" << int(UninstallerTone::plain);
        QTest::newRow("none") << QList<Program>{} << "0 programs using 0 KB" << int(UninstallerTone::plain);
        // Sizes whose sum passes what a number holds: the total stops at the largest.
        const qint64 huge = std::numeric_limits<qint64>::max() / 3 * 2;
        // Each size is about 6.1e18 and fits in 64 bits, but the pair comes to about 1.2e19, above
        // the limit of about 9.2e18. A plain signed addition would overflow.
        QTest::newRow("past the largest total")
            << QList<Program>{make("a", "", huge), make("b", "", huge)}
            << "2 programs using " + talvix::formatBytes(std::numeric_limits<qint64>::max())
            << int(UninstallerTone::plain);
    }
    void status() {
        QFETCH(QList<Program>, programs);
        QFETCH(QString, text);
        QFETCH(int, tone);
        const UninstallerStatus s = uninstallerStatus(programs);
        QCOMPARE(s.text, text);
        // Tones are compared as int because the data column holds int.
        QCOMPARE(int(s.tone), tone);
    }

    void detail_data() {
        QTest::addColumn<QJsonObject>("program");
        QTest::addColumn<QString>("detail");
        // Fixes the order of all four parts: the unwanted reason, the removal protection, the
        // publisher, then the date, with a dot between neighbours.
        QTest::newRow("everything")
            << QJsonObject{{"id", "x"},
                           {"name", "X"},
                           {"pup", "shows ads"},
                           {"protected_removal", QJsonObject{{"vendor", "V"}, {"url", "https://v"}}},
                           {"publisher", "Pub"},
                           {"installed", "2024-01-02"}}
            << "Unwanted: it shows ads · Protects itself from being uninstalled · Pub · "
               "installed 2024-01-02";
        // An empty publisher and a null date add neither text nor a separator, so the whole line
        // is empty.
        QTest::newRow("empty publisher, no date")
            << QJsonObject{{"id", "x"}, {"publisher", ""}, {"installed", QJsonValue()}} << "";
        QTest::newRow("publisher only") << QJsonObject{{"id", "x"}, {"publisher", "Pub"}} << "Pub";
        QTest::newRow("date only") << QJsonObject{{"id", "x"}, {"installed", "2020-02-03"}}
                                   << "installed 2020-02-03";
        // A null reason must count as no reason; testing only whether the key is present would
        // mark this program as unwanted.
        QTest::newRow("null pup is ordinary")
            << QJsonObject{{"id", "x"}, {"pup", QJsonValue()}, {"publisher", "P"}} << "P";
    }
    void detail() {
        QFETCH(QJsonObject, program);
        QFETCH(QString, detail);
        const Program p = programsFrom(QJsonObject{{"programs", QJsonArray{program}}}).programs.first();
        QCOMPARE(programDetail(p), detail);
    }

    // Unwanted first, then trial programs, whatever the key; within each group the key's order.
    void rankFirst_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("order");
        // Largest first within a group: 700 before 5, 800 before 10, then 900, 300, 50. Alpha is
        // the largest of all and still comes after both higher groups.
        QTest::newRow("size") << "size" << QStringList{"unwanted a", "Unwanted b", "trial big", "trial small",
                                                       "Alpha",      "beta",       "zeta"};
        // Newest first, with undated programs at the end of their own group: zeta from 2021
        // precedes beta, which has no date, and "Unwanted b" follows "unwanted a".
        QTest::newRow("date") << "date" << QStringList{"unwanted a", "Unwanted b", "trial big", "trial small",
                                                       "Alpha",      "zeta",       "beta"};
        // Names are compared without case. By character code "Unwanted b" would come before
        // "unwanted a", since capitals sort lower.
        QTest::newRow("name") << "name" << QStringList{"unwanted a", "Unwanted b", "trial big", "trial small",
                                                       "Alpha",      "beta",       "zeta"};
    }
    void rankFirst() {
        QFETCH(QString, key);
        QFETCH(QStringList, order);
        const QList<Program> all = mixed();
        QCOMPARE(names(all, shownPrograms(all, {}, key, false)), order);
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("name, any case") << "ALPHA" << QStringList{"Alpha"};
        // Matches "Acme" and "acme tools" whatever the case; the results keep the name order, so
        // beta precedes zeta.
        QTest::newRow("publisher") << "acme" << QStringList{"beta", "zeta"};
        // Neither field holds this query alone; it matches because name and publisher are searched
        // together.
        QTest::newRow("across name and publisher") << "zeta acme" << QStringList{"zeta"};
        QTest::newRow("nothing") << "qqq" << QStringList{};
        QTest::newRow("empty shows all") << "" << QStringList{"Alpha", "beta", "zeta"};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const QList<Program> all{make("zeta", "Acme", 1), make("Alpha", "Contoso", 3),
                                 make("beta", "acme tools", 2)};
        QCOMPARE(names(all, shownPrograms(all, query, "name", false)), found);
    }

    // Ten rows and "Show all N" only while nothing is searched for.
    void showAll_data() {
        QTest::addColumn<int>("programs");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("button");
        QTest::newRow("collapsed") << 12 << "" << false << 10 << "Show all 12";
        QTest::newRow("expanded") << 12 << "" << true << 12 << "Show fewer";
        // All twelve names contain "app", so a search lifts the ten-row limit and no button is
        // offered.
        QTest::newRow("searching") << 12 << "app" << false << 12 << "";
        // Exactly ten rows fit, so there is nothing to expand and no button.
        QTest::newRow("ten") << 10 << "" << false << 10 << "";
    }
    void showAll() {
        QFETCH(int, programs);
        QFETCH(QString, query);
        QFETCH(bool, showAll);
        QFETCH(int, rows);
        QFETCH(QString, button);
        QList<Program> all;
        for (int i = 0; i < programs; ++i)
            all << make(QStringLiteral("app %1").arg(i), {}, i);
        QCOMPARE(shownPrograms(all, query, "size", showAll).size(), rows);
        // No button is an empty optional, which becomes the empty text used in the rows.
        QCOMPARE(showAllText(programs, query, showAll).value_or(QString()), button);
    }

    // The vendor's button only for a secure page: the engine opens what it is sent.
    void removalTool_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("offered");
        QTest::newRow("https") << "https://support.example.com/remove" << true;
        QTest::newRow("http") << "http://example.com/remove" << false;
        QTest::newRow("file") << "file:///C:/Windows/System32/cmd.exe" << false;
        QTest::newRow("program") << "C:\\tools\\remover.exe" << false;
        QTest::newRow("empty") << "" << false;
    }
    void removalTool() {
        QFETCH(QString, url);
        QFETCH(bool, offered);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((RemovalTool{"V", url}.offered()), offered);
    }

    void lenientLists() {
        // A number and a string among the programs are skipped. The object stays although its size
        // is text, which reads as 0, and a bloatware value that is not a list gives an empty list.
        const QJsonObject answer{{"programs", QJsonArray{1, "x", QJsonObject{{"id", "a"}, {"bytes", "big"}}}},
                                 {"bloatware", "none"}};
        const ProgramsAnswer read = programsFrom(answer);
        QCOMPARE(read.programs.size(), 1);
        QCOMPARE(read.programs.first().bytes, 0);
        QVERIFY(read.bloatware.isEmpty());
        QVERIFY(programsFrom({}).programs.isEmpty());
    }

    // A size is taken as sent when a 64-bit count holds it, else as none.
    void sizes_data() {
        QTest::addColumn<double>("sent");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("ordinary") << 2.5e9 << qint64(2500000000);
        // The fraction is cut off, not rounded: 10.7 gives 10.
        QTest::newRow("fraction") << 10.7 << qint64(10);
        // Converting a double beyond the 64-bit range to an integer is undefined in C++, so the
        // range has to be tested before the conversion.
        QTest::newRow("past any count") << 6.1e94 << qint64(0);
        QTest::newRow("far below zero") << -1e300 << qint64(0);
    }
    void sizes() {
        QFETCH(double, sent);
        QFETCH(qint64, bytes);
        const QJsonObject program{{"id", "a"}, {"bytes", sent}};
        QCOMPARE(programsFrom(QJsonObject{{"programs", QJsonArray{program}}}).programs.first().bytes, bytes);
    }

    void leftoversAnswer() {
        // When the program is still installed, the answer needs no leftovers list.
        const LeftoversAnswer still = leftoversFrom(QJsonObject{{"still_installed", true}});
        QVERIFY(still.stillInstalled);
        // The stray 7 in the list is skipped and the object beside it is kept.
        const LeftoversAnswer found = leftoversFrom(
            QJsonObject{{"still_installed", false},
                        {"leftovers", QJsonArray{QJsonObject{{"path", "C:\\a"}, {"bytes", 2048}}, 7}}});
        QCOMPARE(found.leftovers.size(), 1);
        QCOMPARE(found.leftovers.first().path, QStringLiteral("C:\\a"));
        QCOMPARE(found.leftovers.first().bytes, 2048);
        // Stricter than programsFrom: a leftovers value that is not a list throws, and so does a
        // missing count below, so neither can pass for "nothing found" or "0 moved".
        QVERIFY_THROWS_EXCEPTION(talvix::ModelError, leftoversFrom(QJsonObject{{"leftovers", "x"}}));
        QVERIFY_THROWS_EXCEPTION(talvix::ModelError, countFrom(QJsonObject{}, "moved"));
    }

    void toasts() {
        QCOMPARE(stillInstalledText("Zoom"),
                 QStringLiteral("Zoom is still installed. Finish its uninstaller first."));
        QCOMPARE(leftoversMovedText(3), QStringLiteral("Moved 3 leftovers to the Recycle Bin."));
        QCOMPARE(bloatRemovedText(2),
                 QStringLiteral(
                     "Removed 2 preinstalled apps. You can get any of them back from the Microsoft Store."));
        QCOMPARE(vendorButtonText({"Norton", "https://x"}), QStringLiteral("Norton's remover"));
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
TALVIX_TEST_GUILESS_MAIN(UninstallerTextsTest)
#include "uninstaller_texts_test.moc"
