/*
 * Checks how the theme mode and the mascot switch are loaded from ui.json, changed, announced and
 * saved, and how the two colour sets are read and mixed. The storage tests set up a temporary home
 * first, because the controller finds its folder through TALVIX_HOME. They then load a controller,
 * await its changes, and read the result back as JSON, as raw bytes or through a second
 * controller. The colour tests need no files and compare exact channel values.
 */
#include "core/theme/shield_colors.h"
#include "core/theme/theme_controller.h"
#include "support/test_files.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

using namespace talvix;
using talvix::test::writeFile;

// Test data columns are stored as QVariant, which needs the enum registered as a metatype.
Q_DECLARE_METATYPE(talvix::ThemeMode)

namespace {

// A missing file, broken JSON or a list all give an empty object, so a comparison with saved
// values fails instead of crashing.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Takes over the loaded controller, so it is deleted at the end of the caller's scope.
std::unique_ptr<ThemeController> load() {
    return std::unique_ptr<ThemeController>(ThemeController::loadNow());
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void noFileGivesDefaultsAndTheFirstChangeCreatesIt() {
        test::TestHome home;
        // Two folder levels that do not exist: loading must leave them uncreated, and the first
        // save must create both.
        const QString dir = home.file("nested/data");
        qputenv("TALVIX_HOME", dir.toUtf8());
        std::unique_ptr<ThemeController> theme(QCoro::waitFor(ThemeController::load()));
        QCOMPARE(theme->mode(), ThemeMode::Dark);
        QVERIFY(theme->mascot());
        QVERIFY(!QFileInfo::exists(dir));

        QCoro::waitFor(theme->setMascot(false));
        const QJsonObject saved = readJson(dir + "/ui.json");
        // Both values are written although one was changed, so the file is complete from the first
        // save on.
        QCOMPARE(saved, (QJsonObject{{"theme", "dark"}, {"mascot", false}}));
        // Others get no read or write access to the new folder, and the group may not read it.
        QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    }

    void fileCases_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("mascot");
        // The mascot key is missing here, which leaves the mascot on; it does not switch it off.
        QTest::newRow("light, no mascot") << QByteArray(R"({"theme":"light"})") << ThemeMode::Light << true;
        QTest::newRow("system, mascot off")
            << QByteArray(R"({"mascot":false,"theme":"system"})") << ThemeMode::System << false;
        // Each value falls back by itself: the unknown theme becomes dark, while the valid mascot
        // choice is kept.
        QTest::newRow("unknown theme, mascot off")
            << QByteArray(R"({"theme":"blue","mascot":false})") << ThemeMode::Dark << false;
        // A text or null is not converted to a truth value; the default, on, applies.
        QTest::newRow("theme kept, mascot a text")
            << QByteArray(R"({"theme":"light","mascot":"no"})") << ThemeMode::Light << true;
        QTest::newRow("mascot null") << QByteArray(R"({"theme":"light","mascot":null})") << ThemeMode::Light
                                     << true;
        QTest::newRow("theme of another type")
            << QByteArray(R"({"theme":2,"mascot":false})") << ThemeMode::Dark << false;
        QTest::newRow("names are case-sensitive")
            << QByteArray(R"({"theme":"Light"})") << ThemeMode::Dark << true;
        // When the document is no JSON object at all, both values take their defaults.
        QTest::newRow("a list") << QByteArray(R"(["light",false])") << ThemeMode::Dark << true;
        QTest::newRow("not json") << QByteArray("theme=light") << ThemeMode::Dark << true;
        QTest::newRow("empty file") << QByteArray() << ThemeMode::Dark << true;
        QTest::newRow("bad utf-8") << QByteArray("{\"theme\":\"light\xff\"}") << ThemeMode::Dark << true;
    }
    void fileCases() {
        QFETCH(QByteArray, content);
        QFETCH(ThemeMode, mode);
        QFETCH(bool, mascot);
        test::TestHome home;
        writeFile(home.file("ui.json"), content);
        const auto theme = load();
        QCOMPARE(theme->mode(), mode);
        QCOMPARE(theme->mascot(), mascot);
    }

    void savedChoicesComeBack() {
        test::TestHome home;
        {
            // The first controller is gone before the second one loads, so the values can come
            // only from the file.
            const auto theme = load();
            QCoro::waitFor(theme->set(ThemeMode::Light));
            QCoro::waitFor(theme->setMascot(false));
        }
        const auto again = load();
        QCOMPARE(again->mode(), ThemeMode::Light);
        QVERIFY(!again->mascot());
    }

