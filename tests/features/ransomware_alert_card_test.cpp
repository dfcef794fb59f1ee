// The ransomware-shield alert card against the demo engine: the alert's texts, the advice from
// the rollback count (including a count that fails), the confirmed actions with their toasts,
// and the texts of crafted alerts.

#include "card_test_support.h"
#include "features/dashboard/ransomware_alert_card.h"

#include "core/crash_log.h"
#include "kit/app_theme.h"
#include "kit/icon_view.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <stdexcept>

using namespace talvix;
using namespace talvix::test;

namespace {

// Asks the engine anew at each call, so a test sees what the engine holds at that moment and not
// what a card still shows. A missing or wrongly typed member turns into an empty object or array,
// which gives an empty list and not a failure.
QList<QJsonObject> alertsOf(const DemoEngineProcess& engine) {
    QList<QJsonObject> out;
    const QJsonObject status = engine.get("/status").object();
    for (const QJsonValue& v : status.value("ransomware_shield").toObject().value("alerts").toArray())
        out << v.toObject();
    return out;
}

} // namespace

// Qt Test runs init and cleanup around each test function and each data row, but on one and the
// same object. The rig and the counters are therefore set up anew in init. The common path is to
// pick a scenario, build a card with countedCard, click one of its buttons, answer the dialog,
// then wait for actionEnded before looking at toast and counters.
class RansomwareAlertCardTest : public QObject {
    Q_OBJECT

    CardRig m_rig;
    // Goes up by one for each call of the card's scan callback.
    int m_scans = 0;
    // Counts the refreshes that were begun, including those that end in an exception.
    int m_refreshes = 0;
    // Read when the refresh runs, not when the card is built, so it can be set at any moment
    // before the action.
    bool m_refreshThrows = false;

    // Builds a card from the engine's present alerts and returns it once its first rollback count
    // has ended, well or badly. A null result means that no count ended within 5 seconds, so
    // callers check the pointer before they use it.
    ShieldAlertCard* countedCard() {
        auto* c = new ShieldAlertCard(
            m_rig.client.get(), alertsOf(*m_rig.engine), [this] { ++m_scans; },
            [this]() -> QCoro::Task<> {
                // Counted before the throw, so that a refresh which fails is not mistaken for one
                // that never began.
                ++m_refreshes;
                if (m_refreshThrows)
                    throw std::runtime_error("the status went away");
                // Makes the lambda a coroutine. That also turns the throw above into an exception
                // held by the task, which comes out where the task is awaited and not at the plain
                // call.
                co_return;
            });
        // The spy is attached right after showing and before the event loop runs again; the wait
        // below then runs the loop in which the engine's answer arrives.
        m_rig.show(c);
        QSignalSpy counted(c, &ShieldAlertCard::counted);
        return counted.wait(5000) ? c : nullptr;
    }
    // A missing label gives an empty text, so a check for certain words fails instead of crashing
    // on a null pointer.
    QString advice(const ShieldAlertCard* c) {
        QLabel* l = labelNamed(c, "adviceText");
        return l ? l->text() : QString();
    }
    // Answers the open dialog: the filled action button, or Cancel.
    bool answer(bool yes, QStringList* shown = nullptr) {
        ModalOverlay* overlay = nullptr;
        // The dialog need not be open when the click returns, so this runs the event loop until
        // the rig finds one. The condition also stores the overlay for the lines below.
        if (!QTest::qWaitFor([&] { return (overlay = m_rig.dialog()) != nullptr; }, 5000))
            return false;
        // Read before the click, because the dialog may close and take its labels with it.
        if (shown)
            *shown = dialogTexts(overlay);
        QList<QPushButton*> buttons = overlay->content()->findChildren<QPushButton*>();
        // The comparison picks the button for both answers. With yes true it takes the first
        // button whose text is not "Cancel"; with yes false the test turns round and only "Cancel"
        // matches.
        for (QPushButton* b : buttons)
            if ((b->text() == "Cancel") != yes) {
                // The loop is left at once after the click, since the other pointers in the list
                // may no longer be valid when the dialog closes.
                b->click();
                return true;
            }
        return false;
    }

private slots:
    // A QVERIFY that fails here makes Qt Test skip the test function, so no test runs without a
    // started rig.
    void init() {
        QVERIFY(m_rig.start());
        m_scans = 0;
        m_refreshes = 0;
        m_refreshThrows = false;
    }
    void cleanup() { m_rig.cleanup(); }

