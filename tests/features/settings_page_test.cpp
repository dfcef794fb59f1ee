// The settings page against the demo engine: its load and what a failure shows, saves one after
// another with the engine's answer shown, refused changes, the scan-time picker, start with
// Windows, do not disturb, and the Appearance rows following the theme controller.

#include "core/engine/engine_client.h"
#include "core/now.h"
#include "core/theme/theme_controller.h"
#include "features/card_test_support.h"
#include "features/settings/settings_page.h"
#include "features/settings/settings_views.h"
#include "kit/choice_chips.h"
#include "kit/modal_overlay.h"
#include "kit/segmented_switch.h"
#include "kit/shadow.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::test;

namespace {

// What the tests here share on top of the common rig. They compare two sides that must agree: what
// the page shows, through its getters, and what the engine stores, read with engineSettings(). A
// change made with tap() or a switch is followed by settle() before the two are compared, because
// the page takes on a new value when the answer comes, not at the click.
struct SettingsPageRig : SettingsRig {
    // Runs the event loop until no save is pending, for up to 15 seconds, and gives false on
    // timeout, so callers wrap it in QVERIFY. With nothing pending it returns at once: the change
    // has to be counted as pending before this is called, or nothing is waited for.
    bool settle() {
        return QTest::qWaitFor([this] { return page->savesPending() == 0; }, 15000);
    }
    // Asks the engine afresh on every call, so it shows what was stored and not what the page
    // believes.
    QJsonObject engineSettings() const { return engine.get("/settings").object(); }
    // Writes to the engine past the page. The tests call it before open(), so that the page's load
    // finds these values. Anything but status 200 counts as a failure, a refused value included.
    bool put(const QJsonObject& changes) const {
        return engine.send("PUT", "/settings", QJsonDocument(changes).toJson(QJsonDocument::Compact))
                   .status == 200;
    }
    // Clicks with mouse events, so the chip's own input handling is covered too. QVERIFY leaves
    // only this helper when the chip is missing: the test is marked as failed, but its caller goes
    // on.
    void tap(const QString& choice, const QString& label) const {
        ChoiceChip* chip = page->choiceFor(choice)->chip(label);
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
    }
    // The overlay now open, or null. Those that report closed are passed over, even if they are
    // still children of the window, so waiting for null is how a test waits for a dialog to go
    // away.
    ModalOverlay* dialog() const {
        for (ModalOverlay* overlay : window.findChildren<ModalOverlay*>())
            if (!overlay->closed())
                return overlay;
        return nullptr;
    }
};

// Keeps the page's order, so a single comparison covers which sections exist and how they are
// arranged.
QStringList sectionTitles(const SettingsPage* page) {
    QStringList titles;
    for (const settings::Section* section : page->sections())
        titles << section->title();
    return titles;
}

} // namespace