    // The file is written "theme" first, whatever was changed last; a file in either order reads.
    void savedFileOrder_data() {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("mascot");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("dark, mascot on")
            << ThemeMode::Dark << true << QByteArray(R"({"theme":"dark","mascot":true})");
        QTest::newRow("dark, mascot off")
            << ThemeMode::Dark << false << QByteArray(R"({"theme":"dark","mascot":false})");
        QTest::newRow("light, mascot on")
            << ThemeMode::Light << true << QByteArray(R"({"theme":"light","mascot":true})");
        QTest::newRow("light, mascot off")
            << ThemeMode::Light << false << QByteArray(R"({"theme":"light","mascot":false})");
        QTest::newRow("system, mascot on")
            << ThemeMode::System << true << QByteArray(R"({"theme":"system","mascot":true})");
        QTest::newRow("system, mascot off")
            << ThemeMode::System << false << QByteArray(R"({"theme":"system","mascot":false})");
    }
    void savedFileOrder() {
        QFETCH(ThemeMode, mode);
        QFETCH(bool, mascot);
        QFETCH(QByteArray, file);
        test::TestHome home;
        {
            const auto theme = load();
            // The mascot switch last, so a writer that put the latest change first would show it.
            QCoro::waitFor(theme->set(mode == ThemeMode::Dark ? ThemeMode::Light : mode));
            // For dark this is the change back from light; for light and system it repeats the
            // value just set and does nothing.
            QCoro::waitFor(theme->set(mode));
            // Switched away and back, because a value that does not change is not saved. For dark
            // with the mascot on, both defaults, setting them directly would leave no file to
            // compare.
            QCoro::waitFor(theme->setMascot(!mascot));
            QCoro::waitFor(theme->setMascot(mascot));
        }
        QFile saved(home.file("ui.json"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Raw bytes are compared, since a parsed object would hide the order of the keys and any
        // blanks.
        QCOMPARE(saved.readAll(), file);
        saved.close();
        for (const QByteArray& content :
             {file, QByteArray(R"({"mascot":)") + (mascot ? "true" : "false") + R"(,"theme":")" +
                        ThemeController::modeName(mode).toUtf8() + R"("})"}) {
            writeFile(home.file("ui.json"), content);
            const auto again = load();
            QCOMPARE(again->mode(), mode);
            QCOMPARE(again->mascot(), mascot);
        }
    }

    void cycleOrder() {
        test::TestHome home;
        const auto theme = load();
        QSignalSpy changed(theme.get(), &ThemeController::changed);
        // A new home starts in dark, so the first step leads to system and the third is back at
        // dark.
        const std::vector<ThemeMode> expected{ThemeMode::System, ThemeMode::Light, ThemeMode::Dark};
        for (size_t i = 0; i < expected.size(); ++i) {
            QCoro::waitFor(theme->cycle());
            QCOMPARE(theme->mode(), expected[i]);
            QCOMPARE(changed.size(), int(i + 1));
            QCOMPARE(readJson(home.file("ui.json")).value("theme").toString(),
                     ThemeController::modeName(expected[i]));
        }
    }