    void explainsTheAlertAndOffersTheRestore() {
        QVERIFY(m_rig.scenario("ransomware"));
        ShieldAlertCard* c = countedCard();
        QVERIFY(c);
        // The optional keeps two cases apart: no value while there is no count, and a number, zero
        // included, once there is one.
        QCOMPARE(c->restorable(), std::optional<qint64>(5));
        const QStringList shown = texts(c);
        QVERIFY(shown.contains("WHAT HAPPENED"));
        // Only the start is compared, because the time of the alert follows.
        QVERIFY(labelNamed(c, "heading")->text().startsWith("A decoy file in Documents was modified at "));
        QCOMPARE(
            labelNamed(c, "programLine")->text(),
            "Busiest programs at the time: invoice_viewer.exe, OneDrive.exe. That alone doesn't make them "
            "the cause.");
        QVERIFY(advice(c).startsWith("5 of your files changed after the alert."));
        // Compares the whole list in order. The button for stopping a program is not in it yet; it
        // shows up after Details is clicked.
        QCOMPARE(buttonTexts(c),
                 QStringList({"Details", "Scan my PC", "Restore 5 files", "Nothing is wrong, clear it"}));
        buttonWithText(c, "Scan my PC")->click();
        QCOMPARE(m_scans, 1);

        buttonWithText(c, "Details")->click();
        QVERIFY(texts(c).contains("invoice_viewer.exe (process 6412), writing 3.5 MB/s"));
        QVERIFY(buttonWithText(c, "Stop invoice_viewer.exe"));
        QVERIFY(buttonWithText(c, "Show the decoy file in its folder"));
        QVERIFY(buttonWithText(c, "Hide details"));

        // Both spies stand before the click so that no signal is lost. The new count may end
        // before or after actionEnded is noticed, which is why the check further down accepts a
        // signal already recorded or waits for one.
        QSignalSpy ended(c, &ShieldAlertCard::actionEnded);
        QSignalSpy counted(c, &ShieldAlertCard::counted);
        buttonWithText(c, "Restore 5 files")->click();
        QStringList dialog;
        QVERIFY(answer(true, &dialog));
        QVERIFY(dialog.contains("Restore 5 files?"));
        QVERIFY(dialog.contains("Restore"));
        QVERIFY(ended.wait(5000));
        // The toast may appear a little after the signal, so the comparison is repeated until it
        // holds or times out.
        QTRY_COMPARE(m_rig.toast(), "Your files are back.");
        QCOMPARE(m_refreshes, 1);
        // The count is taken again: nothing left to restore.
        QVERIFY(counted.count() > 0 || counted.wait(5000));
        QCOMPARE(c->restorable(), std::optional<qint64>(0));
        QVERIFY(!buttonWithText(c, "Restore 5 files"));
    }

    // The other end of the advice: the count succeeds and finds nothing. The card then calls the
    // alert harmless, uses the calm colour and leaves out the restore button.
    void quietAlertIsMostLikelyHarmless() {
        QVERIFY(m_rig.scenario("ransomware-quiet"));
        ShieldAlertCard* c = countedCard();
        QVERIFY(c);
        QVERIFY(c->harmless());
        QVERIFY(advice(c).contains("most likely harmless"));
        QCOMPARE(c->findChild<IconView*>("adviceIcon")->color(), shield().safe);
        QCOMPARE(labelNamed(c, "programLine")->text(), "No program was writing files at the time.");
        QCOMPARE(buttonTexts(c), QStringList({"Details", "Scan my PC", "Nothing is wrong, clear it"}));
    }

    // Same scenario as the quiet alert, but the count itself fails. Zero files and an unknown
    // number must stay apart, or a failed request would tell the user that all is well.
    void aCountThatFailsIsNotHarmless() {
        QVERIFY(m_rig.scenario("ransomware-quiet"));
        // Set up before the card exists, because the card asks for its count once it is shown. The
        // failure is meant for one GET.
        QVERIFY(m_rig.failNext("/protection/rollback", 1, "GET"));
        ShieldAlertCard* c = countedCard();
        // A card comes back here although the request failed: the counted signal also marks the
        // end of a failed count.
        QVERIFY(c);
        QVERIFY(c->countFailed());
        QVERIFY(!c->harmless());
        QVERIFY(advice(c).startsWith("Talvix couldn't check whether your files changed after the alert."));
        QVERIFY(!advice(c).contains("harmless"));
        QCOMPARE(c->findChild<IconView*>("adviceIcon")->color(), shield().warning);
        // Guards against a failed count being treated as the number 0 and put into a button.
        QVERIFY(!buttonWithText(c, "Restore 0 files"));
    }