// A test with a rig checks that the engine started, prepares values, opens the page, acts, settles
// and compares. Where a fault is set matters: before open() it strikes the load, after open() it
// strikes a save. The last two tests need no engine and build their widgets directly.
class SettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test and every data row, also after a failed one, so the
    // shifted clock of doNotDisturbEndsWhileShown cannot leak into the tests that follow.
    void cleanup() { setNowForTests({}); }

    // Every section in order, every row from the engine's document, do not disturb from the status.
    void loadsEverything() {
        SettingsPageRig rig;
        // A failed start is reported here in the engine's own words, before it can show up as a
        // confusing failure further down.
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        // These differ from what the demo engine starts with (every 4 hours, all alerts), so the
        // checks below pass only if the page read the document and did not fall back on its own
        // defaults.
        QVERIFY(rig.put({{"quiet_mode", true}, {"auto_update_hours", 1}, {"alert_level", "warnings"}}));
        QVERIFY(rig.open());
        QVERIFY(!rig.page->loadError());
        // Both sides are optionals because QCOMPARE wants equal types; a page that holds no
        // document then fails the comparison instead of being dereferenced.
        QCOMPARE(rig.page->settingsDocument(), std::optional(rig.engineSettings()));
        // Start with Windows is read from /autostart, not from the settings document, so the
        // comparison above does not cover it.
        QCOMPARE(rig.page->autostart(), std::optional(true));
        QVERIFY(rig.page->dnd().has_value());
        QVERIFY(rig.page->scrollArea()->isVisible());
        QCOMPARE(sectionTitles(rig.page),
                 QStringList({"Permissions", "Appearance", "Protection", "Scans and updates", "Exclusions",
                              "Performance and alerts"}));
        QVERIFY(rig.page->switchFor("quiet_mode")->value());
        QVERIFY(!rig.page->switchFor("auto_clean")->value());
        QVERIFY(rig.page->switchFor("autostart")->value());
        QVERIFY(rig.page->switchFor("taskbar_pet")->value());
        // There is no separate flag for the daily scan: the switch is on because the document
        // holds a time, here 13:00, which the chip shows as 1:00 PM.
        QVERIFY(rig.page->switchFor("scheduled_scan_time")->value());
        QCOMPARE(rig.page->scanChip()->text(), QString("1:00 PM"));
        QCOMPARE(rig.page->rowFor("scheduled_scan_time")->subtitle(),
                 QString("Every day at 1:00 PM. Postponed while you play or present."));
        // Goes from the selected index to the chip's label, so the stored 1 is proved to end up as
        // "Hourly" whatever place that chip has in the row.
        QCOMPARE(rig.page->choiceFor("auto_update_hours")
                     ->chips()[rig.page->choiceFor("auto_update_hours")->selectedIndex()]
                     ->label(),
                 QString("Hourly"));
        QCOMPARE(rig.page->choiceFor("heuristic_threshold")->selectedIndex(), 1);
        QCOMPARE(rig.page->choiceFor("alert_level")->selectedIndex(), 1);
        // The start of the sentence is enough to tell the levels apart; the full wording is
        // compared in the settings texts' tests.
        QVERIFY(rig.page->rowFor("alert_level")->subtitle().startsWith("Threats, attacks and warnings"));
        QCOMPARE(rig.page->choiceFor("dnd")->selectedIndex(), 0);
        QCOMPARE(rig.page->rowFor("dnd")->subtitle(),
                 QString("Silences notifications. Emergencies like ransomware still get through."));
        // The sections' surfaces show: inside a panel is not the colour of the page around it.
        settings::Section* first = rig.page->sections().value(0);
        QVERIFY(first);
        // The picture is taken once and not retried, so the page first gets time to reach its
        // final look.
        QTest::qWait(300);
        const QImage shot = rig.window.grab().toImage();
        // Both points lie on the section's middle line: one 6 pixels above its bottom edge, the
        // other 40 below it. For a section 200 high these are y 194 and y 240 in its own
        // coordinates, mapped to the window because the grab shows the whole window.
        const QPoint inside = first->mapTo(&rig.window, QPoint(first->width() / 2, first->height() - 6));
        const QPoint around = first->mapTo(&rig.window, QPoint(first->width() / 2, first->height() + 40));
        // The grabbed image is in device pixels and the points are in logical ones. At 150 %
        // scaling the point (100, 200) is the pixel (150, 300).
        const QColor a = shot.pixelColor(inside * shot.devicePixelRatio());
        const QColor b = shot.pixelColor(around * shot.devicePixelRatio());
        // For a grey, QColor gives hue -1, so two greys differ by 0 in hue and the lightness alone
        // decides. A sum of more than 2 is asked for, which leaves out rounding differences.
        QVERIFY2(std::abs(a.lightness() - b.lightness()) + std::abs(a.hue() - b.hue()) > 2,
                 qPrintable(a.name() + " " + b.name()));
        auto* email = rig.page->findChild<QLabel*>("supportEmail");
        QVERIFY(email && email->text().contains('@'));
    }

    // A failed read of the document, the start flag or the exclusions leaves only the sentence.
    void aFailedLoadShowsOnlyTheSentence_data() {
        // The three reads the page cannot do without. A failing /status is no such case, as
        // statusFailing shows.
        QTest::addColumn<QString>("path");
        QTest::newRow("settings") << "/settings";
        QTest::newRow("start with Windows") << "/autostart";
        QTest::newRow("exclusions") << "/exclusions";
    }
    void aFailedLoadShowsOnlyTheSentence() {
        QFETCH(QString, path);
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        // Has to be set before open(), which runs the load that should fail.
        QVERIFY(rig.fault(path, "error", "GET", 2));
        // open() is true here although the load failed: it tells that the page has finished
        // loading, not that it has anything to show. Success is read from loadError().
        QVERIFY(rig.open());
        QVERIFY(rig.page->loadError().has_value());
        QVERIFY(rig.page->errorLabel()->isVisible());
        QCOMPARE(rig.page->errorLabel()->text(), *rig.page->loadError());
        // Both ways of showing no rows are accepted: a scroll area that was never made, and one
        // that is hidden.
        QVERIFY(!rig.page->scrollArea() || !rig.page->scrollArea()->isVisible());
    }

    void engineOff() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        // Stopped after the start was confirmed and before the page opens, so the load meets an
        // engine that is gone and not one that answers with an error. That case has a sentence of
        // its own.
        QVERIFY(rig.engine.stop());
        QVERIFY(rig.open());
        QCOMPARE(rig.page->errorLabel()->text(), QString("The Talvix engine is not running."));
        QVERIFY(rig.page->errorLabel()->isVisible());
    }

    // Without the status the page still shows, with do not disturb off, and a choice still works.
    void statusFailing() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.fault("/status", "error", "GET", 2));
        QVERIFY(rig.open());
        QVERIFY(!rig.page->loadError());
        // An empty optional means the state is unknown, which is not the same as a known "off",
        // though the row selects the same first chip for both.
        QVERIFY(!rig.page->dnd().has_value());
        QCOMPARE(rig.page->choiceFor("dnd")->selectedIndex(), 0);
        rig.tap("dnd", "For 1 hour");
        QVERIFY(rig.settle());
        // The state missing since the load is now filled in from the answer to the tap, so the row
        // no longer depends on the failed status.
        QCOMPARE(rig.page->choiceFor("dnd")->selectedIndex(), 1);
    }

    // The second change leaves only once the first is answered, and the page ends with both.
    void savesGoOneAtATime() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        // Set after open() so that it holds up the first save and not the load. The count of 1
        // leaves the second save at normal speed, which is what would let it overtake if the two
        // were sent together.
        QVERIFY(rig.fault("/settings", "slow", "PUT", 1, 1500));
        rig.page->switchFor("quiet_mode")->toggle();
        rig.page->switchFor("auto_clean")->toggle();
        // A change that still waits its turn is counted too, so settle() covers the whole queue
        // and not just the request under way.
        QCOMPARE(rig.page->savesPending(), 2);
        // Well short of the 1500 ms the first answer is held back, so the checks below run while
        // that save is still open.
        QTest::qWait(600);
        // Had the second gone out at once, the engine would hold it by now.
        QCOMPARE(rig.engineSettings()["auto_clean"], QJsonValue(false));
        // The switch keeps its old value until the answer is in; the toggle by itself does not
        // move it.
        QVERIFY(!rig.page->switchFor("quiet_mode")->value());
        QVERIFY(rig.settle());
        QVERIFY(rig.page->switchFor("quiet_mode")->value());
        QVERIFY(rig.page->switchFor("auto_clean")->value());
        QCOMPARE(rig.engineSettings()["quiet_mode"], QJsonValue(true));
        QCOMPARE(rig.engineSettings()["auto_clean"], QJsonValue(true));
        // The page holds the whole document as the engine now has it, with both changes, so the
        // second answer did not undo the first.
        QCOMPARE(rig.page->settingsDocument(), std::optional(rig.engineSettings()));
    }

    // An answer refreshes the rows in place: no widget made or deleted, scroll and focus stay.
    void answersUpdateInPlace() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QScrollBar* bar = rig.page->scrollArea()->verticalScrollBar();
        // The range is known only after the layout has run. Without a range the scroll check at
        // the end would compare 0 with 0 and prove nothing.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        TalvixSwitch* clean = rig.page->switchFor("auto_clean");
        clean->setFocus();
        // The keyboard's focus ring is drawn by a widget of its own, made when a key is first used.
        const auto count = [&] {
            int n = 0;
            for (QWidget* w : rig.page->findChildren<QWidget*>())
                n += w->objectName() != QLatin1String("talvixFocusRing");
            return n;
        };
        // Taken after scrolling and focusing but before the first change, so whatever differs
        // later comes from the answers.
        const int widgets = count();
        const int scrolled = bar->value();
        // Three changes are queued together, two for the settings and one for do not disturb. The
        // chips are tapped in code because a mouse click could move the focus that is compared
        // below.
        QTest::keyClick(clean, Qt::Key_Space);
        rig.page->choiceFor("alert_level")->chip("Critical only")->tap();
        rig.page->choiceFor("dnd")->chip("Until I turn it off")->tap();
        QVERIFY(rig.settle());
        QVERIFY(clean->value());
        QCOMPARE(rig.page->choiceFor("alert_level")->selectedIndex(), 2);
        QVERIFY(rig.page->rowFor("alert_level")->subtitle().startsWith("Only threats and attacks pop up."));
        // Equal counts alone could hide a widget replaced by another; that the switch kept in
        // `clean` still works and still has the focus covers this for its row.
        QCOMPARE(count(), widgets);
        QCOMPARE(bar->value(), scrolled);
        // The cast gives both arguments the same pointer type, which QCOMPARE requires.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(clean));
    }

    // Four things must stay as they were after a refusal: the switch, the page's document, the
    // engine's value and the number of messages, which is exactly one, of the error kind.
    void aRefusedSaveKeepsTheOldValue() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QVERIFY(rig.page->switchFor("detect_pup")->value());
        // A copy taken before the toggle, so the later comparison covers the whole document and
        // not just the key that was touched.
        const std::optional<QJsonObject> before = rig.page->settingsDocument();
        QVERIFY(rig.fault("/settings", "error", "PUT", 1));
        rig.page->switchFor("detect_pup")->toggle();
        QVERIFY(rig.settle());
        QCOMPARE(rig.toasts.size(), 1);
        QCOMPARE(rig.kinds.value(0), ToastKind::error);
        QVERIFY(rig.page->switchFor("detect_pup")->value());
        QCOMPARE(rig.page->settingsDocument(), before);
        QCOMPARE(rig.engineSettings()["detect_pup"], QJsonValue(true));
    }

    // A picked chip writes its value; the selected one sends nothing.
    void choices_data() {
        // `line` names the row and `key` the setting that is written. An empty key marks a row
        // whose chip is already selected, where no write is expected.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("written");
        QTest::newRow("daily") << "auto_update_hours"
                               << "Daily"
                               << "auto_update_hours" << QJsonValue(24);
        QTest::newRow("never") << "auto_update_hours"
                               << "Never"
                               << "auto_update_hours" << QJsonValue(0);
        // The chip's word stands for a number in the document: "Strict" is stored as 40, just as
        // "Daily" is 24 and "Never" is 0.
        QTest::newRow("strict") << "heuristic_threshold"
                                << "Strict"
                                << "heuristic_threshold" << QJsonValue(40);
        QTest::newRow("critical") << "alert_level"
                                  << "Critical only"
                                  << "alert_level" << QJsonValue("critical");
        // This row and the next rely on the demo engine's starting values, 4 hours and all alerts.
        // If those change, the chips are no longer the selected ones and the tap sends a save.
        QTest::newRow("selected hours") << "auto_update_hours"
                                        << "Every 4 hours"
                                        << "" << QJsonValue();
        QTest::newRow("selected level") << "alert_level"
                                        << "Everything"
                                        << "" << QJsonValue();
    }
    void choices() {
        QFETCH(QString, line);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QJsonValue, written);
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        rig.tap(line, label);
        // The count is read right after the click, with no waiting, because a change is counted as
        // pending at the moment of the tap.
        if (key.isEmpty()) {
            QCOMPARE(rig.page->savesPending(), 0);
            return;
        }
        QCOMPARE(rig.page->savesPending(), 1);
        QVERIFY(rig.settle());
        QCOMPARE(rig.engineSettings()[key], written);
        ChoiceChips* chips = rig.page->choiceFor(line);
        // Closes the circle: the stored value, read back from the answer, selects the chip that
        // was clicked.
        QCOMPARE(chips->chips()[chips->selectedIndex()]->label(), label);
    }

    // On and off share one key with the time. Off is stored as an empty text, not as false, and
    // switching on writes 13:00, so the row can work out its state from that text alone.
    void dailyScanSwitch() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        rig.page->switchFor("scheduled_scan_time")->toggle();
        QVERIFY(rig.settle());
        QCOMPARE(rig.engineSettings()["scheduled_scan_time"], QJsonValue(""));
        // With no time stored there is nothing to show or pick, so the chip goes, and it comes
        // back with the time.
        QVERIFY(!rig.page->scanChip()->isVisible());
        QCOMPARE(rig.page->rowFor("scheduled_scan_time")->subtitle(), QString("Off"));
        rig.page->switchFor("scheduled_scan_time")->toggle();
        QVERIFY(rig.settle());
        QCOMPARE(rig.engineSettings()["scheduled_scan_time"], QJsonValue("13:00"));
        QVERIFY(rig.page->scanChip()->isVisible());
    }

    // The picker is on the 12-hour clock, as the row's chip: it opens at the stored time, and OK
    // without a change writes the stored text again. (A text that is no time, which the demo engine
    // refuses to store, opens at 13:00: the settings texts' table.)
    void scanTimePickerOpensAt_data() {
        // The hour runs from 1 to 12 and needs the period to be complete: 00:30 is 12, 30 and AM,
        // while 12:00 is 12, 0 and PM. Midnight and noon are the cases where taking the hour
        // modulo 12 would wrongly give 0.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("saved");
        QTest::newRow("midnight") << "00:00" << 12 << 0 << "AM"
                                  << "00:00";
        QTest::newRow("half past midnight") << "00:30" << 12 << 30 << "AM"
                                            << "00:30";
        QTest::newRow("noon") << "12:00" << 12 << 0 << "PM"
                              << "12:00";
        QTest::newRow("one in the afternoon") << "13:00" << 1 << 0 << "PM"
                                              << "13:00";
        QTest::newRow("five past seven") << "07:05" << 7 << 5 << "AM"
                                         << "07:05";
        QTest::newRow("a minute to midnight") << "23:59" << 11 << 59 << "PM"
                                              << "23:59";
    }
    void scanTimePickerOpensAt() {
        QFETCH(QString, stored);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, period);
        QFETCH(QString, saved);
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        // Has to come before open(), as the chip and the picker start from the document the page
        // loaded.
        QVERIFY(rig.put({{"scheduled_scan_time", stored}}));
        QVERIFY(rig.open());
        QTest::mouseClick(rig.page->scanChip(), Qt::LeftButton);
        ModalOverlay* picker = nullptr;
        // The assignment inside the condition is intended: the search is repeated until a dialog
        // is there, and the pointer that was found is kept for the lines below.
        QTRY_VERIFY((picker = rig.dialog()) != nullptr);
        auto* hourBox = picker->content()->findChild<QSpinBox*>("hour");
        auto* minuteBox = picker->content()->findChild<QSpinBox*>("minute");
        auto* periodSwitch = picker->content()->findChild<SegmentedSwitch*>("period");
        // The three controls are found by object name, so renaming one in the picker ends the test
        // here and not in a null access.
        QVERIFY(hourBox && minuteBox && periodSwitch);
        QCOMPARE(hourBox->value(), hour);
        // The hour is written without a leading zero and the minute with one: 07:05 shows "7" and
        // "05". The values alone would not reveal a wrong text.
        QCOMPARE(hourBox->text(), QString::number(hour));
        QCOMPARE(minuteBox->value(), minute);
        QCOMPARE(minuteBox->text(), QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0')));
        QCOMPARE(periodSwitch->current().toString(), period);
        for (QPushButton* b : picker->content()->findChildren<QPushButton*>())
            if (b->text() == "OK")
                QTest::mouseClick(b, Qt::LeftButton);
        // Closing comes before settle(): once the dialog has gone, OK has been handled and there
        // can be a save to wait for.
        QTRY_VERIFY(!rig.dialog());
        QVERIFY(rig.settle());
        QCOMPARE(rig.engineSettings()["scheduled_scan_time"], QJsonValue(saved));
    }

    // Cancel sends nothing; the steps, the minutes' two digits and AM or PM make the time sent.
    void scanTimePickerChanges() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.put({{"scheduled_scan_time", "21:30"}}));
        QVERIFY(rig.open());
        // Gives null when no dialog appears in time, and the caller checks that. QVERIFY cannot
        // stand inside, as its bare return does not fit a lambda that returns a value.
        const auto openPicker = [&]() -> ModalOverlay* {
            QTest::mouseClick(rig.page->scanChip(), Qt::LeftButton);
            ModalOverlay* overlay = nullptr;
            (void)QTest::qWaitFor([&] { return (overlay = rig.dialog()) != nullptr; });
            return overlay;
        };
        ModalOverlay* picker = openPicker();
        QVERIFY(picker);
        QPushButton* cancel = nullptr;
        for (QPushButton* b : picker->content()->findChildren<QPushButton*>())
            if (b->text() == "Cancel")
                cancel = b;
        // The button is looked up first and clicked afterwards, so a missing Cancel fails here by
        // itself and not as a dialog that will not close.
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!rig.dialog());
        // Nothing can be waited for when no save is expected, so a save sent by mistake gets a
        // short while to show up before the two checks.
        QTest::qWait(50);
        QCOMPARE(rig.page->savesPending(), 0);
        QCOMPARE(rig.engineSettings()["scheduled_scan_time"], QJsonValue("21:30"));

        picker = openPicker();
        QVERIFY(picker);
        // The second opening has a dialog with its own controls, so they are looked up again and
        // not reused from the cancelled one.
        auto* hour = picker->content()->findChild<QSpinBox*>("hour");
        hour->setValue(12);
        for (QPushButton* b : picker->content()->findChildren<QPushButton*>())
            if (b->accessibleName() == "Hour up")
                QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(hour->value(), 1); // past 12 the hours start again at 1
        // The ordinary step after the wrap: from 6 the button leads to 7, the hour that is sent in
        // the end.
        hour->setValue(6);
        for (QPushButton* b : picker->content()->findChildren<QPushButton*>())
            if (b->accessibleName() == "Hour up")
                QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(hour->value(), 7);
        picker->content()->findChild<QSpinBox*>("minute")->setValue(5);
        QCOMPARE(picker->content()->findChild<QSpinBox*>("minute")->text(), QString("05"));
        auto* period = picker->content()->findChild<SegmentedSwitch*>("period");
        // The picker opened on 21:30 and so on PM. With 7 and 05 set, AM makes the time 07:05;
        // left on PM it would be 19:05.
        period->segment("AM")->tap();
        QCOMPARE(period->current().toString(), QString("AM"));
        for (QPushButton* b : picker->content()->findChildren<QPushButton*>())
            if (b->text() == "OK")
                QTest::mouseClick(b, Qt::LeftButton);
        // The engine is polled first, because settle() alone could find nothing pending if the
        // save were not queued yet. settle() then waits until the page has the answer, which the
        // chip's text needs.
        QTRY_COMPARE(rig.engineSettings()["scheduled_scan_time"], QJsonValue("07:05"));
        QVERIFY(rig.settle());
        QCOMPARE(rig.page->scanChip()->text(), QString("7:05 AM"));
    }

    // Changes made before leaving still reach the engine in order; nothing is applied to the gone page.
    void leavingWhileASaveHangs() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        // One fault for each kind of request, so at the moment of leaving both a settings save and
        // a do-not-disturb change are without an answer, and auto_clean is still waiting behind
        // quiet_mode.
        QVERIFY(rig.fault("/settings", "hang", "PUT", 1));
        QVERIFY(rig.fault("/alerts/dnd", "hang", "POST", 1));
        rig.page->switchFor("quiet_mode")->toggle();
        rig.page->switchFor("auto_clean")->toggle();
        rig.page->choiceFor("dnd")->chip("For 1 hour")->tap();
        // Lets the first requests go out and get stuck, so that the page is deleted with saves
        // under way and not before any has left.
        QTest::qWait(200);
        // The rig's pointer is a guarded one that turns null with the deletion, as the next line
        // checks, so the page is not deleted a second time.
        delete rig.page.data();
        QVERIFY(!rig.page);
        QVERIFY(rig.engine.clearFaults());
        // auto_clean was second in the queue. Once it is stored quiet_mode must be stored too, so
        // the next line can compare without retrying.
        QTRY_COMPARE(rig.engineSettings()["auto_clean"], QJsonValue(true));
        QCOMPARE(rig.engineSettings()["quiet_mode"], QJsonValue(true));
        // The do-not-disturb answer came for a page that was gone: no toast.
        QTest::qWait(100);
        QVERIFY(!rig.toasts.contains("Do not disturb is on. Talvix keeps protecting you quietly."));
    }

    void startWithWindows() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        TalvixSwitch* autostart = rig.page->switchFor("autostart");
        // The good case first: the switch turns off and shows no toast. The check of `kinds`
        // further down can therefore expect a list with the one error in it.
        autostart->toggle();
        QVERIFY(rig.settle());
        QVERIFY(!autostart->value());
        QCOMPARE(rig.engine.get("/autostart").object()["enabled"], QJsonValue(false));
        QVERIFY(rig.toasts.isEmpty());

        // The last argument is the status the refusal carries, 403. It is set after the first
        // change, which has to get through.
        QVERIFY(rig.fault("/autostart", "error", "PUT", 1, 0, 403));
        autostart->toggle();
        QVERIFY(rig.settle());
        // The refused change was from off to on, so the switch, the page's flag and the engine
        // must all still say off.
        QVERIFY(!autostart->value());
        QCOMPARE(rig.page->autostart(), std::optional(false));
        QCOMPARE(rig.kinds, QList<ToastKind>({ToastKind::error}));
        QCOMPARE(rig.engine.get("/autostart").object()["enabled"], QJsonValue(false));
    }

    void doNotDisturb() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        rig.tap("dnd", "Off"); // selected: nothing
        QCOMPARE(rig.page->savesPending(), 0);

        rig.tap("dnd", "For 1 hour");
        QVERIFY(rig.settle());
        QCOMPARE(rig.toasts, QStringList({"Do not disturb is on. Talvix keeps protecting you quietly."}));
        QCOMPARE(rig.page->choiceFor("dnd")->selectedIndex(), 1);
        // Only the beginning is compared, as the time that follows depends on when the test runs.
        QVERIFY(rig.page->rowFor("dnd")->subtitle().startsWith("On until "));
        // Read from the engine's own status, so the row is not merely repeating what was tapped.
        QCOMPARE(rig.engine.get("/status").object()["dnd"].toObject()["on"], QJsonValue(true));

        QVERIFY(rig.fault("/alerts/dnd", "error", "POST", 1));
        rig.tap("dnd", "Until I turn it off");
        QVERIFY(rig.settle());
        QCOMPARE(rig.kinds.last(), ToastKind::error);
        // The refused choice leaves the earlier one in place: one hour stays selected, neither the
        // tapped chip nor "Off".
        QCOMPARE(rig.page->choiceFor("dnd")->selectedIndex(), 1);

        // The fault was meant for one request and is used up, so this change gets through.
        rig.tap("dnd", "Off");
        QVERIFY(rig.settle());
        QCOMPARE(rig.toasts.last(), QString("Do not disturb is off. You'll see notifications again."));
        QCOMPARE(rig.page->choiceFor("dnd")->selectedIndex(), 0);
    }

    // A timed mode that ends while the page is open reads off without another answer.
    void doNotDisturbEndsWhileShown() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        // The page's clock runs just short of an hour ahead, so the hour ends in a few seconds:
        // room enough for the tap's answer on a loaded machine before the end.
        const qint64 ahead = 3600 * 1000 - 8000;
        // Only this process sees the shifted clock; the engine counts the hour on its own. Tapped
        // at 14:00:00, the mode ends at 15:00:00, while the page already reads 14:59:52 and has 8
        // seconds left.
        setNowForTests([ahead] { return QDateTime::currentDateTime().addMSecs(ahead); });
        QVERIFY(rig.open());
        rig.tap("dnd", "For 1 hour");
        QVERIFY(rig.settle());
        QCOMPARE(rig.page->choiceFor("dnd")->selectedIndex(), 1);
        // The timeout is given explicitly because the usual 5 seconds of QTRY_COMPARE would run
        // out before the 8 seconds do.
        QTRY_COMPARE_WITH_TIMEOUT(rig.page->choiceFor("dnd")->selectedIndex(), 0, 30000);
        QCOMPARE(rig.page->rowFor("dnd")->subtitle(),
                 QString("Silences notifications. Emergencies like ransomware still get through."));
    }

    // Tiles and the mascot row follow changes made elsewhere; a tile sets the mode.
    void appearanceFollowsTheController() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        // Collects every selected tile and not just the first, so a comparison with a list of one
        // also proves that no second tile stayed selected.
        const auto selectedTile = [&] {
            QStringList out;
            for (const settings::ThemeTile* tile : rig.page->themeTiles())
                if (tile->selected())
                    out << tile->label();
            return out;
        };
        QCOMPARE(selectedTile(), QStringList({"Dark"}));
        // Changes the theme past the page, as another part of the app would, and awaits the task
        // before the tiles are read. From Dark the cycle leads to System.
        awaitTask(rig.theme->cycle());
        QCOMPARE(rig.theme->mode(), ThemeMode::System);
        QCOMPARE(selectedTile(), QStringList({"Same as Windows"}));
        awaitTask(rig.theme->setMascot(false));
        QVERIFY(!rig.page->switchFor("mascot")->value());

        const QList<settings::ThemeTile*> tiles = rig.page->themeTiles();
        QTest::mouseClick(tiles[0], Qt::LeftButton);
        // The click returns before the mode has to be set, so this is polled, unlike the awaited
        // calls above.
        QTRY_COMPARE(rig.theme->mode(), ThemeMode::Light);
        QCOMPARE(selectedTile(), QStringList({"Light"}));
        // The theme's choice ends up in ui.json in the app's home folder, and the file may appear
        // a little after the mode has changed.
        QTRY_VERIFY(QFile(QString::fromUtf8(qgetenv("TALVIX_HOME")) + "/ui.json").exists());
        rig.page->switchFor("mascot")->toggle();
        QTRY_VERIFY(rig.theme->mascot());
        QVERIFY(rig.page->switchFor("mascot")->value());
        // Neither the tile nor the mascot switch leaves a save pending: these go through the theme
        // controller and not through the page's queue.
        QCOMPARE(rig.page->savesPending(), 0);
    }

    // The row is a switch, but the setting is a text: off writes "off" and on writes "working".
    // The animation switch at the end stores a plain true or false.
    void taskbarMascot() {
        SettingsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        TalvixSwitch* pet = rig.page->switchFor("taskbar_pet");
        QVERIFY(pet->value());
        pet->toggle();
        QVERIFY(rig.settle());
        QCOMPARE(rig.engineSettings()["taskbar_pet"], QJsonValue("off"));
        QVERIFY(!pet->value());
        pet->toggle();
        QVERIFY(rig.settle());
        QCOMPARE(rig.engineSettings()["taskbar_pet"], QJsonValue("working"));
        QVERIFY(pet->value());
        rig.page->switchFor("alert_animation")->toggle();
        QVERIFY(rig.settle());
        QCOMPARE(rig.engineSettings()["alert_animation"], QJsonValue(false));
    }

    // A row's switch casts its shadow on the row and past the row's edge: the row's surface lies
    // beneath the shadow, and neither the row nor what holds it cuts it.
    void aSwitchShadowFallsOnItsRowAndBeyond() {
        // Owns everything below: the layout hands the section to this window and the widgets go
        // with it, so nothing is deleted by hand.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // Leaves free space around the section, so the row's edge is not also the window's edge.
        column->setContentsMargins(40, 40, 40, 40);
        auto* section = new settings::Section("tune", "Protection", "What runs");
        auto* sw = new TalvixSwitch(true, [](bool) {});
        auto* row =
            new settings::Row("shield", nullptr, "Real-time protection", "Scans files as they open", {sw});
        section->addRow(row);
        column->addWidget(section);
        window.resize(700, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents(); // the layers find their places
        const QImage shot = window.grab().toImage();
        // Both rectangles are brought into the window's coordinates, the ones the grabbed picture
        // is read in.
        const QRect s(sw->mapTo(&window, QPoint(0, 0)), sw->size());
        const QRect r(row->mapTo(&window, QPoint(0, 0)), row->size());
        // A condition for the measurement: the switch must end inside the row on the right and
        // below, or the points chosen next would not lie on the row's surface.
        QVERIFY(s.right() < r.right() && s.bottom() < r.bottom());
        // Sums the differences of the three channels: (40, 40, 40) against (35, 35, 34) gives 5 +
        // 5 + 6 = 16, which passes the limit of 12 used below.
        const auto distance = [&](QPoint a, QPoint b) {
            const QColor x = shot.pixelColor(a), y = shot.pixelColor(b);
            return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) +
                   std::abs(x.blue() - y.blue());
        };
        // On the row, just under the switch, against the row's plain surface near its left end.
        const QPoint underSwitch(s.center().x(), s.bottom() + 5);
        // At the same height as the point under the switch, so the two differ only in how far they
        // are from it.
        const QPoint plainRow(r.left() + 6, underSwitch.y());
        QVERIFY2(distance(underSwitch, plainRow) > 12, "the switch's shadow does not show on its row");
        // Past the row's edge the shadow is faint, but what holds its layer must not cut it.
        BackLayer* shadow = nullptr;
        for (BackLayer* layer : window.findChildren<BackLayer*>())
            if (layer->owner() == sw)
                shadow = layer;
        // The shadow is a layer of its own that knows the widget it belongs to, and is found that
        // way because it need not be the switch's child.
        QVERIFY(shadow);
        // Qt clips a child to its parent's rectangle. geometry() is in the parent's coordinates,
        // so if rect() contains it, no part of the shadow is cut off.
        QVERIFY2(shadow->parentWidget()->rect().contains(shadow->geometry()),
                 "the row cuts the switch's shadow");
    }

    // The bell's blurs are made once, however many icons and repaints there are.
    void motionBellIsBlurredOnce() {
        QWidget box;
        new QVBoxLayout(&box);
        box.layout()->addWidget(new settings::MotionBellIcon);
        box.layout()->addWidget(new settings::MotionBellIcon);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Read after the first showing, when both icons have had their chance to paint; the loop
        // must not raise it.
        const int made = settings::MotionBellIcon::picturesMade();
        for (int i = 0; i < 3; ++i) {
            // repaint() paints at once, whereas several update() calls could be merged into one
            // and test less.
            box.repaint();
            QCoreApplication::processEvents();
        }
        QCOMPARE(settings::MotionBellIcon::picturesMade(), made);
        // Two icons are on show, so a count of at most one means they share the picture.
        QVERIFY(made <= 1);
        const QImage picture = settings::MotionBellIcon::picture(1.0);
        // Sharp bell on the right, faint blurred copies to its left.
        QVERIFY(qAlpha(picture.pixel(12, 12)) > 200);
        // Alpha at the left edge must be there but below half of 255, so the trail is visible
        // without competing with the bell.
        const int faint = qAlpha(picture.pixel(1, 12));
        QVERIFY(faint > 0 && faint < 128);
        // Nothing at all is painted at the right edge, which shows that the blur trails to one
        // side and does not surround the bell.
        QCOMPARE(qAlpha(picture.pixel(21, 12)), 0);
    }
};

// The class with Q_OBJECT stands in a .cpp, so its moc output has to be included here, after the
// class, or the test slots would not link.
TALVIX_TEST_MAIN(SettingsPageTest)
#include "settings_page_test.moc"
