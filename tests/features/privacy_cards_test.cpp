// The privacy page's self-contained cards against the demo engine: Scam Shield, the data-leak
// check and the trust card.

#include "card_test_support.h"
#include "core/engine/engine_exception.h"
#include "features/privacy/data_leak_card.h"
#include "features/privacy/privacy_texts.h"
#include "features/privacy/scam_shield_card.h"
#include "features/privacy/trust_card.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entrance_fade.h"
#include "kit/entry_field.h"
#include "kit/feature_card.h"
#include "kit/pill_label.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>

using namespace talvix;
using namespace talvix::test;

namespace {

// The demo engine judges this text a scam. Several tests below rely on that verdict, so a change
// of wording has to keep it.
const QString kScam =
    QStringLiteral("URGENT: your KYC is blocked. Pay at once to refund@okaxis or call 9876543210");
// These two addresses are what the demo engine's list holds at the start, in this order: the first
// with 4 breaches, the second with none and never checked.
const QString kLeaky = QStringLiteral("sam.patel@example.com");
const QString kClean = QStringLiteral("sam.work@example.org");

// Icon buttons carry no text, so the tooltip tells them apart. A button hidden anywhere below root
// is passed over, and null comes back when nothing matches.
QToolButton* toolButton(QWidget* root, const QString& tooltip) {
    for (QToolButton* b : root->findChildren<QToolButton*>())
        if (b->toolTip() == tooltip && b->isVisibleTo(root))
            return b;
    return nullptr;
}

// An empty text means that no verdict box is there at all.
QString verdictHeading(const ScamShieldCard* card) {
    auto* heading = card->findChild<QLabel*>("verdictHeading");
    return heading ? heading->text() : QString();
}

// Waits for `spy` while moving the engine's clock on (its lookups take 1 to 3 s of its time).
bool waitAdvancing(QSignalSpy& spy, const DemoEngineProcess& engine) {
    // Polls for up to 8 s of real time and moves the engine's clock on by one at each poll, so a
    // lookup ends without its full delay. Create the spy just before the action: a signal it
    // already holds ends the wait at once.
    return QTest::qWaitFor(
        [&] {
            // Tested before the clock moves, so a signal that is already in costs no further
            // engine time.
            if (spy.count() > 0)
                return true;
            engine.advance(1);
            return spy.count() > 0;
        },
        8000);
}

// Keeps the order of the list, so the comparisons below check the order of the rows as well as
// their addresses.
QStringList emails(const QList<privacy::LeakReport>& reports) {
    QStringList out;
    for (const privacy::LeakReport& r : reports)
        out << r.email;
    return out;
}

} // namespace

// Shows real cards in a test window and drives them through their buttons and fields, with the
// demo engine answering. A test sets up its spy, acts, waits for the card's signal and then reads
// the card's state and the window's toast. The rig starts before every test and data row and is
// cleaned up after it. The leak tests count on finding the same two addresses each time, so a
// start has to bring back that state.
class PrivacyCardsTest : public QObject {
    Q_OBJECT
    CardRig m_rig;

private slots:
    // The theme is one shared instance, so setting it once before the first test covers them all.
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // When this check fails, Qt Test does not run the test function, so no test meets a rig that
    // did not start.
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    // --- Scam Shield ---

