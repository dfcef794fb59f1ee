// The behaviour-protection card against the demo engine: both tiles and the recent list, the
// switches and decisions with their toasts, the first load retried by the polls, later failures
// keeping the view, and a guards document it cannot show.

#include "card_test_support.h"
#include "features/dashboard/guards_card.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/glass_panel.h"
#include "kit/kit_test_support.h"
#include "kit/talvix_switch.h"
#include "support/test_main.h"

#include <QPointer>
#include <QSignalSpy>

using namespace talvix;
using namespace talvix::test;

// Each test starts a fresh rig, sets up the engine's scenario or a one-off failure, shows a card
// and then waits on its signals: loaded or loadFailed for a load, actionEnded for a switch or a
// decision. Results are read from two sides, the data the card holds and the widgets it shows, so
// a view that lags behind its data is caught. Scenarios and failures go in before the request they
// are meant for.
class GuardsCardTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

    // Returns null when the first load has not finished within 5 s, so callers check the pointer
    // before they use it. The spy can be made after the card is shown because the answer needs the
    // event loop, which runs again in wait().
    GuardsCard* loadedCard() {
        auto* c = m_rig.show(new GuardsCard(m_rig.client.get()));
        QSignalSpy loaded(c, &GuardsCard::loaded);
        return loaded.wait(5000) ? c : nullptr;
    }
    // Runs pending events before it searches, so a caller that must see a state from before the
    // next answer has to read it first. Hidden rows are skipped; null means no visible row has
    // that id.
    static QWidget* rowOf(const QWidget* c, const QString& id) {
        QCoreApplication::processEvents();
        for (QWidget* w : c->findChildren<QWidget*>("recentRow"))
            if (w->isVisibleTo(c) && w->property("itemId").toString() == id)
                return w;
        return nullptr;
    }
    // Reads the order from the card's data, not from its widgets. What is laid out on screen has
    // to be checked separately.
    static QStringList recentIds(const GuardsCard* c) {
        QStringList out;
        for (const QJsonObject& item : c->recentItems())
            out << item.value("id").toString();
        return out;
    }

