// The privacy page against the demo engine: its reads card by card, the retry of what is
// missing, its actions, and the shredder with the file dialogs answered by the test.

#include "card_test_support.h"
#include "core/engine/status_controller.h"
#include "features/privacy/data_leak_card.h"
#include "features/privacy/guard_cards.h"
#include "features/privacy/privacy_page.h"
#include "features/privacy/scam_shield_card.h"
#include "features/privacy/shredder_card.h"
#include "features/privacy/trust_card.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/entry_field.h"
#include "kit/feature_card.h"
#include "kit/file_dialogs.h"
#include "kit/talvix_switch.h"
#include "support/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

using namespace talvix;
using namespace talvix::test;

namespace {

// Returns the path of each fault the engine still holds. A fault set with count 1 leaves this list
// once a request has hit it, so tests read it both to learn that a request has arrived and to
// prove that one was not sent.
QStringList activeFaultPaths(const DemoEngineProcess& engine) {
    QStringList out;
    for (const QJsonValue& f : engine.get("/demo/fault").object()["faults"].toArray())
        out << f["path"].toString();
    return out;
}

// Waits for `spy` while moving the engine's clock on (its long jobs take seconds of its time).
bool privacyPageWaitAdvancing(QSignalSpy& spy, const DemoEngineProcess& engine) {
    // qWaitFor runs the event loop between two calls of the lambda, which is when the signal can
    // reach the spy. The 8000 ms limit is real time, not the engine's.
    return QTest::qWaitFor(
        [&] {
            // Checked before the clock is moved, so a signal that came during the last pause ends
            // the wait without another step of engine time.
            if (spy.count() > 0)
                return true;
            engine.advance(1);
            return spy.count() > 0;
        },
        8000);
}

} // namespace

// Tests of the whole page and of the shredder card by itself, both on top of one rig that holds
// the engine, the client, the status controller and the window. Qt Test builds this object once,
// so the rig is started and cleaned up around each test function instead of in a constructor.
class PrivacyPageTest : public QObject {
    Q_OBJECT
    PageRig m_rig;

    // Hands a new page to the rig. The result is checked with QVERIFY in each test, because a
    // failed QVERIFY returns only from the function it stands in and could not stop the caller
    // from here.
    PrivacyPage* openPage() { return m_rig.open(new PrivacyPage(*m_rig.status)); }

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // Runs before each test function, and before each row of a data-driven one. If the rig does
    // not start, Qt Test skips that function instead of running it without an engine.
    void init() { QVERIFY(m_rig.start()); }
    // Runs after a test function even when a failed check has returned from it early, which is why
    // the tests have no tidying code at their end.
    void cleanup() { m_rig.cleanup(); }