    void scamCheckShowsTheVerdictAndReplaysItsFadeForTheSameMessage() {
        auto* card = m_rig.show(new ScamShieldCard(m_rig.client.get()));
        QCOMPARE(card->card()->status(), std::optional<QString>("Checks SMS, WhatsApp and email messages"));
        QVERIFY(!card->clearButton()->isVisibleTo(card));
        // The spaces around the message matter: the field is compared with the same padded text
        // after the check, which shows that checking does not trim what the user typed.
        card->entry()->setText(QStringLiteral("  ") + kScam + QStringLiteral("  "));
        QVERIFY(card->clearButton()->isVisibleTo(card));
        QSignalSpy checked(card, &ScamShieldCard::checked);

        card->checkButton()->click();
        // Read straight after the click, before any event is handled, so the card has to turn busy
        // inside the click itself. That is what stops a quick second click.
        QVERIFY(card->busy());
        QVERIFY(!card->checkButton()->isEnabled());
        QVERIFY(checked.wait(5000));
        QVERIFY(card->answer());
        QCOMPARE(card->answer()->verdict, privacy::ScamVerdict::scam);
        QCOMPARE(verdictHeading(card), QStringLiteral("This is a scam"));
        QVERIFY(!card->card()->status()); // no status line while an answer is shown
        QVERIFY(card->checkButton()->isEnabled());
        QCOMPARE(card->entry()->text(), QStringLiteral("  ") + kScam + QStringLiteral("  ")); // sent as typed

        // A QPointer turns null when its object is destroyed. The next check removes this box, and
        // a plain pointer would then dangle.
        QPointer<EntranceFade> first = card->verdict();
        QVERIFY(first);
        QTRY_VERIFY(first->started());
        QCOMPARE(first->duration(), ScamShieldCard::kFadeMs);
        card->checkButton()->click();
        // wait() returns only for a signal that comes after the call, so the first check's signal
        // does not count here.
        QVERIFY(checked.wait(5000));
        QTRY_VERIFY(!first); // the old box goes
        QVERIFY(card->verdict());
        // The message has not changed, yet the new answer gets a new box with a fade of its own.
        // Reusing the old box would show the user no sign that the second check ran.
        QTRY_VERIFY(card->verdict()->started());
        QVERIFY(card->verdict() != first);
    }