    void unchangedValueNeitherNotifiesNorWrites() {
        test::TestHome home;
        const auto theme = load();
        QSignalSpy changed(theme.get(), &ThemeController::changed);
        // Both values equal the defaults a new controller starts with.
        QCoro::waitFor(theme->set(ThemeMode::Dark));
        QCoro::waitFor(theme->setMascot(true));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!QFileInfo::exists(home.file("ui.json")));
    }

    void notifiesBeforeTheSaveCompletes() {
        test::TestHome home;
        const auto theme = load();
        QSignalSpy changed(theme.get(), &ThemeController::changed);
        auto pending = theme->set(ThemeMode::Light);
        // No event loop has run since the call, so the signal must come while set is still on its
        // way to its first wait.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(theme->mode(), ThemeMode::Light);
        // The save writes into the temporary home, so it has to end before that folder is removed.
        QCoro::waitFor(pending);
    }

    void quickChangesEndWithTheLatestState() {
        test::TestHome home;
        const auto theme = load();
        // The tasks are collected and not awaited one by one, so up to 80 saves can be under way
        // together.
        std::vector<QCoro::Task<>> saves;
        for (int i = 0; i < 40; ++i) {
            saves.push_back(theme->cycle());
            saves.push_back(theme->setMascot(i % 2 == 0));
        }
        // 40 cycles from dark end on system; the last mascot change is to false.
        for (auto& save : saves) {
            QCoro::waitFor(save);
        }
        // Three steps make a full round, and 40 is 13 rounds and one step, which leads from dark
        // to system. The last i is 39, which is odd, so the mascot ends off.
        QCOMPARE(theme->mode(), ThemeMode::System);
        QCOMPARE(readJson(home.file("ui.json")), (QJsonObject{{"theme", "system"}, {"mascot", false}}));
        // No temporary file may remain once all the saves are over.
        QVERIFY(!QFileInfo::exists(home.file("ui.json.tmp")));
        QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{"ui.json"});
    }

    void failedSaveKeepsTheChoice() {
        test::TestHome home;
        // A plain file stands where a folder is needed, so the folder below it cannot be created,
        // whatever rights the test runs with.
        writeFile(home.file("blocker"), "x");
        qputenv("TALVIX_HOME", home.file("blocker/data").toUtf8());
        const auto theme = load();
        // The failed save neither throws nor takes the choice back; it holds for this session.
        QCoro::waitFor(theme->set(ThemeMode::Light));
        QCOMPARE(theme->mode(), ThemeMode::Light);
        QVERIFY(!QFileInfo::exists(home.file("blocker/data")));
    }

    // rgba() packs a colour as alpha, red, green, blue: 0x8C0E1C30 has alpha 8C and the colour
    // 0E1C30.
    void colourSets() {
        // Spot checks against the published palette, one per role group and alpha use.
        QCOMPARE(ShieldColors::dark().brand.rgba(), 0xFF1E9BF0u);
        QCOMPARE(ShieldColors::light().brand.rgba(), 0xFF0E86E0u);
        QCOMPARE(ShieldColors::dark().panel.rgba(), 0x8C0E1C30u);
        QCOMPARE(ShieldColors::light().panel.rgba(), 0xD9FFFFFFu);
        QCOMPARE(ShieldColors::dark().shadow.rgba(), 0x00000000u);
        QCOMPARE(ShieldColors::light().shadow.rgba(), 0x1A0B4A80u);
        QVERIFY(ShieldColors::dark() != ShieldColors::light());
    }

    void lerp() {
        const ShieldColors& dark = ShieldColors::dark();
        const ShieldColors& light = ShieldColors::light();
        // Without a second set the colours stay as they are, whatever the position.
        QVERIFY(dark.lerp(nullptr, 0.7) == dark);
        // At both ends the result must equal the set exactly, with no rounding difference in any
        // colour.
        QVERIFY(dark.lerp(&light, 0.0) == dark);
        QVERIFY(dark.lerp(&light, 1.0) == light);
        const ShieldColors half = dark.lerp(&light, 0.5);
        // brand FF1E9BF0 -> FF0E86E0: 155 -> 134 gives 144.5, rounded away from zero.
        QCOMPARE(half.brand.rgba(), qRgba(22, 145, 232, 255));
        // panel 8C0E1C30 -> D9FFFFFF: every channel, alpha included.
        QCOMPARE(half.panel.rgba(), qRgba(135, 142, 152, 179));
        // Halfway from 00000000 to 1A0B4A80: alpha 26 gives 13, red 11 gives 5.5 and rounds to 6,
        // green 74 gives 37, blue 128 gives 64.
        QCOMPARE(half.shadow.rgba(), qRgba(6, 37, 64, 13));
        // Overshooting animation curves stay within the colour range.
        QCOMPARE(dark.lerp(&light, 2.0).brand.red(), 0);      // 30 -> 14 overshoots to -2
        QCOMPARE(dark.lerp(&light, -1.0).divider.red(), 255); // 255 -> 11 undershoots to 499
    }

    void brandGradient() {
        const ShieldColors& dark = ShieldColors::dark();
        // The gradient runs from the top left to the bottom right corner. QRectF adds the full
        // size, so 10 + 100 and 20 + 50 give (110, 70), without the one less that QRect has.
        const QLinearGradient gradient = dark.brandGradient(QRectF(10, 20, 100, 50));
        QCOMPARE(gradient.start(), QPointF(10, 20));
        QCOMPARE(gradient.finalStop(), QPointF(110, 70));
        const QGradientStops stops = gradient.stops();
        QCOMPARE(stops.size(), 2);
        QCOMPARE(stops.first(), (QGradientStop{0.0, dark.brand}));
        QCOMPARE(stops.last(), (QGradientStop{1.0, dark.accent}));
    }
};

TALVIX_TEST_GUILESS_MAIN(ThemeTest)
#include "theme_test.moc"