private slots:
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    // The 4 s poll runs only while the window is on screen: closed gate, no timer at all.
    void pollsOnlyWhileOnScreen() {
        ScriptedGate gate;
        GuardsCard* c = loadedCard();
        QVERIFY(c);
        QVERIFY(c->polling());
        // No events are run between the gate's change and the check, so the timer must stop and
        // start within the call itself.
        gate.close();
        QVERIFY(!c->polling());
        gate.open();
        QVERIFY(c->polling());
    }

    // A theme switch while the card shows: the tiles' status lines in the new foreground at 85 %,
    // the muted texts in the new muted colour, on screen too.
    void textsFollowARuntimeThemeSwitch_data() {
        QTest::addColumn<bool>("fromDark");
        QTest::newRow("dark to light") << true;
        QTest::newRow("light to dark") << false;
    }
    void textsFollowARuntimeThemeSwitch() {
        QFETCH(bool, fromDark);
        AppTheme::instance().setDark(fromDark, false);
        GuardsCard* c = loadedCard();
        QVERIFY(c);
        AppTheme::instance().setDark(!fromDark);
        // The switch can still be under way after the call returns. Colours compared before it
        // ends could be shades in between.
        QTRY_VERIFY_WITH_TIMEOUT(!AppTheme::instance().changing(), 3000);
        const QList<ElidedLabel*> statuses = c->findChildren<ElidedLabel*>("guardStatus");
        QCOMPARE(statuses.size(), 2);
        for (ElidedLabel* status : statuses)
            QCOMPARE(status->color(), withAlpha(AppTheme::instance().foreground(), 0.85));
        // Counts the labels that pass the text filter. Without the count, a reworded label would
        // be skipped and the loop would pass with nothing compared.
        int muted = 0;
        for (QLabel* l : c->findChildren<QLabel*>()) {
            if (!l->text().startsWith("Keeps password stealers") && l->text() != "Stop threats myself" &&
                !l->text().startsWith("Catches malware"))
                continue;
            ++muted;
            QCOMPARE(l->palette().color(QPalette::WindowText), shield().muted);
            // The palette alone doesn't prove a repaint, so the drawn ink is compared too, with a
            // tolerance of 40.
            QVERIFY2(closeColour(inkOnScreen(l), shield().muted, 40), qPrintable(l->text()));
        }
        QCOMPARE(muted, 3);
        // The theme is shared by the whole process, so it goes back to dark for the tests that
        // follow.
        AppTheme::instance().setDark(true, false);
    }

    void showsBothGuardsAndTheRecentList() {
        GuardsCard* c = loadedCard();
        QVERIFY(c);
        const QStringList shown = texts(c);
        QVERIFY(shown.contains("Behaviour protection"));
        // The title is in the default text colour, as the other cards' titles.
        QLabel* title = nullptr;
        for (QLabel* l : c->findChildren<QLabel*>())
            if (l->text() == "Behaviour protection")
                title = l;
        QVERIFY(title);
        QVERIFY(title->palette().color(QPalette::WindowText) != shield().brand);
        QCOMPARE(title->palette().color(QPalette::WindowText),
                 title->parentWidget()->palette().color(QPalette::WindowText));
        QVERIFY(shown.contains("Stop threats myself"));
        QVERIFY(shown.contains("Credential Guard"));
        QVERIFY(shown.contains("Attack Blocker"));
        QVERIFY(shown.contains("Recent"));
        QCOMPARE(recentIds(c), QStringList({"cg-1", "ab-1", "cg-2"}));
        // Nothing waits for the user: no decisions offered.
        QVERIFY(!buttonWithText(c, "Allow"));
        QVERIFY(!buttonWithText(c, "Remove"));
        const QStringList titles = lineTexts(c);
        QVERIFY(titles.contains("Copy of saved passwords deleted"));
        QVERIFY(titles.contains("FreeVideoConverter.exe tried to read Firefox passwords"));
        QVERIFY(titles.contains("Office document started a script"));
    }

    void decisionsAndTheirToasts() {
        // Set before the card exists, so that its first load already brings the items that wait
        // for a decision.
        QVERIFY(m_rig.scenario("guard-decisions"));
        GuardsCard* c = loadedCard();
        QVERIFY(c);
        QCOMPARE(recentIds(c).size(), 5);
        QSignalSpy ended(c, &GuardsCard::actionEnded);

        QWidget* credential = rowOf(c, "cg-w4");
        QVERIFY(credential);
        buttonWithText(credential, "Remove")->click();
        // The busy key is the item's id, a dash and the action. It is read straight after the
        // click, before rowOf runs events that could let the answer in.
        QCOMPARE(c->busy(), "cg-w4-remove");
        QVERIFY(!buttonWithText(rowOf(c, "ab-w4"), "Allow")->isEnabled()); // everything waits
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "Stopped and moved to Quarantine.");
        QVERIFY(c->busy().isEmpty());
        QVERIFY(!buttonWithText(rowOf(c, "cg-w4"), "Remove"));

        buttonWithText(rowOf(c, "ab-w4"), "Remove")->click();
        QVERIFY(ended.wait(5000));
        // The same button ends in another sentence here: removing a "cg" item reports Quarantine,
        // removing an "ab" item reports a stopped program.
        QTRY_COMPARE(m_rig.toast(), "The program was stopped.");

        // An attack alert that was only reported can still be allowed.
        buttonWithText(rowOf(c, "ab-r4"), "Allow")->click();
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "Allowed. Talvix won't stop it again.");
        QVERIFY(texts(rowOf(c, "ab-r4")).join(' ').contains("Allowed"));
    }

    // Rows stay the same widgets while their items stay; a row that comes later takes its place
    // by time, in the layout and in the Tab order, not the last place.
    void rowsStayAndNewOnesTakeTheirPlace() {
        QPushButton* before = nullptr;
        QPushButton* after = nullptr;
        // The two outer buttons mark where the Tab walk starts and where it must end.
        auto* c = m_rig.showBetween(new GuardsCard(m_rig.client.get()), &before, &after);
        QSignalSpy loaded(c, &GuardsCard::loaded);
        QVERIFY(loaded.wait(5000));
        // Keyboard focus moves only in an active window, and the Tab walk below depends on it.
        QVERIFY(QTest::qWaitForWindowActive(m_rig.window.get()));
        // Guarded pointers turn null when their widget is deleted, so a removed row can be told
        // from a kept one without touching freed memory.
        QPointer<QWidget> first = rowOf(c, "cg-1");
        QPointer<QWidget> second = rowOf(c, "ab-1");
        QPointer<QWidget> dropped = rowOf(c, "cg-2");
        QVERIFY(first && second && dropped);
        QPointer<QWidget> panel = c->findChild<GlassPanel*>();

        QVERIFY(m_rig.scenario("guard-decisions"));
        // Asks at once instead of waiting for the timer. The list goes from cg-1, ab-1, cg-2 to
        // three new rows on top, then cg-1 and ab-1; cg-2 drops out.
        c->pollForTests();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(recentIds(c), QStringList({"cg-w4", "ab-w4", "ab-r4", "cg-1", "ab-1"}));
        QVERIFY(rowOf(c, "cg-1") == first);
        QVERIFY(rowOf(c, "ab-1") == second);
        QVERIFY(panel && c->findChild<GlassPanel*>() == panel);
        // Widgets released with deleteLater die only when this event is delivered, so it is sent
        // by hand before the check that the dropped row is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dropped);
        QStringList laidOut;
        for (QWidget* row : topToBottom(c, "recentRow"))
            laidOut << row->property("itemId").toString();
        QCOMPARE(laidOut, recentIds(c));

        // cg-1 and ab-1 add no stops because they offer no buttons. The new rows' buttons must
        // follow "Clear" in list order, although they were created last.
        QCOMPARE(
            controlNames(tabWalk(before, after)),
            QStringList({"autoBlock", "credentialTile switch", "attackTile switch", "Clear", "cg-w4 Allow",
                         "cg-w4 Remove", "ab-w4 Allow", "ab-w4 Remove", "ab-r4 Allow", "ab-r4 Remove"}));
        QVERIFY(QApplication::focusWidget() == after);

        // A decision changes its row in place: same widget, new words, no buttons.
        QPointer<QWidget> reported = rowOf(c, "ab-r4");
        QSignalSpy ended(c, &GuardsCard::actionEnded);
        buttonWithText(reported, "Allow")->click();
        QVERIFY(ended.wait(5000));
        QVERIFY(rowOf(c, "ab-r4") == reported);
        QVERIFY(texts(reported).join(' ').contains("Allowed"));
        QVERIFY(!buttonWithText(reported, "Allow"));
    }

    void failedDecisionShowsTheSentenceAndReloads() {
        QVERIFY(m_rig.scenario("guard-decisions"));
        GuardsCard* c = loadedCard();
        QVERIFY(c);
        QVERIFY(m_rig.failNext("/guards/attack/ab-w4/allow"));
        QSignalSpy ended(c, &GuardsCard::actionEnded);
        // Made after the first load, so its count covers only the reload that the failed decision
        // causes.
        QSignalSpy loaded(c, &GuardsCard::loaded);
        buttonWithText(rowOf(c, "ab-w4"), "Allow")->click();
        QVERIFY(ended.wait(5000));
        QTRY_VERIFY(!m_rig.toast().isEmpty());
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QVERIFY(loaded.count() >= 1); // reloaded after the failure too
        // The refused decision leaves the item undecided, and the button must be usable again once
        // the card is no longer busy.
        QVERIFY(buttonWithText(rowOf(c, "ab-w4"), "Allow")->isEnabled());
    }

    void switchesSaveTheSetting() {
        GuardsCard* c = loadedCard();
        QVERIFY(c);
        QCoreApplication::processEvents();
        auto* autoBlock = c->findChild<TalvixSwitch*>("autoBlock");
        QVERIFY(autoBlock && autoBlock->value());
        QSignalSpy ended(c, &GuardsCard::actionEnded);
        autoBlock->toggle();
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "Talvix only warns you; you decide every time.");
        QCOMPARE(c->settings()->value("guard_auto_block"), QJsonValue(false));
        QCoreApplication::processEvents();
        // The switch is looked up again, so the check holds whether or not the reload kept the
        // same widget.
        QVERIFY(!c->findChild<TalvixSwitch*>("autoBlock")->value());

        QWidget* tile = c->findChild<QWidget*>("credentialTile");
        tile->findChild<TalvixSwitch*>()->toggle();
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "Credential Guard is off.");
    }

    void clearKeepsWhatWaits() {
        QVERIFY(m_rig.scenario("guard-decisions"));
        GuardsCard* c = loadedCard();
        QVERIFY(c);
        QSignalSpy ended(c, &GuardsCard::actionEnded);
        buttonWithText(c, "Clear")->click();
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "Cleared. Anything still waiting for you stays.");
        // Of the five items only the two still waiting remain. ab-r4 goes as well, although it
        // offers Allow, because it was only reported.
        QCOMPARE(recentIds(c), QStringList({"cg-w4", "ab-w4"}));
    }

    void pollsRetryTheWholeFirstLoad() {
        // Only one GET of the settings fails; the guards request is left alone. The card must
        // still count the whole load as failed.
        QVERIFY(m_rig.failNext("/settings", 1, "GET"));
        auto* c = m_rig.show(new GuardsCard(m_rig.client.get()));
        QSignalSpy failed(c, &GuardsCard::loadFailed);
        QVERIFY(failed.wait(5000));
        QVERIFY(!c->settings());
        // A card that has never loaded takes up no height, so it leaves no empty frame on the
        // page.
        QCOMPARE(c->sizeHint().height(), 0);
        QSignalSpy loaded(c, &GuardsCard::loaded);
        c->pollForTests();
        QVERIFY(loaded.wait(5000));
        QVERIFY(c->guards() && c->settings());
        QVERIFY(texts(c).contains("Behaviour protection"));

        // Later, a failed poll keeps the view; a new catch shows on the next poll.
        QVERIFY(m_rig.failNext("/guards", 1, "GET"));
        // Now the guards request fails instead, after a good load, so there is a view to keep.
        c->pollForTests();
        QVERIFY(failed.wait(5000));
        QVERIFY(texts(c).contains("Behaviour protection"));
        QVERIFY(m_rig.scenario("guard-decisions"));
        c->pollForTests();
        QVERIFY(loaded.wait(5000));
        QVERIFY(recentIds(c).contains("cg-w4"));
        // Neither failed load may raise a toast; only the user's own actions do in these tests.
        QCOMPARE(m_rig.toast(), QString());
    }

    void protectedList_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList() << "your browsers";
        QTest::newRow("three") << QStringList({"Chrome", "Edge", "Firefox"}) << "Chrome, Edge, Firefox";
        // Three names are written out and the rest counted: five names give the first three "and 2
        // more".
        QTest::newRow("five") << QStringList({"Chrome", "Edge", "Firefox", "Opera", "Brave"})
                              << "Chrome, Edge, Firefox and 2 more";
    }
    void protectedList() {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(GuardsCard::protectedList(names), text);
    }
};

TALVIX_TEST_MAIN(GuardsCardTest)

#include "guards_card_test.moc"