    // Clear empties the message and hides itself: the focus goes to the emptied field instead of
    // down the page to the shredder, and the page does not scroll.
    void clearHandsTheFocusToTheMessage() {
        PrivacyPage* page = openPage();
        QVERIFY(page);
        ScamShieldCard* card = page->scamShield();
        auto* area = page->findChild<QScrollArea*>();
        QVERIFY(area);
        area->ensureWidgetVisible(card->entry());
        card->entry()->setFocus(Qt::TabFocusReason);
        // The keys go to the widget that really has the focus, which may be a child inside the
        // entry. The focus check further down allows for the same two cases.
        QTest::keyClicks(QApplication::focusWidget(), "Your KYC is pending, click here");
        QTRY_VERIFY(card->clearButton()->isVisible());
        // The button must hold the focus when it hides: Qt then passes the focus on to the next
        // widget in the chain, and that is the jump this test looks for.
        card->clearButton()->setFocus(Qt::TabFocusReason);
        // Read after the button has taken the focus, so that scrolling caused by focusing it is
        // not blamed on the clear.
        const int scrolled = area->verticalScrollBar()->value();
        QTest::keyClick(card->clearButton(), Qt::Key_Space);
        QTRY_VERIFY(!card->clearButton()->isVisible());
        QVERIFY(card->entry()->isEmpty());
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && (focused == card->entry() || card->entry()->isAncestorOf(focused)));
        QCOMPARE(area->verticalScrollBar()->value(), scrolled);
    }

    void loadsEveryGuardCard() {
        PrivacyPage* page = openPage();
        QVERIFY(page);
        // The first load is expected to be over when openPage() returns, so these checks do not
        // wait.
        QVERIFY(page->complete());
        QVERIFY(!page->retryTimer()->isActive());
        QVERIFY(!page->remoteCard()->waiting());
        QVERIFY(page->remoteCard()->alarm()->value()); // absent settings read as on
        QVERIFY(page->cameraCard()->alerts()->value());
        QCOMPARE(page->remoteCard()->card()->status(), std::optional<QString>("AnyDesk running, no session"));
        // Only the ending is compared, since the start of the line names whichever apps the engine
        // reports.
        QVERIFY(page->cameraCard()->card()->status()->endsWith(" in use right now"));
        QCOMPARE(page->extensionsCard()->card()->status(),
                 std::optional<QString>("1 extension needs your attention"));
        QVERIFY(buttonWithText(page->extensionsCard(), "Show all 7"));
        // The same button changes its text when clicked, so it is looked up again by the new text
        // instead of being kept in a variable.
        buttonWithText(page->extensionsCard(), "Show all 7")->click();
        QVERIFY(buttonWithText(page->extensionsCard(), "Show fewer"));
        QVERIFY(page->scamShield() && page->dataLeak() && page->shredder() && page->trust());
    }

    void endSessionToastsReloadsAndRefreshesTheStatus() {
        // Set before the page opens, so that its first read already finds a tool with somebody
        // connected.
        QVERIFY(m_rig.scenario("remote-session"));
        PrivacyPage* page = openPage();
        QVERIFY(page);
        const std::optional<QString> before = page->remoteCard()->card()->status();
        QVERIFY(before && before->endsWith(" is in a session with someone right now"));
        // The first word of the status line is the tool's name: "X is in a session with…" gives
        // "X", and the toast must then read "X ended.". This works for names of one word only.
        const QString name = before->section(' ', 0, 0);
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy acted(page, &PrivacyPage::acted);
        QSignalSpy refreshed(m_rig.status.get(), &StatusController::changed);
        buttonWithText(page->remoteCard(), "End session")->click();
        // The page has to be busy as soon as click() returns, before the event loop runs again.
        // Otherwise a second click could start another action in between.
        QVERIFY(page->busy());
        QVERIFY(!page->checkAgain()->isEnabled());
        QVERIFY(!page->remoteCard()->alarm()->active());
        QVERIFY(acted.wait(8000));
        QCOMPARE(toasts.message(0), name + " ended.");
        QCOMPARE(toasts.kind(0), ToastKind::success);
        QVERIFY(!page->busy());
        QVERIFY(!page->remoteCard()->card()->status()->endsWith(" is in a session with someone right now"));
        QVERIFY(!buttonWithText(page->remoteCard(), "End session"));
        // Counted, not waited for: the status refresh must already have happened by the time acted
        // is emitted.
        QVERIFY(refreshed.count() > 0);
        QVERIFY(m_rig.status->status());
    }

    // Ended from the keyboard, the tool's row is built again (then goes once the app closed): the
    // page stays where it was and the focus stays in the card instead of passing on along the chain.
    void endingAToolKeepsTheUsersPlace() {
        QVERIFY(m_rig.scenario("remote-session"));
        PrivacyPage* page = openPage();
        QVERIFY(page);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        privacy::RemoteCard* card = page->remoteCard();
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), 3000); // the grid's entrance is over
        // The order matters. Ending the session leaves the tool running with nobody connected, so
        // its row is built again with a "Close" button, and the second round presses that one.
        for (const char* text : {"End session", "Close"}) {
            QPushButton* button = buttonWithText(card, text);
            QVERIFY2(button, text);
            // The button near the top of the view: anything before it in the chain is out of view.
            page->scrollArea()->ensureWidgetVisible(button, 0, 0);
            // Puts the top of the button 8 px below the upper edge of the view: a button at y =
            // 500 in the content gives a scroll value of 492. The bar limits the value to its
            // range, so the real one is read back on the next line.
            bar->setValue(button->mapTo(page->scrollArea()->widget(), QPoint()).y() - 8);
            const int before = bar->value();
            // With the bar at 0, a jump to the top of the page would go unnoticed and the
            // comparison below would prove nothing.
            QVERIFY(before > 0);
            button->setFocus(Qt::TabFocusReason);
            QSignalSpy acted(page, &PrivacyPage::acted);
            QTest::keyClick(button, Qt::Key_Space);
            QVERIFY(acted.wait(8000));
            QCoreApplication::processEvents(); // the old row's deferred delete
            QCOMPARE(bar->value(), before);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY2(focus && card->isAncestorOf(focus), text);
            // After the first round the focus belongs on the button that replaced the pressed one.
            // After the second the row is gone, and the alarm switch in the same card takes the
            // focus.
            if (QByteArray(text) == "End session")
                QCOMPARE(qobject_cast<QPushButton*>(focus), buttonWithText(card, "Close"));
            else
                QCOMPARE(focus, card->alarm());
        }
    }

    void switchSavesAndARefusedSaveGoesBack() {
        PrivacyPage* page = openPage();
        QVERIFY(page);
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy acted(page, &PrivacyPage::acted);
        page->cameraCard()->alerts()->toggle();
        QVERIFY(acted.wait(8000));
        QCOMPARE(toasts.message(0), QStringLiteral("Camera and microphone alerts off."));
        QVERIFY(!page->cameraCard()->alerts()->value());
        // Asks the engine itself, so the test does not pass when only the switch on the page has
        // changed.
        QCOMPARE(m_rig.engine->get("/settings").object()["camera_mic_alerts"], QJsonValue(false));

        // Limited to PUT, so the save is refused while the GET of the reload that follows still
        // gets through.
        QVERIFY(m_rig.failNext("/settings", 1, "PUT"));
        page->remoteCard()->alarm()->toggle();
        // acted also comes after a refused save. The spy is the one from the first toggle, but
        // wait() looks only for a further signal.
        QVERIFY(acted.wait(8000));
        QCOMPARE(toasts.kind(1), ToastKind::error);
        QVERIFY(page->remoteCard()->alarm()->value()); // the reload brings the old value back
        // If the refused value had stayed, the status would say that the alarm is off.
        QCOMPARE(page->remoteCard()->card()->status(), std::optional<QString>("AnyDesk running, no session"));
    }

    // Two actions at once: the one that ends first leaves the page busy until the other has ended.
    void overlappingActionsKeepThePageBusyUntilTheLast() {
        PrivacyPage* page = openPage();
        QVERIFY(page);
        // The second action needs this button, so it must be there before the first one is
        // started.
        QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(page->extensionsCard(), "Review"), 30000);
        // The switch's save is held by the engine until the test lets it go.
        QVERIFY(
            m_rig.engine->fault({{"path", "/settings"}, {"method", "PUT"}, {"mode", "hang"}, {"count", 1}}));
        QSignalSpy acted(page, &PrivacyPage::acted);
        page->cameraCard()->alerts()->toggle();
        QVERIFY(page->busy());
        QTRY_VERIFY_WITH_TIMEOUT(activeFaultPaths(*m_rig.engine).isEmpty(), 30000); // the save is held
        buttonWithText(page->extensionsCard(), "Review")->click();
        // This can only be the signal of the Review action, because the save gets no answer while
        // the engine holds it.
        QVERIFY(acted.wait(30000));
        QVERIFY(page->busy());
        QVERIFY(!page->checkAgain()->isEnabled());
        // Clearing the faults also lets go of the held request, so the save can end and bring the
        // second acted signal.
        QVERIFY(m_rig.engine->clearFaults());
        QTRY_VERIFY_WITH_TIMEOUT(acted.count() == 2, 30000);
        QVERIFY(!page->busy());
        QVERIFY(page->checkAgain()->isEnabled());
    }

    // A read that fails holds only its own card; one timer reads again only what is missing.
    void aFailedReadHoldsOnlyItsCard_data() {
        // The three bool columns say which cards must wait. The camera card needs /guard/privacy,
        // the remote card /guard/remote, and both need /settings for their switches, so the last
        // row holds two cards with one failed read.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("extensions");
        QTest::newRow("uses refused") << "/guard/privacy"
                                      << "error" << false << true << false;
        QTest::newRow("tools malformed") << "/guard/remote"
                                         << "malformed" << true << false << false;
        QTest::newRow("extensions refused") << "/guard/extensions"
                                            << "error" << false << false << true;
        QTest::newRow("settings refused") << "/settings"
                                          << "error" << true << true << false;
    }
    void aFailedReadHoldsOnlyItsCard() {
        QFETCH(QString, path);
        QFETCH(QString, mode);
        QFETCH(bool, remote);
        QFETCH(bool, camera);
        QFETCH(bool, extensions);
        // Set before the page is built, so that it hits the first load. With count 1 it is used up
        // there and the retry succeeds.
        QVERIFY(m_rig.engine->fault({{"path", path}, {"method", "GET"}, {"mode", mode}, {"count", 1}}));
        ToastSpy toasts(m_rig.window.get());
        PrivacyPage* page = openPage();
        QVERIFY(page);
        QVERIFY(!page->complete());
        const QList<std::pair<privacy::GuardCard*, bool>> cards{
            {page->remoteCard(), remote}, {page->cameraCard(), camera}, {page->extensionsCard(), extensions}};
        for (const auto& [card, waits] : cards) {
            QCOMPARE(card->waiting(), waits);
            QCOMPARE(card->waitingSentence().endsWith(" Trying again…"), waits);
        }
        // The cards with their own reads show at once.
        QTRY_VERIFY(page->scamShield()->isVisible());
        QTRY_VERIFY(page->dataLeak()->isVisible());
        QTRY_VERIFY(page->shredder()->isVisible());
        // A failed first load is told in the waiting cards alone. A toast comes only when a later
        // load fails, as aLaterFailureKeepsTheDataWithOneToast shows.
        QCOMPARE(toasts.spy.count(), 0);
        QVERIFY(page->retryTimer()->isActive());
        // Checked here because start(0) below overwrites the timer's interval.
        QCOMPARE(page->retryTimer()->interval(), PrivacyPage::kRetryMs);

        // A read that already came is not asked again: this fault stays unused.
        const QString other = path == "/guard/extensions" ? "/guard/privacy" : "/guard/extensions";
        QVERIFY(m_rig.engine->fault({{"path", other}, {"method", "GET"}, {"mode", "error"}, {"count", 1}}));
        // Made before the timer is started, so that the signal of the retry cannot be missed.
        QSignalSpy loaded(page, &PrivacyPage::loaded);
        page->retryTimer()->start(0); // the 3 s have passed
        QVERIFY(loaded.wait(5000));
        QVERIFY(page->complete());
        for (const auto& [card, waits] : cards)
            QVERIFY(!card->waiting());
        // The first fault was used up by the first load. The second is still listed, which proves
        // that the retry left that path alone.
        QCOMPARE(activeFaultPaths(*m_rig.engine), QStringList{other});
        QCOMPARE(toasts.spy.count(), 0);
    }

    void aLaterFailureKeepsTheDataWithOneToast() {
        PrivacyPage* page = openPage();
        QVERIFY(page);
        const std::optional<QString> remote = page->remoteCard()->card()->status();
        // Both faults are set after a load that succeeded, so the page already has data to keep.
        // Two reads fail, yet a single toast is expected.
        QVERIFY(m_rig.failNext("/guard/remote"));
        QVERIFY(m_rig.failNext("/guard/privacy"));
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy loaded(page, &PrivacyPage::loaded);
        page->checkAgain()->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(toasts.spy.count(), 1);
        QCOMPARE(toasts.kind(0), ToastKind::error);
        QCOMPARE(page->remoteCard()->card()->status(), remote);
        QVERIFY(!page->cameraCard()->waiting());
        // No card lacks data, so there is nothing for the retry timer to fetch.
        QVERIFY(!page->retryTimer()->isActive());
    }

    void leavingMidActionShowsTheToastAndNothingElse() {
        PrivacyPage* page = openPage();
        QVERIFY(page);
        // The delay keeps the answer back for 600 ms, so the page is already deleted when it
        // comes.
        QVERIFY(m_rig.engine->fault({{"path", "/guard/remote/*"}, {"mode", "slow"}, {"delay_ms", 600}}));
        ToastSpy toasts(m_rig.window.get());
        buttonWithText(page->remoteCard(), "Close")->click();
        // Deleted while the request is still out. The toast spy watches the window, which outlives
        // the page, and whatever handles the late answer must not touch the page any more.
        delete page;
        QTRY_VERIFY_WITH_TIMEOUT(toasts.spy.count() == 1, 5000);
        QCOMPARE(toasts.message(0), QStringLiteral("AnyDesk ended."));
    }

    // --- Shredder ---

    void shredderListsWithoutDuplicatesAndCancelSendsNothing() {
        auto* card = m_rig.show(new ShredderCard(m_rig.client.get()));
        QList<FileDialogRequest> asked;
        QList<QStringList> answers{
            {"C:/a.txt", "C:/b.txt", "C:/a.txt"}, {"C:/docs"}, {"C:/b.txt", "C:/docs/c.txt"}};
        // Answers each file dialog in place of the user, in the order of the list, one entry for
        // each click. takeFirst() needs a list that is not empty, so there must be as many answers
        // as dialogs.
        ScopedFileDialogHook hook([&](const FileDialogRequest& r, FileDialogAnswer answer) {
            asked << r;
            answer(answers.takeFirst());
        });
        QSignalSpy changed(card, &ShredderCard::changed);
        // isVisibleTo() asks whether the button would show if the card did, so the result does not
        // depend on the window being on screen.
        QVERIFY(!card->shredButton()->isVisibleTo(card));
        card->addFilesButton()->click();
        // wait() notices only signals that come after it is called. The test therefore relies on
        // the answer reaching the card through the event loop and not inside click().
        QVERIFY(changed.wait(2000));
        card->addFolderButton()->click();
        QVERIFY(changed.wait(2000));
        card->addFilesButton()->click();
        QVERIFY(changed.wait(2000));
        // The order is that of the first adding. The second a.txt and the later b.txt are dropped,
        // but docs/c.txt stays although its folder is listed too: only equal paths count as
        // duplicates. That leaves 2 + 1 + 1 = 4.
        QCOMPARE(card->paths(), QStringList({"C:/a.txt", "C:/b.txt", "C:/docs", "C:/docs/c.txt"}));
        QCOMPARE(asked.at(0).kind, FileDialogRequest::Kind::OpenFiles);
        QCOMPARE(asked.at(0).confirmText, QStringLiteral("Add to shredder"));
        QCOMPARE(asked.at(1).kind, FileDialogRequest::Kind::ChooseFolder);
        QCOMPARE(card->shredButton()->text(), QStringLiteral("Shred 4"));
        QVERIFY(card->list()->isVisibleTo(card));

        // A path is shown as it is in its tool tip.
        QTextDocument tip;
        tip.setHtml(plainToolTip("C:/<b>odd</b> & name"));
        QCOMPARE(tip.toPlainText(), QStringLiteral("C:/<b>odd</b> & name"));

        // The index counts from 0 in the order of paths(), so this takes out b.txt.
        card->remove(1);
        QCOMPARE(card->paths(), QStringList({"C:/a.txt", "C:/docs", "C:/docs/c.txt"}));

        // The question names the count; anything but "Shred" sends nothing.
        card->shredButton()->click();
        ModalOverlay* dialog = nullptr;
        // The dialog may appear only after some turns of the event loop, so the lambda looks again
        // until there is one and keeps the pointer.
        QVERIFY(QTest::qWaitFor([&] { return (dialog = m_rig.dialog()) != nullptr; }, 3000));
        QVERIFY(dialogTexts(dialog).contains("Shred 3 items?"));
        buttonWithText(dialog->content(), "Cancel")->click();
        QTRY_VERIFY(!m_rig.dialog());
        // There is no signal for something that does not happen, so a wrongly started shred gets
        // 100 ms to show itself before the checks.
        QTest::qWait(100);
        QVERIFY(!card->busy());
        QCOMPARE(card->paths().size(), 3);
        QVERIFY(!card->outcome());
    }

    void shredderShredsAndEmptiesTheListAlsoInPart() {
        auto* card = m_rig.show(new ShredderCard(m_rig.client.get()));
        ScopedFileDialogHook hook([](const FileDialogRequest&, FileDialogAnswer answer) {
            // The engine treats the three paths differently: the second counts as in use and the
            // third as protected, so a single request covers all parts of the summary.
            answer({"C:/Users/Sam/old-tax.pdf", "C:/Users/Sam/inuse-notes.docx", "C:\\Windows\\System32"});
        });
        QSignalSpy changed(card, &ShredderCard::changed);
        card->addFilesButton()->click();
        QVERIFY(changed.wait(2000));
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy shredded(card, &ShredderCard::shredded);
        card->shredButton()->click();
        ModalOverlay* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = m_rig.dialog()) != nullptr; }, 3000));
        buttonWithText(dialog->content(), "Shred")->click();
        QTRY_VERIFY(card->busy());
        QCOMPARE(card->shredButton()->text(), QStringLiteral("Shredding…"));
        QVERIFY(!card->addFilesButton()->isEnabled());
        // The job runs on the engine's own clock. Without moving that clock on, the wait would run
        // out.
        QVERIFY(privacyPageWaitAdvancing(shredded, *m_rig.engine));
        QVERIFY(!card->busy());
        // Done, though not all of it: the list is empty again, the summary says what was left.
        QVERIFY(card->paths().isEmpty());
        QVERIFY(!card->shredButton()->isVisibleTo(card));
        QVERIFY(card->outcome());
        QVERIFY(card->outcome()->contains(", 1 in use and left alone"));
        QVERIFY(card->outcome()->contains(", 1 protected Windows or Talvix items refused"));
        QCOMPARE(card->card()->status(), card->outcome());
        // The card keeps the safe colour even though the toast is of the error kind, because two
        // of the three items were left.
        QCOMPARE(card->card()->statusColorShown(), shield().safe);
        QCOMPARE(toasts.title(0), QStringLiteral("Shredded"));
        QCOMPARE(toasts.kind(0), ToastKind::error);
    }

    void shredderFailureKeepsTheList() {
        auto* card = m_rig.show(new ShredderCard(m_rig.client.get()));
        ScopedFileDialogHook hook([](const FileDialogRequest&, FileDialogAnswer answer) {
            answer({"C:/Users/Sam/a.txt", "C:/Users/Sam/b.txt"});
        });
        QSignalSpy changed(card, &ShredderCard::changed);
        card->addFilesButton()->click();
        QVERIFY(changed.wait(2000));
        // Set after the files are listed, so the fault is hit by the shred request itself.
        QVERIFY(m_rig.failNext("/shred"));
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy shredded(card, &ShredderCard::shredded);
        card->shredButton()->click();
        ModalOverlay* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = m_rig.dialog()) != nullptr; }, 3000));
        buttonWithText(dialog->content(), "Shred")->click();
        // shredded is emitted on failure as well, so it means that the attempt is over and not
        // that files are gone. The checks after it tell the two apart.
        QVERIFY(shredded.wait(5000));
        QCOMPARE(card->paths().size(), 2);
        QVERIFY(!card->outcome());
        QCOMPARE(toasts.kind(0), ToastKind::error);
    }

    void leavingMidShredShowsTheToast() {
        auto* card = m_rig.show(new ShredderCard(m_rig.client.get()));
        ScopedFileDialogHook hook(
            [](const FileDialogRequest&, FileDialogAnswer answer) { answer({"C:/Users/Sam/a.txt"}); });
        QSignalSpy changed(card, &ShredderCard::changed);
        card->addFilesButton()->click();
        QVERIFY(changed.wait(2000));
        ToastSpy toasts(m_rig.window.get());
        card->shredButton()->click();
        ModalOverlay* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = m_rig.dialog()) != nullptr; }, 3000));
        buttonWithText(dialog->content(), "Shred")->click();
        // Waits until the job is under way. Deleting the card earlier would test a shred that had
        // not started.
        QTRY_VERIFY(card->busy());
        delete card;
        QTest::qWait(100);
        // The engine's clock moves on only now, after the card is gone, so the job ends with no
        // card left to receive the result.
        QVERIFY(m_rig.engine->advance(4));
        QTRY_VERIFY_WITH_TIMEOUT(toasts.spy.count() == 1, 5000);
        QCOMPARE(toasts.message(0), QStringLiteral("1 files shredded."));
        QCOMPARE(toasts.kind(0), ToastKind::success);
    }
};

TALVIX_TEST_MAIN(PrivacyPageTest)
#include "privacy_page_test.moc"
