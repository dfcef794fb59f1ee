// What an exclusion rule's row says, read from the engine's rule as a table of cases: names, kinds,
// scopes, second lines, and which values the folder test may look at. Also the questions and
// scope choices of each kind.

#include "features/settings/exclusion_rules.h"
#include "support/test_main.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace talvix;

// Rows are built by ExclusionRow::fromRule, which is handed its folder test as a function. The
// table can therefore play any disk without touching one, and folderOnThisComputer is where the
// real test runs.
class ExclusionRulesTest : public QObject {
    Q_OBJECT

private slots:
    void rowOfARule_data() {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<bool>("folder"); // what the folder test answers when asked
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // Whether the folder test may be called at all. Where this is false the "folder" column is
        // mostly true, so an answer used by mistake could turn the row into a folder.
        QTest::addColumn<bool>("asked");
        const auto rule = [](const char* type, const QString& value, const char* scope) {
            return QJsonObject{{"type", type}, {"value", value}, {"scope", scope}};
        };
        const QString both = "In scans and real-time protection";
        // The title is what follows the last separator, here just the star. A star makes the path
        // a "Pattern", and a pattern names no single place the folder test could look at.
        QTest::newRow("path pattern") << rule("path", "C:\\Games\\*", "all") << true << "insert_drive_file"
                                      << "*"
                                      << "Pattern · " + both + "\nC:\\Games\\*" << false;
        // A program is never tested as a folder, even though its value is a path and the test
        // would say yes.
        QTest::newRow("program") << rule("process", "C:\\Tools\\app.exe", "realtime") << true << "apps"
                                 << "app.exe"
                                 << "Program · In real-time protection only\nC:\\Tools\\app.exe" << false;
        // The value is already the whole title, so there is no second line repeating it.
        QTest::newRow("file type") << rule("extension", ".iso", "all") << true << "extension"
                                   << ".iso"
                                   << "File type · " + both << false;
        QTest::newRow("detection") << rule("threat", "PUP.Optional.*", "scan") << true << "bug_report"
                                   << "PUP.Optional.*"
                                   << "Detection · In scans only" << false;
        QTest::newRow("folder that exists") << rule("path", "/data/Games", "all") << true << "folder"
                                            << "Games"
                                            << "Folder · " + both + "\n/data/Games" << true;
        // A path that isn't a folder now is called a file, also when nothing exists there any
        // more.
        QTest::newRow("folder gone") << rule("path", "/data/Gone", "scan") << false << "insert_drive_file"
                                     << "Gone"
                                     << "File · In scans only\n/data/Gone" << true;
        // The separator at the end is dropped to find the title "Games", while the second line
        // keeps the value exactly as the rule has it.
        QTest::newRow("trailing separator") << rule("path", "C:\\Games\\", "all") << true << "folder"
                                            << "Games"
                                            << "Folder · " + both + "\nC:\\Games\\" << true;
        // Both kinds of separator count, in any mix: "/srv/data\/" loses its last two characters,
        // and what follows the last slash left is "data".
        QTest::newRow("trailing separators, mixed")
            << rule("path", "/srv/data\\/", "all") << false << "insert_drive_file"
            << "data"
            << "File · " + both + "\n/srv/data\\/" << true;
        // A share is not tested, since looking at a network path can block for long when the other
        // computer doesn't answer. It reads as a file even though the test here would say folder.
        QTest::newRow("network share") << rule("path", "\\\\nas\\share", "all") << true << "insert_drive_file"
                                       << "share"
                                       << "File · " + both + "\n\\\\nas\\share" << false;
        // The same share rule holds when it is written with forward slashes.
        QTest::newRow("network share, slashes")
            << rule("path", "//nas/media", "all") << true << "insert_drive_file"
            << "media"
            << "File · " + both + "\n//nas/media" << false;
        // A question mark keeps the value from the folder test just as a star does, but the row
        // still says "File": the word "Pattern" goes with the star.
        QTest::newRow("question mark") << rule("path", "C:\\build-??", "all") << true << "insert_drive_file"
                                       << "build-??"
                                       << "File · " + both + "\nC:\\build-??" << false;
        // Dropping the separators at the end would leave nothing to show, so the title falls back
        // to the whole value. The folder test is still asked.
        QTest::newRow("only separators") << rule("path", "\\/", "all") << false << "insert_drive_file"
                                         << "\\/"
                                         << "File · " + both + "\n\\/" << true;
        // With nothing to look at, the folder test is skipped. The line break stays in the
        // subtitle, followed by an empty second line.
        QTest::newRow("empty value") << rule("path", "", "all") << true << "insert_drive_file"
                                     << ""
                                     << "File · " + both + "\n"
                                     << false;
        // A scope the page doesn't know reads as the widest one, the same as a missing scope in
        // the next row.
        QTest::newRow("unknown scope") << rule("extension", ".vhdx", "weekly") << true << "extension"
                                       << ".vhdx"
                                       << "File type · " + both << false;
        QTest::newRow("no scope") << QJsonObject{{"type", "threat"}, {"value", "EICAR"}} << true
                                  << "bug_report"
                                  << "EICAR"
                                  << "Detection · " + both << false;
        // An unknown type falls back to the file icon and word, and its value is split and tested
        // like a path. The second line is left out, as it belongs to paths and programs.
        QTest::newRow("unknown type, no second line")
            << rule("registry", "HKCU\\Run\\x", "all") << false << "insert_drive_file"
            << "x"
            << "File · " + both << true;
        // A number is not converted to "7"; it counts as empty text and gives the same row as the
        // empty value above.
        QTest::newRow("value not a text")
            << QJsonObject{{"type", "path"}, {"value", 7}, {"scope", "all"}} << true << "insert_drive_file"
            << ""
            << "File · " + both + "\n"
            << false;
    }
    void rowOfARule() {
        QFETCH(QJsonObject, rule);
        QFETCH(bool, folder);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, asked);
        QStringList questions;
        // Records every question before answering, so the test can check how often the disk would
        // have been touched as well as what the row says.
        const ExclusionRow row = ExclusionRow::fromRule(rule, [&](const QString& path) {
            questions << path;
            return folder;
        });
        QCOMPARE(row.icon, icon);
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
        // The rule is kept untouched, with an odd value or a missing scope as it came, because
        // removing sends these same members back to the engine.
        QCOMPARE(row.rule, rule);
        // One question at most per rule: a second one would double the disk access for the same
        // answer.
        QCOMPARE(questions.size(), asked ? 1 : 0);
    }

    // The real folder test on this computer's disk.
    void folderOnThisComputer() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The counter is compared with its value before, since it counts for the whole process and
        // need not start at 0 here.
        const int before = folderTestsMade();
        const ExclusionRow there =
            ExclusionRow::fromRule({{"type", "path"}, {"value", dir.path()}, {"scope", "all"}}, folderExists);
        QCOMPARE(there.icon, QString("folder"));
        QCOMPARE(there.title, QDir(dir.path()).dirName());
        const ExclusionRow gone = ExclusionRow::fromRule(
            {{"type", "path"}, {"value", dir.path() + "/gone"}, {"scope", "all"}}, folderExists);
        QVERIFY(gone.subtitle.startsWith("File · "));
        // A test that finds nothing counts as well: one for the folder that exists and one for the
        // path that doesn't.
        QCOMPARE(folderTestsMade(), before + 2);
    }

    void scopeWords_data() {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toast");
        // The toast is built around the label with its first letter made small, so the two columns
        // have to change together.
        QTest::newRow("all") << "all"
                             << "In scans and real-time protection"
                             << "Excluded. Talvix won't warn about it in scans and real-time protection.";
        QTest::newRow("scan") << "scan"
                              << "In scans only"
                              << "Excluded. Talvix won't warn about it in scans only.";
        QTest::newRow("realtime") << "realtime"
                                  << "In real-time protection only"
                                  << "Excluded. Talvix won't warn about it in real-time protection only.";
        // Scopes are matched by exact case: "Scan" is not "scan", so it is treated as unknown and
        // gets the words of "all".
        QTest::newRow("other") << "Scan"
                               << "In scans and real-time protection"
                               << "Excluded. Talvix won't warn about it in scans and real-time protection.";
    }
    void scopeWords() {
        QFETCH(QString, scope);
        QFETCH(QString, label);
        QFETCH(QString, toast);
        QCOMPARE(ExclusionTexts::scopeLabel(scope), label);
        QCOMPARE(ExclusionTexts::addedToast(scope), toast);
    }

    // The scope question: three choices in order; programs get their own real-time explanation.
    void scopeChoices() {
        const QList<ChoiceOption> file = ExclusionTexts::scopes(ExclusionKind::file);
        const QList<ChoiceOption> program = ExclusionTexts::scopes(ExclusionKind::process);
        QCOMPARE(file.size(), 3);
        QStringList values;
        for (const ChoiceOption& o : file)
            values << o.value;
        // These values are what a rule's scope is sent as, so they are fixed words of the engine
        // and not display text.
        QCOMPARE(values, QStringList({"all", "scan", "realtime"}));
        QCOMPARE(file[0].title, QString("In scans and real-time protection"));
        QCOMPARE(file[0].explanation, QString("Recommended. Never scanned or reported."));
        QCOMPARE(file[1].explanation, QString("Real-time protection still checks it."));
        QCOMPARE(file[2].explanation, QString("Not checked as it changes. Scans still check it."));
        QCOMPARE(
            program[2].explanation,
            QString("Not checked when it starts, and its activity isn't watched. Scans still check it."));
        // A typed path pattern shares the file's wording; the text about activity being watched is
        // for programs.
        QCOMPARE(ExclusionTexts::scopes(ExclusionKind::path)[2].explanation, file[2].explanation);
    }

    void kinds() {
        QStringList labels;
        QStringList types;
        for (const ExclusionButton& b : ExclusionTexts::buttons()) {
            labels << b.label;
            types << ExclusionTexts::typeFor(b.kind);
        }
        // The order here is the order of the buttons on the page, and both lists are filled in one
        // loop so that labels and types line up by position.
        QCOMPARE(labels,
                 QStringList({"File", "Folder", "File type", "Program", "Detection name", "Path pattern"}));
        // File, Folder and Path pattern are all sent as "path", so the button used can't be read
        // back from a rule. That is why fromRule looks for a star and asks the folder test.
        QCOMPARE(types, QStringList({"path", "path", "extension", "process", "threat", "path"}));
        QCOMPARE(ExclusionTexts::question(ExclusionKind::path).title, QString("Exclude a path"));
        QCOMPARE(ExclusionTexts::question(ExclusionKind::path).hint, QString("/Users/me/Projects/*"));
        QCOMPARE(ExclusionTexts::question(ExclusionKind::threat).help,
                 QString("Talvix stops reporting anything detected by this name. Use * for any text. The "
                         "name is shown as \"Detected as\" in a threat's details."));
        QCOMPARE(ExclusionTexts::question(ExclusionKind::extension).hint, QString(".iso"));
        // A file is picked in the platform's dialog and not typed, so this kind has no text
        // question and its title is empty.
        QVERIFY(ExclusionTexts::question(ExclusionKind::file).title.isEmpty());
    }
};

TALVIX_TEST_MAIN(ExclusionRulesTest)
#include "exclusion_rules_test.moc"
