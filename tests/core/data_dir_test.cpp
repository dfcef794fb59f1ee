/*
 * Checks where the program keeps its data and that the folder is closed to other users. The rule
 * takes an environment lookup and a path style as arguments, so the Windows rows run on Linux too
 * and the real environment stays out of it. The last test goes through the real environment and
 * file system instead.
 */
#include "core/platform/data_dir.h"
#include "core/platform/data_dir_rule.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QTest>
#include <map>

using namespace talvix;

class DataDirTest : public QObject {
    Q_OBJECT
private slots:
    void rule_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("env"); // NAME=value pairs
        QTest::addColumn<QString>("expected");
        const int win = int(PathStyle::Windows);
        const int lin = int(PathStyle::Linux);
        QTest::newRow("home wins") << win << QStringList{"TALVIX_HOME=D:\\x", "LOCALAPPDATA=C:\\L"}
                                   << "D:\\x";
        QTest::newRow("home kept untrimmed") << win << QStringList{"TALVIX_HOME= x "} << " x ";
        QTest::newRow("empty home ignored")
            << win << QStringList{"TALVIX_HOME=", "LOCALAPPDATA=C:\\L"} << "C:\\L\\TalvixLabs\\Antivirus";
        QTest::newRow("profile when no localappdata")
            << win << QStringList{"USERPROFILE=C:\\Users\\a", "HOME=/h"}
            << "C:\\Users\\a\\AppData\\Local\\TalvixLabs\\Antivirus";
        // Parts are joined with the separator of the style, while the slashes already in the value
        // stay as they are.
        QTest::newRow("HOME when no profile")
            << win << QStringList{"HOME=/h"} << "/h\\AppData\\Local\\TalvixLabs\\Antivirus";
        QTest::newRow("nothing set") << win << QStringList{} << "\\AppData\\Local\\TalvixLabs\\Antivirus";
        // An empty LOCALAPPDATA counts as set, unlike an empty TALVIX_HOME, so USERPROFILE is not
        // asked.
        QTest::newRow("empty localappdata")
            << win << QStringList{"LOCALAPPDATA=", "USERPROFILE=C:\\u"} << "\\TalvixLabs\\Antivirus";
        QTest::newRow("linux home") << lin << QStringList{"HOME=/home/a"}
                                    << "/home/a/.local/share/TalvixLabs/Antivirus";
        QTest::newRow("linux xdg") << lin << QStringList{"HOME=/home/a", "XDG_DATA_HOME=/d"}
                                   << "/d/TalvixLabs/Antivirus";
        QTest::newRow("linux talvix home") << lin << QStringList{"TALVIX_HOME=/t", "HOME=/home/a"} << "/t";
    }
    void rule() {
        QFETCH(int, style);
        QFETCH(QStringList, env);
        QFETCH(QString, expected);
        std::map<std::string, std::string> vars;
        for (const QString& pair : env) {
            // Split at the first equals sign: "LOCALAPPDATA=" becomes a variable that is set but
            // empty, and a value may hold further equals signs.
            const auto at = pair.indexOf('=');
            vars[pair.left(at).toStdString()] = pair.mid(at + 1).toStdString();
        }
        // Unset and empty must stay apart, since the rule treats them differently; hence an
        // optional and not an empty string.
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) {
                return std::nullopt;
            }
            return it->second;
        };
        QCOMPARE(QString::fromStdString(dataDirRule(lookup, PathStyle(style))), expected);
    }

    void createdOwnerOnly() {
        test::TestHome home;
        // Neither folder exists yet, so two levels have to be made.
        qputenv("TALVIX_HOME", (home.path() + "/a/b").toUtf8());
        QVERIFY(ensureDataDir());
        QFileInfo info(dataDir());
        QVERIFY(info.isDir());
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
        QCOMPARE(dataPath("api.token"), home.path() + "/a/b/api.token");
    }
};

TALVIX_TEST_GUILESS_MAIN(DataDirTest)
#include "data_dir_test.moc"