    void clearingAsksFirstAndCancelRunsNothing() {
        QVERIFY(m_rig.scenario("ransomware"));
        ShieldAlertCard* c = countedCard();
        QVERIFY(c);
        buttonWithText(c, "Nothing is wrong, clear it")->click();
        QVERIFY(answer(false));
        // Gives queued work a chance to run, so that a request wrongly started by Cancel would
        // have begun before the engine is asked.
        QCoreApplication::processEvents();
        QCOMPARE(alertsOf(*m_rig.engine).size(), 1);
        QVERIFY(!c->busy());

        // Created after the cancelled round, so it records only the confirmed one.
        QSignalSpy ended(c, &ShieldAlertCard::actionEnded);
        buttonWithText(c, "Nothing is wrong, clear it")->click();
        QStringList dialog;
        QVERIFY(answer(true, &dialog));
        QVERIFY(dialog.contains("Nothing is wrong?"));
        QVERIFY(dialog.contains("Yes, clear the alert"));
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "Alert cleared. The shield keeps watching.");
        // Asks the engine and not the card: the alert must be gone at its source, not merely
        // hidden.
        QCOMPARE(alertsOf(*m_rig.engine).size(), 0);
        QCOMPARE(m_refreshes, 1);
    }

    // An action the engine refuses ends with an error toast, leaves the page unrefreshed and makes
    // the buttons usable again.
    void failedActionShowsTheSentenceWithoutRefresh() {
        QVERIFY(m_rig.scenario("ransomware"));
        ShieldAlertCard* c = countedCard();
        QVERIFY(c);
        buttonWithText(c, "Details")->click();
        // Armed after the first count and just before the action, on the path that the stop button
        // calls.
        QVERIFY(m_rig.failNext("/speed/close"));
        QSignalSpy ended(c, &ShieldAlertCard::actionEnded);
        buttonWithText(c, "Stop invoice_viewer.exe")->click();
        QStringList dialog;
        QVERIFY(answer(true, &dialog));
        QVERIFY(dialog.contains("Stop invoice_viewer.exe?"));
        QVERIFY(ended.wait(5000));
        // The wording is left open here; that some text appears and that it is of the error kind
        // is what counts.
        QTRY_VERIFY(!m_rig.toast().isEmpty());
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QCOMPARE(m_refreshes, 0);
        QVERIFY(buttonWithText(c, "Scan my PC")->isEnabled());
    }

    void restoreOfNothingIsAnError() {
        QVERIFY(m_rig.scenario("ransomware"));
        ShieldAlertCard* c = countedCard();
        QVERIFY(c);
        // Another window restored the files meanwhile.
        QVERIFY(m_rig.engine->post("/protection/rollback/restore").status == 200);
        QSignalSpy ended(c, &ShieldAlertCard::actionEnded);
        // The button still says 5, because the card's count dates from before the other restore.
        // The card must go by the answer to its own request and not by that old number, else it
        // would announce restored files.
        buttonWithText(c, "Restore 5 files")->click();
        QVERIFY(answer(true));
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "No damaged files needed restoring.");
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
    }

    void newAlertListOfOtherLengthCountsAgain() {
        QVERIFY(m_rig.scenario("ransomware"));
        ShieldAlertCard* c = countedCard();
        QVERIFY(c);
        QSignalSpy counted(c, &ShieldAlertCard::counted);
        c->setAlerts(alertsOf(*m_rig.engine)); // same list: nothing
        // Running the scenario a second time adds to the first run: the engine now holds two
        // alerts, and the restorable files go from 5 to 5 + 5 = 10.
        QVERIFY(m_rig.scenario("ransomware"));
        c->setAlerts(alertsOf(*m_rig.engine));
        QVERIFY(counted.wait(5000));
        QCOMPARE(c->restorable(), std::optional<qint64>(10));
        QCOMPARE(c->findChildren<QWidget*>("alertEntry").size() > 0, true);
        // The last alert of the list comes first.
        QCoreApplication::processEvents();
        QStringList keys;
        // Visibility is asked relative to the card, so entries hidden inside it are left out
        // whether or not the window itself is on screen.
        for (QWidget* w : c->findChildren<QWidget*>("alertEntry"))
            if (w->isVisibleTo(c))
                keys << w->property("alertKey").toString();
        QCOMPARE(keys, QStringList({"sa-2", "sa-1"}));
    }

    // The crafted alerts go straight to the card's static text functions. Apart from the empty
    // one, each row carries just the members its case needs; without "at", the heading ends with
    // no time.
    void alertTexts_data() {
        QTest::addColumn<QJsonObject>("alert");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("program");
        // The same program twice among the suspects must be named once in the sentence.
        const QJsonArray twice{QJsonObject{{"name", "a.exe"}}, QJsonObject{{"name", "a.exe"}}};
        // The folder is the last piece before the file name: D:, Work, Documents, report.docx
        // gives Documents.
        QTest::newRow("backslashes") << QJsonObject{{"path", "D:\\Work\\Documents\\report.docx"},
                                                    {"reason", "protected decoy file modified"}}
                                     << "Documents"
                                     << "A decoy file in Documents was modified"
                                     << "No program was writing files at the time.";
        QTest::newRow("forward slashes, renamed")
            << QJsonObject{{"path", "/home/sam/Pictures/x.jpg"},
                           {"reason", "mass rename"},
                           {"suspects", twice}}
            << "Pictures"
            << "Many files in Pictures were renamed at once"
            << "Busiest programs at the time: a.exe. That alone doesn't make them the cause.";
        // A stopped program takes the place of the sentence about busy programs. The path has a
        // single piece, the file name, so no folder can be named.
        QTest::newRow("no separator, stopped") << QJsonObject{{"path", "report.docx"},
                                                              {"reason", "mass rename"},
                                                              {"stopped", QJsonObject{{"name", "evil.exe"}}}}
                                               << "a folder"
                                               << "Many files in a folder were renamed at once"
                                               << "Talvix stopped evil.exe.";
        // Empty pieces are no folder: a path at the root or with a doubled separator.
        QTest::newRow("at the root") << QJsonObject{{"path", "\\report.docx"}, {"reason", "mass rename"}}
                                     << "a folder"
                                     << "Many files in a folder were renamed at once"
                                     << "No program was writing files at the time.";
        // Once the escapes are resolved, two backslashes stand before the file name. The pieces
        // are C:, Work, an empty one and report.docx; skipping the empty one leaves Work.
        QTest::newRow("doubled separator")
            << QJsonObject{{"path", "C:\\Work\\\\report.docx"}, {"reason", "mass rename"}} << "Work"
            << "Many files in Work were renamed at once"
            << "No program was writing files at the time.";
        // An empty alert still gives full sentences. Without a reason the heading is the one for
        // renamed files.
        QTest::newRow("no path") << QJsonObject{} << "a folder"
                                 << "Many files in a folder were renamed at once"
                                 << "No program was writing files at the time.";
    }
    void alertTexts() {
        QFETCH(QJsonObject, alert);
        QFETCH(QString, folder);
        QFETCH(QString, heading);
        QFETCH(QString, program);
        QCOMPARE(ShieldAlertCard::folderOf(alert), folder);
        QCOMPARE(ShieldAlertCard::heading(alert), heading);
        QCOMPARE(ShieldAlertCard::programLine(alert), program);
    }

    void stampsAndRates() {
        // The date is written day first, and the clock time stays as the stamp has it, with no
        // shift to the local zone: 14:05Z gives 2:05 PM here, and 09:30+02:00 gives 9:30 AM below.
        QCOMPARE(ShieldAlertCard::stamp("2025-03-04T14:05:00Z"), "4/3/2025 at 2:05 PM");
        // Text that is no date comes back unchanged.
        QCOMPARE(ShieldAlertCard::stamp("yesterday"), "yesterday");
        QCOMPARE(ShieldAlertCard::heading(
                     {{"reason", "protected decoy file touched"}, {"at", "2025-03-04T09:30:00+02:00"}}),
                 "A decoy file in a folder was touched at 9:30 AM");
        // Bytes per second become megabytes of 1024 * 1024 bytes with one decimal: 3670016 /
        // 1048576 = 3.5.
        QCOMPARE(ShieldAlertCard::rate(3670016), "3.5");
        QCOMPARE(ShieldAlertCard::rate(0), "0.0");
        // An alert without an id is told apart by its time text.
        QCOMPARE(ShieldAlertCard::alertKey({{"at", "2025-01-01T00:00:00Z"}}), "2025-01-01T00:00:00Z");
    }

    // The card goes (the page is left, or a status read removes it) while an action waits for
    // the engine: the answer must not reach the card's members.
    void cardGoneWhileAnActionWaits_data() {
        // Each row names the button to click, the engine path that is held back and the toast that
        // must still come.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("done");
        QTest::newRow("restore") << "Restore 5 files"
                                 << "/protection/rollback/restore"
                                 << "Your files are back.";
        QTest::newRow("stop") << "Stop invoice_viewer.exe"
                              << "/speed/close"
                              << "invoice_viewer.exe was stopped.";
        QTest::newRow("dismiss") << "Nothing is wrong, clear it"
                                 << "/protection/alerts/dismiss"
                                 << "Alert cleared. The shield keeps watching.";
    }
    void cardGoneWhileAnActionWaits() {
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(QString, done);
        QVERIFY(m_rig.scenario("ransomware"));
        // A QPointer turns null when the card is deleted, so it never dangles for the rest of the
        // test.
        QPointer<ShieldAlertCard> c = countedCard();
        QVERIFY(c);
        buttonWithText(c, "Details")->click();
        // Holds back one answer for 800 ms, which leaves time to delete the card while the request
        // is under way.
        QVERIFY(m_rig.engine->fault({{"path", path}, {"mode", "slow"}, {"delay_ms", 800}, {"count", 1}}));
        buttonWithText(c, button)->click();
        QVERIFY(answer(true));
        // Busy shows that the action has begun. Deleting the card earlier would test a card with
        // nothing pending.
        QTRY_VERIFY(c->busy());
        delete c.data();
        // The action runs to its end without the card, and the user still learns the result.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.toast(), done, 5000);
        // Leaves time for a late refresh, which must not come from a card that is gone.
        QTest::qWait(50);
        QCOMPARE(m_refreshes, 0);
    }

    // An answer the card cannot read, or a refresh that fails in another way: the card leaves
    // its busy state, says so, and the failure goes to the crash log.
    void anyFailureEndsTheBusyState_data() {
        QTest::addColumn<QByteArray>("restored");
        QTest::addColumn<bool>("refreshThrows");
        // The answer is valid JSON with status 200, but "five" is a text where a number belongs.
        // In the other row the answer is good and the refresh callback throws.
        QTest::newRow("member of the wrong type") << QByteArray(R"({"restored":"five"})") << false;
        QTest::newRow("refresh fails") << QByteArray(R"({"restored":5})") << true;
    }
    void anyFailureEndsTheBusyState() {
        QFETCH(QByteArray, restored);
        QFETCH(bool, refreshThrows);
        TestHome home;
        // Done once the temporary home exists, because the log is later read from that folder.
        CrashLog::resetForTests();
        QFile token(home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("t");
        // Closing writes the token out to disk, so the file is complete before a client is made.
        token.close();
        FakeEngineServer fake;
        QVERIFY(fake.listen());
        // The order of the tests matters: the count path is also the beginning of the restore
        // path, so the longer one comes first. The other way round, a restore would get the
        // count's answer.
        fake.setHandler([restored](const RecordedRequest& r) {
            if (r.target.startsWith("/protection/rollback/restore"))
                return FakeAnswer::text(restored, 200, "application/json");
            if (r.target.startsWith("/protection/rollback"))
                return FakeAnswer::json(QJsonObject{{"restorable", 5}});
            return FakeAnswer::json(QJsonObject{});
        });
        EngineClient::TestOptions options;
        options.port = fake.port();
        options.listenerTrusted = [](quint16) { return true; };
        auto client = EngineClient::forTests(options);
        m_refreshThrows = refreshThrows;
        const QJsonObject alert{{"id", "a1"},
                                {"reason", "protected decoy file modified"},
                                {"path", "C:\\Users\\me\\Documents\\budget.xlsx"},
                                {"at", "2025-03-04T14:05:00Z"}};
        // Built by hand and not with countedCard, because it needs the client of the fake server
        // and a crafted alert.
        auto* c = new ShieldAlertCard(
            client.get(), {alert}, [] {},
            [this]() -> QCoro::Task<> {
                ++m_refreshes;
                if (m_refreshThrows)
                    throw std::runtime_error("the status went away");
                co_return;
            });
        m_rig.show(c);
        QSignalSpy counted(c, &ShieldAlertCard::counted);
        QVERIFY(counted.wait(5000));
        QSignalSpy ended(c, &ShieldAlertCard::actionEnded);
        buttonWithText(c, "Restore 5 files")->click();
        QVERIFY(answer(true));
        QVERIFY(ended.wait(5000));
        QVERIFY(!c->busy());
        QVERIFY(buttonWithText(c, "Scan my PC")->isEnabled());
        QTRY_COMPARE(m_rig.toast(), "Something went wrong. Please try again.");
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QFile log(home.file("app-errors.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("shield alert"));
        // The card holds a plain pointer to the client, which is a local variable. Deleting the
        // card here ends it before client, server and home go at the end of the function.
        delete c;
    }
};

TALVIX_TEST_MAIN(RansomwareAlertCardTest)

#include "kit/icon_view.h"
#include "ransomware_alert_card_test.moc"
