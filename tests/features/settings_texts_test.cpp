// The settings page's rows as text: the values it reads from the engine's settings document and
// from the do-not-disturb object, and the sentences it shows for them.

#include "features/settings/settings_texts.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace talvix;

namespace {

// A settings document holding `value` under `key`, written as JSON ("" leaves the key out).
QJsonObject documentWith(const QString& key, const QByteArray& value) {
    // No key at all is a different case from null or "", which are present in the document. Any
    // other value is pasted in as it stands, so quiet_mode with 1 becomes {"quiet_mode":1} and a
    // text has to bring its own quotes. Malformed JSON would give an empty object and quietly test
    // the missing key instead.
    if (value.isEmpty())
        return {};
    return QJsonDocument::fromJson("{\"" + key.toUtf8() + "\":" + value + "}").object();
}

// Fixed local instant for the do-not-disturb cases: Tuesday 10 March 2026, 14:00.
QDateTime fixedNow() {
    // Has no time zone and so means local time. Passing it in place of the clock keeps the
    // expected sentences the same on any day.
    return QDateTime(QDate(2026, 3, 10), QTime(14, 0));
}

} // namespace

// Table tests without page or engine: each value is put into a small document, read with
// SettingsValues or DndState, and the sentence or choice made from it is compared. What they fix
// above all is how wrong types, missing keys and limits are treated.
class SettingsTextsTest : public QObject {
    Q_OBJECT

private slots:
    void dailyScan_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QTime>("picker");
        // The raw string keeps the inner quotes, so the document holds a JSON text and not a bare
        // 21:30, which would not parse.
        QTest::newRow("21:30") << QByteArray(R"("21:30")")
                               << "Every day at 9:30 PM. Postponed while you play or present."
                               << QTime(21, 30);
        QTest::newRow("07:05") << QByteArray(R"("07:05")")
                               << "Every day at 7:05 AM. Postponed while you play or present." << QTime(7, 5);
        // A text that is no time still counts as set: the sentence repeats it as it is, while the
        // picker, which needs a real time, starts at 13:00.
        QTest::newRow("soon") << QByteArray(R"("soon")")
                              << "Every day at soon. Postponed while you play or present." << QTime(13, 0);
        // Two numbers are enough for the sentence, which turns hour 24 into 12:00 AM. The picker
        // is stricter: 24:00 is not a valid QTime, so it starts at 13:00.
        QTest::newRow("out of range")
            << QByteArray(R"("24:00")") << "Every day at 12:00 AM. Postponed while you play or present."
            << QTime(13, 0);
        QTest::newRow("three pieces")
            << QByteArray(R"("1:2:3")") << "Every day at 1:2:3. Postponed while you play or present."
            << QTime(13, 0);
        // From here on the scan is off. An empty text, null, false and 0 are treated like a
        // missing key.
        QTest::newRow("empty") << QByteArray(R"("")") << "Off" << QTime(13, 0);
        QTest::newRow("missing") << QByteArray() << "Off" << QTime(13, 0);
        QTest::newRow("null") << QByteArray("null") << "Off" << QTime(13, 0);
        QTest::newRow("false") << QByteArray("false") << "Off" << QTime(13, 0);
        QTest::newRow("0") << QByteArray("0") << "Off" << QTime(13, 0);
    }
    void dailyScan() {
        QFETCH(QByteArray, value);
        QFETCH(QString, subtitle);
        QFETCH(QTime, picker);
        const SettingsValues v = SettingsValues::fromJson(documentWith("scheduled_scan_time", value));
        // The expected "Off" also says that no time may be held, so the table needs no column for
        // it.
        QCOMPARE(v.scanTime.has_value(), subtitle != "Off");
        QCOMPARE(SettingsTexts::scanSubtitle(v.scanTime), subtitle);
        QCOMPARE(SettingsTexts::pickerStart(v.scanTime), picker);
    }

    void scanTimeIsWrittenWithTwoDigits() {
        // Hours and minutes are padded to two digits on the 24-hour clock, the form the settings
        // document uses, so 7:05 becomes "07:05" and midnight "00:00".
        QCOMPARE(SettingsTexts::scanTimeText(QTime(7, 5)), "07:05");
        QCOMPARE(SettingsTexts::scanTimeText(QTime(0, 0)), "00:00");
        QCOMPARE(SettingsTexts::scanTimeText(QTime(23, 59)), "23:59");
    }

    void wholeNumberChoices_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("current");
        // JSON does not tell 4 from 4.0, so both have to give the whole number 4.
        QTest::newRow("hours 4") << "auto_update_hours" << QByteArray("4") << qint64(4);
        QTest::newRow("hours 4.0") << "auto_update_hours" << QByteArray("4.0") << qint64(4);
        // A number written as text is not converted; the default of 24 hours applies.
        QTest::newRow("hours as text") << "auto_update_hours" << QByteArray(R"("4")") << qint64(24);
        // A whole number is kept even when no choice offers it; it is not moved to the nearest one
        // or to the default.
        QTest::newRow("hours 12, no option") << "auto_update_hours" << QByteArray("12") << qint64(12);
        // A fraction is neither rounded nor cut to 4 but counts as unreadable, which gives 24.
        QTest::newRow("hours 4.5") << "auto_update_hours" << QByteArray("4.5") << qint64(24);
        // Zero is a real value, the "Never" choice, and must not be mistaken for a missing one.
        QTest::newRow("hours 0") << "auto_update_hours" << QByteArray("0") << qint64(0);
        QTest::newRow("hours missing") << "auto_update_hours" << QByteArray() << qint64(24);
        QTest::newRow("threshold 80") << "heuristic_threshold" << QByteArray("80") << qint64(80);
        QTest::newRow("threshold 40.0") << "heuristic_threshold" << QByteArray("40.0") << qint64(40);
        QTest::newRow("threshold as text") << "heuristic_threshold" << QByteArray(R"("40")") << qint64(60);
        QTest::newRow("threshold missing") << "heuristic_threshold" << QByteArray() << qint64(60);
        // true is not taken as 1; the threshold falls back to its default, 60.
        QTest::newRow("threshold true") << "heuristic_threshold" << QByteArray("true") << qint64(60);
    }
    void wholeNumberChoices() {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(qint64, current);
        const SettingsValues v = SettingsValues::fromJson(documentWith(key, value));
        // One table serves both settings: the key picks the member that is compared, and a key
        // other than the hours' reads the threshold.
        QCOMPARE(key == "auto_update_hours" ? v.updateHours : v.heuristicThreshold, current);
    }

    void alertLevel_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("subtitle");
        // Shared by four rows, because an unknown level, a missing one and a number all fall back
        // to "all", so a damaged setting leads to more alerts and not to fewer.
        const QString everything =
            "Threats, attacks, warnings and news such as finished scans and weekly reports.";
        QTest::newRow("critical")
            << QByteArray(R"("critical")") << "critical"
            << "Only threats and attacks pop up. New devices, finished scans and the like "
               "are still listed here in the app.";
        QTest::newRow("warnings")
            << QByteArray(R"("warnings")") << "warnings"
            << "Threats, attacks and warnings such as a new device or your camera turning "
               "on. Finished scans and reports are still listed here in the app.";
        QTest::newRow("all") << QByteArray(R"("all")") << "all" << everything;
        QTest::newRow("loud") << QByteArray(R"("loud")") << "all" << everything;
        QTest::newRow("missing") << QByteArray() << "all" << everything;
        QTest::newRow("a number") << QByteArray("2") << "all" << everything;
    }
    void alertLevel() {
        QFETCH(QByteArray, value);
        QFETCH(QString, current);
        QFETCH(QString, subtitle);
        const SettingsValues v = SettingsValues::fromJson(documentWith("alert_level", value));
        QCOMPARE(v.alertLevel, current);
        QCOMPARE(SettingsTexts::alertSubtitle(v.alertLevel), subtitle);
    }

    void taskbarPet_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("working") << QByteArray(R"("working")") << true;
        QTest::newRow("idle") << QByteArray(R"("idle")") << true;
        // Even false leaves the mascot on: in this table just the text "off" turns it off, and a
        // missing key means on.
        QTest::newRow("false") << QByteArray("false") << true;
        QTest::newRow("off") << QByteArray(R"("off")") << false;
    }
    void taskbarPet() {
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        QCOMPARE(SettingsValues::fromJson(documentWith("taskbar_pet", value)).taskbarPet, on);
    }

    // The opposite of the mascot's rule: the JSON value true is on, while the text "true", 1, null
    // and a missing key are off.
    void switches_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("text true") << QByteArray(R"("true")") << false;
        QTest::newRow("1") << QByteArray("1") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }
    void switches() {
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        const QJsonObject doc = documentWith("quiet_mode", value);
        QCOMPARE(SettingsTexts::on(doc.value("quiet_mode")), on);
        QCOMPARE(SettingsValues::fromJson(doc).on("quiet_mode"), on);
        // The document holds quiet_mode alone, so this shows that on() looks at the key it is
        // given and takes an absent one as off.
        QVERIFY(!SettingsValues::fromJson(doc).on("auto_clean"));
    }

    // `until` is given in UTC, as the engine writes it, and must be read as local time.
    void doNotDisturb_data() {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("text");
        const QDateTime now = fixedNow();
        // Converted to UTC and written as ISO text with a closing Z. Read without regard to the Z,
        // the times would be off by the zone's offset wherever local time is not UTC.
        const auto until = [](const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); };
        const auto on = [&](const QDateTime& t) { return QJsonObject{{"on", true}, {"until", until(t)}}; };
        const QString off = "Silences notifications. Emergencies like ransomware still get through.";
        // `known` separates this row from the next: here there is no state at all, there an empty
        // one is parsed. Both must read as off.
        QTest::newRow("no state") << QJsonObject() << false << "off" << off;
        QTest::newRow("empty object") << QJsonObject() << true << "off" << off;
        // `always` counts only together with `on`.
        QTest::newRow("off but always")
            << QJsonObject{{"on", false}, {"always", true}} << true << "off" << off;
        QTest::newRow("on as text") << QJsonObject{{"on", "true"}} << true << "off" << off;
        QTest::newRow("45 min") << on(now.addSecs(45 * 60)) << true << "1h"
                                << "On until 2:45 PM. Emergencies still get through.";
        // The limit between the choices: from 14:00, 61 minutes (15:01) still reads as the
        // one-hour choice and 62 minutes (15:02) as "tomorrow". The extra minute leaves room for
        // an hour that was just started.
        QTest::newRow("61 min") << on(now.addSecs(61 * 60)) << true << "1h"
                                << "On until 3:01 PM. Emergencies still get through.";
        QTest::newRow("62 min") << on(now.addSecs(62 * 60)) << true << "tomorrow"
                                << "On until 3:02 PM. Emergencies still get through.";
        // `always` outranks `until`: the end a minute ahead appears neither in the choice nor in
        // the sentence.
        QTest::newRow("always") << QJsonObject{{"on", true},
                                               {"always", true},
                                               {"until", until(now.addSecs(60))}}
                                << true << "always"
                                << "On until you turn it off. Emergencies still get through.";
        QTest::newRow("always, no until") << QJsonObject{{"on", true}, {"always", true}} << true << "always"
                                          << "On until you turn it off. Emergencies still get through.";
        // On without a usable end is still shown as on, under the one-hour choice and with no time
        // in the sentence. An unreadable `until` is treated the same way.
        QTest::newRow("no until") << QJsonObject{{"on", true}} << true << "1h"
                                  << "On. Emergencies still get through.";
        QTest::newRow("until unreadable") << QJsonObject{{"on", true}, {"until", "soon"}} << true << "1h"
                                          << "On. Emergencies still get through.";
        // Choice and sentence follow different rules: 9.5 hours ahead makes the choice "tomorrow",
        // but the end is still today, so the sentence gives the time without a day.
        QTest::newRow("23:30 today") << on(QDateTime(now.date(), QTime(23, 30))) << true << "tomorrow"
                                     << "On until 11:30 PM. Emergencies still get through.";
        QTest::newRow("tomorrow 07:00")
            << on(QDateTime(now.date().addDays(1), QTime(7, 0))) << true << "tomorrow"
            << "On until 7:00 AM tomorrow. Emergencies still get through.";
        QTest::newRow("three days ahead")
            << on(QDateTime(now.date().addDays(3), QTime(7, 0))) << true << "tomorrow"
            << "On until 7:00 AM on 13 Mar 2026. Emergencies still get through.";
        // The 10th again, but of April. Comparing just the day of the month would take this for
        // today and leave out the date.
        QTest::newRow("same day next month")
            << on(QDateTime(QDate(2026, 4, 10), QTime(14, 30))) << true << "tomorrow"
            << "On until 2:30 PM on 10 Apr 2026. Emergencies still get through.";
        // An end in the past means off even though `on` is still true, so the page needs no new
        // answer from the engine when the time runs out.
        QTest::newRow("ended 5 min ago") << on(now.addSecs(-5 * 60)) << true << "off" << off;
        QTest::newRow("ended yesterday") << on(now.addDays(-1)) << true << "off" << off;
    }
    void doNotDisturb() {
        QFETCH(QJsonObject, state);
        QFETCH(bool, known);
        QFETCH(QString, choice);
        QFETCH(QString, text);
        // For the unknown case the optional stays empty and the row's state is not parsed.
        const std::optional<DndState> dnd = known ? std::optional(DndState::fromJson(state)) : std::nullopt;
        // Both calls get the same instant, so choice and sentence cannot fall on different sides
        // of an end time.
        QCOMPARE(SettingsTexts::dndChoice(dnd, fixedNow()), choice);
        QCOMPARE(SettingsTexts::dndText(dnd, fixedNow()), text);
    }

    void doNotDisturbToasts() {
        QCOMPARE(SettingsTexts::dndToast("off"), "Do not disturb is off. You'll see notifications again.");
        // The three ways of turning it on share one sentence, so the toast does not tell for how
        // long; the row's text does.
        for (const char* choice : {"1h", "tomorrow", "always"})
            QCOMPARE(SettingsTexts::dndToast(choice),
                     "Do not disturb is on. Talvix keeps protecting you quietly.");
    }
};

// Nothing here creates a widget, so the main without a GUI is enough.
TALVIX_TEST_GUILESS_MAIN(SettingsTextsTest)
#include "settings_texts_test.moc"