    void scamVerdictHeadings_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("heading");
        QTest::newRow("scam") << kScam << "This is a scam";
        QTest::newRow("suspicious") << "You won a prize, reply to claim"
                                    << "This looks suspicious";
        QTest::newRow("safe") << "See you at dinner on Friday"
                              << "No warning signs found";
        QTest::newRow("not judged") << "unjudged: see you at dinner"
                                    << "No warning signs found";
    }
    // Each row's message makes the demo engine give one kind of answer, and the heading is
    // compared as the user reads it.
    void scamVerdictHeadings() {
        QFETCH(QString, message);
        QFETCH(QString, heading);
        auto* card = m_rig.show(new ScamShieldCard(m_rig.client.get()));
        card->entry()->setText(message);
        QSignalSpy checked(card, &ScamShieldCard::checked);
        card->checkButton()->click();
        QVERIFY(checked.wait(5000));
        QCOMPARE(verdictHeading(card), heading);
        // "What to do" is there even without advice.
        bool whatToDo = false;
        for (QLabel* l : card->verdict()->findChildren<QLabel*>())
            whatToDo = whatToDo || l->text() == "What to do";
        QVERIFY(whatToDo);
    }

    // A long pasted message with one link thousands of times: the tags stay few, the dangerous
    // link is among them, and the page still scrolls at once.
    void scamLongMessageKeepsFewTags() {
        QString message;
        // Builds 6000 links, of which 5999 are the same. The dangerous one is the 5000th, so a
        // card that simply tagged the first few links would miss it.
        for (int i = 0; i < 6000; ++i)
            message += i == 4999 ? QStringLiteral("http://kyc-update.top/now ")
                                 : QStringLiteral("https://bit.ly/x ");
        auto* area = new QScrollArea;
        // Lets the card take the width of the view, as a scrolled page does, and grow taller than
        // it once the answer is in.
        area->setWidgetResizable(true);
        auto* card = new ScamShieldCard(m_rig.client.get());
        area->setWidget(card);
        area->setFixedHeight(320); // shorter than the card with its answer
        m_rig.show(area);
        card->entry()->setText(message);
        QSignalSpy checked(card, &ScamShieldCard::checked);
        card->checkButton()->click();
        // The wait is longer than elsewhere because the whole long message has to be judged and
        // its answer laid out.
        QVERIFY(checked.wait(30000));
        QVERIFY(card->answer());
        // The answer keeps every repeat of a link, so cutting them down to a few tags is the
        // card's own work.
        QCOMPARE(card->answer()->links.size(), 6000);
        QWidget* tags = card->verdict()->findChild<QWidget*>("tags");
        QVERIFY(tags);
        QStringList texts;
        // Collects every pill inside the tag area, however deeply nested, so none escapes the
        // count.
        for (PillLabel* pill : tags->findChildren<PillLabel*>())
            texts << pill->text();
        QVERIFY2(texts.size() <= 25, qPrintable(QString::number(texts.size())));
        QVERIFY(texts.contains("kyc-update.top"));
        QVERIFY(texts.contains("bit.ly"));
        // A wheel step once cost seconds; a generous bound still tells the two apart.
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 5; ++i) {
            // An angle of -120 is one wheel notch downwards. The event goes straight to the
            // viewport, so the test does not depend on where the mouse pointer is.
            QWheelEvent wheel(QPointF(20, 20), area->viewport()->mapToGlobal(QPointF(20, 20)), {}, {0, -120},
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &wheel);
            // Handles the layout and painting that the notch caused while the timer runs. Without
            // this their cost would fall outside the measured time.
            QApplication::processEvents();
        }
        // Shows that the notches really moved the page. If they had not, the time limit below
        // would pass without measuring any scrolling.
        QVERIFY(area->verticalScrollBar()->value() > 0);
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    }

    void scamBlankMessageSendsNothingAndDropsTheAnswer() {
        auto* card = m_rig.show(new ScamShieldCard(m_rig.client.get()));
        card->entry()->setText(kScam);
        QSignalSpy checked(card, &ScamShieldCard::checked);
        card->checkButton()->click();
        QVERIFY(checked.wait(5000));
        QVERIFY(card->answer());

        // Spaces and a line break count as blank. A shown answer is needed first, because the test
        // also checks that a blank check takes it away.
        card->entry()->setText(QStringLiteral("   \n  "));
        card->checkButton()->click();
        QVERIFY(!card->busy()); // nothing sent
        QCOMPARE(card->entry()->error(), QStringLiteral("Paste or type a message to check."));
        QVERIFY(!card->answer());
        QVERIFY(!card->verdict());
        // The status line gives way to an answer, so it has to be back once the answer is dropped.
        QVERIFY(card->card()->status());
        card->entry()->box()->moveCursor(QTextCursor::End); // any change clears it
        QVERIFY(card->entry()->error().isEmpty());

        // Clear empties the field and takes a shown answer away.
        card->entry()->setText(kScam);
        card->checkButton()->click();
        QVERIFY(checked.wait(5000));
        card->clearButton()->click();
        QVERIFY(card->entry()->text().isEmpty());
        QVERIFY(!card->answer());
        QVERIFY(!card->clearButton()->isVisibleTo(card));
    }

    void scamEngineFailureKeepsTheTextAndTheAnswer() {
        auto* card = m_rig.show(new ScamShieldCard(m_rig.client.get()));
        card->entry()->setText(kScam);
        QSignalSpy checked(card, &ScamShieldCard::checked);
        card->checkButton()->click();
        QVERIFY(checked.wait(5000));
        // Set only after the first check has ended, so that the failure hits the second one and
        // there is already an answer to keep.
        QVERIFY(m_rig.failNext("/guard/scam"));
        card->entry()->setText(QStringLiteral("See you at dinner"));
        card->checkButton()->click();
        // The card signals a finished check on failure too, so this wait ends either way. The
        // toast tells the two apart.
        QVERIFY(checked.wait(5000));
        QVERIFY(!m_rig.toast().isEmpty());
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        // The scam verdict belongs to the first message, while the field already holds the new
        // one. Both stay, so the user can try again without losing either.
        QCOMPARE(card->answer()->verdict, privacy::ScamVerdict::scam);
        QCOMPARE(card->entry()->text(), QStringLiteral("See you at dinner"));
    }

    // --- Data-leak check ---

    void leakListCheckAgainAndForget() {
        auto* card = new DataLeakCard(m_rig.client.get());
        // The spy comes before the card is shown, so the first list cannot arrive unnoticed.
        QSignalSpy loaded(card, &DataLeakCard::loaded);
        m_rig.show(card);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(emails(card->reports()), QStringList({kLeaky, kClean}));
        // Only the first address has breaches, hence 1 of 2. After the clean one is forgotten, the
        // same line reads 1 of 1 with "address was" in the singular.
        QCOMPARE(card->card()->status(), std::optional<QString>("1 of 2 addresses were found in breaches"));
        QCOMPARE(labelNamed(card->reportView(kLeaky), "leakSummary")->text(),
                 QStringLiteral("Found in 4 breaches, 3 with passwords · checked 1 days ago"));
        QCOMPARE(labelNamed(card->reportView(kClean), "leakSummary")->text(),
                 QStringLiteral("No leaks found · checked never"));

        // A row's check that fails keeps the typing for another try.
        card->entry()->setText(QStringLiteral("half typed"));
        // Limited to POST, so the failure is kept for the check itself and is not used up by a
        // request with another method on the same path.
        QVERIFY(m_rig.failNext("/privacy/leaks", 1, "POST"));
        // Listens to the same signal as a successful check, since the card has none of its own for
        // failures here.
        QSignalSpy failed(card, &DataLeakCard::checked);
        toolButton(card->reportView(kClean), "Check again")->click();
        QVERIFY(waitAdvancing(failed, *m_rig.engine));
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QCOMPARE(card->entry()->text(), QStringLiteral("half typed"));
        QCOMPARE(emails(card->reports()), QStringList({kLeaky, kClean}));

        // One that succeeds moves the address to the top and empties the field, as a typed one.
        QSignalSpy checked(card, &DataLeakCard::checked);
        toolButton(card->reportView(kClean), "Check again")->click();
        // A running check locks the whole card: the search button and the other row's button are
        // both off until it ends.
        QVERIFY(card->busy());
        QVERIFY(!card->searchButton()->isEnabled());
        QVERIFY(!toolButton(card->reportView(kLeaky), "Check again")->isEnabled());
        QVERIFY(waitAdvancing(checked, *m_rig.engine));
        // The checked address has moved from second to first place, and the list still has two
        // entries.
        QCOMPARE(emails(card->reports()), QStringList({kClean, kLeaky}));
        QVERIFY(card->entry()->isEmpty());
        // It follows the failure's toast, which makes way first.
        QTRY_COMPARE(m_rig.toast(), QStringLiteral("No leaks found. Talvix will keep checking every week."));
        QCOMPARE(m_rig.toastKind(), ToastKind::success);

        // Forgetting asks nothing and drops the row.
        QSignalSpy forgotten(card, &DataLeakCard::forgotten);
        // There is no dialog to answer: a single click is enough to send the request, and the row
        // goes once the card signals the end.
        toolButton(card->reportView(kClean), "Stop checking this address")->click();
        QVERIFY(forgotten.wait(5000));
        QCOMPARE(emails(card->reports()), QStringList({kLeaky}));
        QVERIFY(!card->reportView(kClean));
        QCOMPARE(card->card()->status(), std::optional<QString>("1 of 1 address was found in breaches"));
    }

    // Forgetting an address from its remove by Space never leaves the focus on the next
    // address's remove (one more Space would drop that one too): it goes to the next address's
    // "Check again", or to the field once none is left. A click leaves the focus where the click
    // put it. The page does not scroll (but up, where the card got shorter than the view).
    void leakForgetKeepsTheFocusOffTheNextRemove_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<int>("forgotten"); // addresses forgotten one after the other, from the top
        QTest::newRow("one, by the keyboard") << false << 1;
        QTest::newRow("one, by the mouse") << true << 1;
        QTest::newRow("the last, by the keyboard") << false << 2;
        QTest::newRow("the last, by the mouse") << true << 2;
    }
    void leakForgetKeepsTheFocusOffTheNextRemove() {
        QFETCH(bool, byMouse);
        QFETCH(int, forgotten);
        auto* card = new DataLeakCard(m_rig.client.get());
        QSignalSpy loaded(card, &DataLeakCard::loaded);
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setWidget(card);
        m_rig.window->layout()->addWidget(area);
        // The view has to be shorter than the card, or there would be no scroll position for the
        // test to watch.
        m_rig.window->resize(700, 420); // the card is taller than the view
        m_rig.window->show();
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // focus checks below would mean nothing without this.
        QVERIFY(QTest::qWaitForWindowActive(m_rig.window.get()));
        // The first answer may come while the window is being shown.
        QVERIFY(!loaded.isEmpty() || loaded.wait(5000));
        QCOMPARE(card->reports().size(), 2);
        QSignalSpy gone(card, &DataLeakCard::forgotten);
        for (int i = 0; i < forgotten; ++i) {
            // Always takes the top row, and looks it up afresh in each round because the list has
            // changed since the last one.
            QToolButton* forget =
                toolButton(card->reportView(card->reports().first().email), "Stop checking this address");
            QVERIFY(forget);
            // Brings the button into view before the position is read, so this scrolling is not
            // mistaken for a jump caused by forgetting.
            area->ensureWidgetVisible(forget);
            QCoreApplication::processEvents();
            const int scrolled = area->verticalScrollBar()->value();
            QWidget* clicked = nullptr; // where a click put the focus (a tool button takes none)
            if (byMouse) {
                QTest::mouseClick(forget, Qt::LeftButton);
                clicked = QApplication::focusWidget();
                QVERIFY(clicked != forget);
            } else {
                // Gives the button the focus as the Tab key would. Space then presses it, which is
                // the case where the focus is lost along with the row.
                forget->setFocus(Qt::TabFocusReason);
                QTest::keyClick(forget, Qt::Key_Space);
            }
            QVERIFY(gone.wait(5000));
            // Two addresses at the start: 1 is left after the first round (i = 0) and 0 after the
            // second (i = 1).
            QCOMPARE(card->reports().size(), 2 - i - 1);
            // Where the card got shorter than the view, the page can only go up.
            QCOMPARE(area->verticalScrollBar()->value(),
                     std::min(scrolled, area->verticalScrollBar()->maximum()));
            if (byMouse)
                QCOMPARE(QApplication::focusWidget(), clicked);
        }
        QWidget* focused = QApplication::focusWidget();
        // The mouse rows have had their focus checked in every round, so what follows is for the
        // keyboard alone.
        if (byMouse)
            return;
        if (card->reports().isEmpty()) {
            QCOMPARE(focused, card->entry()->line());
            return;
        }
        QWidget* next = card->reportView(card->reports().first().email);
        QCOMPARE(focused, toolButton(next, "Check again"));
    }

    void leakTypedCheckValidatesThenClearsTheField() {
        auto* card = new DataLeakCard(m_rig.client.get());
        QSignalSpy loaded(card, &DataLeakCard::loaded);
        m_rig.show(card);
        QVERIFY(loaded.wait(5000));
        card->entry()->setText(QStringLiteral("not an address"));
        card->searchButton()->click();
        // The address is turned down before anything is sent, so the card never becomes busy.
        QVERIFY(!card->busy());
        QVERIFY(card->entry()->error().startsWith("That doesn't look like an email address."));
        QTest::keyClicks(card->entry()->line(), "x"); // typing clears it
        QVERIFY(card->entry()->error().isEmpty());

        // The spaces around the address are dropped on the way: the list and the toast's title
        // below both show it without them.
        card->entry()->setText(QStringLiteral("  ") + kLeaky + QStringLiteral(" "));
        QSignalSpy checked(card, &DataLeakCard::checked);
        card->entry()->line()->setFocus();
        QTest::keyClick(card->entry()->line(), Qt::Key_Return);
        QVERIFY(card->busy());
        QTest::keyClick(card->entry()->line(), Qt::Key_Return); // no second check while one runs
        QVERIFY(waitAdvancing(checked, *m_rig.engine));
        // Gives an unwanted second check time to finish before the signals are counted. The clock
        // moves on by 3, the longest a lookup takes, and the short wait lets its answer arrive.
        m_rig.engine->advance(3);
        QTest::qWait(200);
        QCOMPARE(checked.count(), 1);
        QVERIFY(card->entry()->text().isEmpty());
        // The address was in the list already, so checking it again does not add a second row.
        QCOMPARE(emails(card->reports()), QStringList({kLeaky, kClean}));
        QCOMPARE(m_rig.toast(), QStringLiteral("Found in 4 breaches. See what leaked below."));
        // The check itself worked, but a leak that was found is shown as an error, not as a
        // success.
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QCOMPARE(ToastHost::of(m_rig.window.get())->current()->title(), kLeaky);
    }

    void leakBreachesShowThreeUntilExpanded() {
        auto* card = new DataLeakCard(m_rig.client.get());
        QSignalSpy loaded(card, &DataLeakCard::loaded);
        m_rig.show(card);
        QVERIFY(loaded.wait(5000));
        // This pointer is used across both clicks, so expanding has to change the row in place. A
        // row rebuilt on each click would leave it dangling.
        QWidget* view = card->reportView(kLeaky);
        auto breaches = [&] {
            // Lets the changes from the last click take effect before counting. Only rows visible
            // within the view count, so hidden ones may exist.
            QCoreApplication::processEvents();
            int n = 0;
            for (QWidget* w : view->findChildren<QWidget*>("breach"))
                n += w->isVisibleTo(view) ? 1 : 0;
            return n;
        };
        QCOMPARE(breaches(), 3);
        buttonWithText(view, "Show all 4")->click();
        QCOMPARE(breaches(), 4);
        // The expanded rows are remembered by address.
        QVERIFY(card->expanded().contains(kLeaky));
        buttonWithText(view, "Show fewer")->click();
        QCOMPARE(breaches(), 3);
    }

    void leakCheckFailuresKeepTheList_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("toast");
        // An empty toast text means that only the toast's kind is compared for this row.
        QTest::newRow("refused") << "error" << QString();
        QTest::newRow("malformed") << "malformed" << kCouldNotUnderstand;
    }
    void leakCheckFailuresKeepTheList() {
        QFETCH(QString, mode);
        QFETCH(QString, toast);
        auto* card = new DataLeakCard(m_rig.client.get());
        QSignalSpy loaded(card, &DataLeakCard::loaded);
        m_rig.show(card);
        QVERIFY(loaded.wait(5000));
        // Set after the first list has loaded, and for a single POST, so only the check started
        // below is hit.
        QVERIFY(m_rig.engine->fault(
            {{"path", "/privacy/leaks"}, {"method", "POST"}, {"mode", mode}, {"count", 1}, {"status", 503}}));
        card->entry()->setText(QStringLiteral("new.person@example.com"));
        QSignalSpy checked(card, &DataLeakCard::checked);
        card->searchButton()->click();
        // A plain wait is enough here: the faulty answer comes without the engine's clock being
        // moved.
        QVERIFY(checked.wait(8000));
        // An address whose check failed is not added to the list, and it stays in the field for
        // another try.
        QCOMPARE(emails(card->reports()), QStringList({kLeaky, kClean}));
        QCOMPARE(card->entry()->text(), QStringLiteral("new.person@example.com"));
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        if (!toast.isEmpty())
            QCOMPARE(m_rig.toast(), toast);
    }

    void leavingMidCheckShowsTheToastAndNothingElse() {
        auto* card = new DataLeakCard(m_rig.client.get());
        QSignalSpy loaded(card, &DataLeakCard::loaded);
        m_rig.show(card);
        QVERIFY(loaded.wait(5000));
        card->entry()->setText(kClean);
        card->searchButton()->click();
        QVERIFY(card->busy());
        // Deletes the card while its request is still open. The client belongs to the rig and
        // outlives the card, so the answer still arrives and must not touch the deleted card.
        delete card;
        // Lets the request get going before the engine's clock is moved on. The lookup can then
        // end with no card left to show it.
        QTest::qWait(100);
        QVERIFY(m_rig.engine->advance(3));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_rig.toast(), QStringLiteral("No leaks found. Talvix will keep checking every week."), 8000);
    }

    // --- Trust card ---

    void trustShowsTheDocumentAndItsDetails() {
        auto* card = new TrustCard(m_rig.client.get());
        QSignalSpy loaded(card, &TrustCard::loaded);
        m_rig.show(card);
        QVERIFY(loaded.wait(5000));
        QVERIFY(card->card()->status()->startsWith("Your data stays in "));
        QVERIFY(texts(card).contains("Never leaves this PC"));
        // The details are not in the card until they are asked for, so this text must be missing
        // now and present after the click.
        QVERIFY(!texts(card).contains("Connections"));
        QCOMPARE(card->toggle()->text(), QStringLiteral("See every connection"));
        card->toggle()->click();
        QVERIFY(card->details());
        // The texts are read again after the click, because the earlier ones do not include the
        // details.
        const QStringList shown = texts(card);
        QVERIFY(shown.contains("Connections"));
        QVERIFY(shown.contains("Kept on this PC"));
        QVERIFY(shown.contains("3.0 GB"));
        QCOMPARE(card->toggle()->text(), QStringLiteral("Hide the details"));
    }

    void trustFailureShowsTheCardWithoutDetails() {
        // Set before the card exists, so that its very first load is the request that fails.
        QVERIFY(m_rig.failNext("/trust"));
        auto* card = m_rig.show(new TrustCard(m_rig.client.get()));
        // There is no successful load to wait for, so a fixed time lets the failed answer come in
        // before the card is read.
        QTest::qWait(600);
        QVERIFY(!card->data());
        QVERIFY(!card->card()->status());
        QVERIFY(!card->toggle()->isVisibleTo(card));
        // The user did not start this load, so its failure stays quiet, unlike a failed check,
        // which does show a toast.
        QVERIFY(m_rig.toast().isEmpty());
    }
};

TALVIX_TEST_MAIN(PrivacyCardsTest)
#include "privacy_cards_test.moc"
