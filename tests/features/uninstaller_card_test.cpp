// The uninstaller against the demo engine, its clock stepped by the test: the loading view, the
// list (a failed first read tried again), uninstalling with the leftovers dialog, the busy rows, the
// preinstalled apps, failures, leaving while a read hangs, and the layouts.

#include "card_test_support.h"

#include "core/engine/engine_exception.h"
#include "core/engine/engine_reach.h"
#include "core/engine/status_controller.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/file_finder_card.h"
#include "features/cleanup/uninstaller_card.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/feature_card.h"
#include "kit/spinner.h"
#include "kit/tri_state_check.h"
#include "support/fake_engine_server.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <cmath>

using namespace talvix;
using namespace talvix::cleanup;
using namespace talvix::test;

namespace {

// The WCAG contrast ratio of two opaque colours, from 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is first made linear, then weighted. The weights add up to
    // 1, so white gives 1 and black gives 0.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter, and the 0.05
    // keeps the divisor above zero. White and black give 1.05 / 0.05 = 21; two equal colours give
    // 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The colour of the drawn image that stands out most from `face`.
QColor inkOn(const QImage& image, const QColor& face) {
    // Starting from the face means an image without any other opaque colour returns the face
    // itself. Its contrast is then 1, so a button that drew no label fails a 4.5 limit instead of
    // passing.
    QColor best = face;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // contrast() ignores alpha, so pixels that are not fully opaque are left out. Smoothed
            // glyph edges are a mix of text and fill and lose to a pixel in the full text colour.
            if (c.alphaF() > 0.99 && contrast(c, face) > contrast(best, face))
                best = c;
        }
    return best;
}

} // namespace

// Each test runs on a rig started by init() and taken down by cleanup(), so programs removed in
// one test do not carry over. The usual path is loaded(), rowOf() to bring a program into the
// list, press() on the card and answer() for the question that follows, then a wait for the toast,
// the ids or the model to change. An uninstaller only counts as finished once the test has
// advanced the engine's clock.
class UninstallerCardTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

    // Returns null when no list came within ten seconds, so callers check the pointer. QVERIFY
    // returns without a value and cannot be used in a helper with a result. The spy exists before
    // the card is shown, so an early signal is not missed.
    UninstallerCard* loaded() {
        auto* card = new UninstallerCard(m_rig.client.get());
        QSignalSpy done(card, &UninstallerCard::loaded);
        m_rig.show(card);
        m_rig.window->resize(1000, 900);
        if (!done.wait(10000))
            return nullptr;
        return card;
    }
    // Reads the model and not programs(), so it holds the rows shown at the moment, in their
    // order: a search or the short list leaves programs out here that programs() still counts.
    QStringList shownIds(UninstallerCard* card) const {
        QStringList out;
        for (int i = 0; i < card->listModel()->itemCount(); ++i)
            out << card->listModel()->program(i).id;
        return out;
    }
    // An id without a row gives an empty list, so a comparison fails with a readable difference
    // instead of the model being asked for item -1.
    QList<ProgramAction> actionsOf(UninstallerCard* card, const QString& id) const {
        const int i = card->listModel()->itemOf(id);
        return i < 0 ? QList<ProgramAction>{} : card->listModel()->actions(i);
    }
    // Shows every row and finds the program.
    int rowOf(UninstallerCard* card, const QString& id) {
        // Has to come before the lookup: a program below the first ten has no row in the short
        // list, and itemOf() would give -1 for it.
        card->setShowAll(true);
        return card->listModel()->itemOf(id);
    }
    // A closed overlay can still be a child of the window for a while, so each one counts only
    // when it is not closed. Counting children alone would find two dialogs where a user sees one.
    int openDialogs() const {
        int n = 0;
        for (ModalOverlay* overlay : m_rig.window->findChildren<ModalOverlay*>())
            n += !overlay->closed();
        return n;
    }
    // Waits up to five seconds for a dialog, since the question may open some time after the
    // press, then clicks the button with the given text. False means that no dialog came or that
    // it has no such button.
    bool answer(const QString& button) {
        ModalOverlay* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = m_rig.dialog()) != nullptr; }, 5000))
            return false;
        QPushButton* b = buttonWithText(dialog->content(), button);
        if (!b)
            return false;
        // click() does nothing on a disabled button, yet the result is still true, so callers go
        // on to check what the answer brought about.
        b->click();
        return true;
    }
    // Goes through the question as a user would and waits for the id to be marked. The row stays
    // in the list after this and offers "Find leftovers"; it leaves when the leftovers are dealt
    // with or the list is read again.
    bool uninstalled(UninstallerCard* card, const QString& id) {
        card->press(id, ProgramAction::uninstall);
        if (!answer("Uninstall"))
            return false;
        return QTest::qWaitFor([&] { return card->uninstalledIds().contains(id); }, 5000);
    }

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    void init() { QVERIFY(m_rig.start()); }
    // QtTest calls this after a failed test too, so the light row of removeButtonReads cannot
    // leave its theme to the tests after it.
    void cleanup() {
        m_rig.cleanup();
        AppTheme::instance().setDark(true, false);
    }

    void loadingThenList() {
        // Set before the card is made, because showing the card starts the read. The one delayed
        // answer leaves time to look at the loading view; without it the list could replace that
        // view before the checks.
        QVERIFY(m_rig.engine->fault(
            {{"path", "/speed/programs"}, {"mode", "slow"}, {"delayMs", 600}, {"count", 1}}));
        auto* card = m_rig.show(new UninstallerCard(m_rig.client.get()));
        QSignalSpy done(card, &UninstallerCard::loaded);
        QCOMPARE(card->card()->status(), std::optional<QString>("Listing your programs…"));
        QVERIFY(card->loadingBar()->isVisibleTo(card));
        QCOMPARE(card->loadingBar()->height(), 4);
        QVERIFY(!card->searchField()->isVisibleTo(card));
        QVERIFY(done.wait(10000));
        QVERIFY(!card->loadingBar()->isVisibleTo(card));
        QCOMPARE(card->card()->status(), std::optional<QString>("2 unwanted programs found"));
        // The short list holds 10 of the 120 programs, and the flagged ones stand at its top:
        // items 0 and 1 are the two unwanted programs of the status line, item 2 is trialware.
        QCOMPARE(card->programs()->size(), 120);
        QCOMPARE(card->listModel()->itemCount(), 10);
        QCOMPARE(card->showAllButton()->text(), QString("Show all 120"));
        QVERIFY(card->listModel()->program(0).pup && card->listModel()->program(1).pup);
        QVERIFY(card->listModel()->program(2).trialware);
        QVERIFY(card->bloatPanel()->isVisibleTo(card));
        QCOMPARE(card->chips().size(), 8);
        QVERIFY(!card->removeBloatButton()->isEnabled());

        // Typing searches name and publisher and hides "Show all"; the status keeps every program.
        card->searchField()->line()->setFocus();
        QTest::keyClicks(card->searchField()->line(), "mozilla");
        QCOMPARE(shownIds(card), QStringList{"Mozilla Firefox 128.0 (x64 en-US)"});
        QVERIFY(!card->showAllButton()->isVisibleTo(card));
        QCOMPARE(card->card()->status(), std::optional<QString>("2 unwanted programs found"));
        QVERIFY(card->searchField()->line()->hasFocus());
        // The keys are added to what is already in the field, so the search is now for
        // "mozillazzz", which matches nothing.
        QTest::keyClicks(card->searchField()->line(), "zzz");
        QVERIFY(card->emptyLine()->isVisibleTo(card));
        QVERIFY(!card->list()->isVisibleTo(card));
        card->searchField()->line()->clear();
        card->setQuery({});
        card->setShowAll(true);
        QCOMPARE(card->listModel()->itemCount(), 120);
        QCOMPARE(card->showAllButton()->text(), QString("Show fewer"));
        // A program that protects itself shows both buttons.
        QCOMPARE(actionsOf(card, "Norton 360"),
                 (QList<ProgramAction>{ProgramAction::uninstall, ProgramAction::removalTool}));
        QCOMPARE(
            card->list()->actionText(card->listModel()->itemOf("Norton 360"), ProgramAction::removalTool),
            QString("Norton's remover"));
    }

    // The chips of the preinstalled apps are made after the window is shown, with the first
    // answer: Tab still reaches them where they stand, above the list, not after "Show all".
    void chipsComeBeforeTheListInTheTabOrder() {
        auto* card = m_rig.show(new UninstallerCard(m_rig.client.get()));
        QSignalSpy done(card, &UninstallerCard::loaded);
        QVERIFY(done.wait(10000));
        QTRY_COMPARE(card->chips().size(), 8);
        // The focus chain is a ring through the window's widgets, so the walk starts at the window
        // and ends when it comes round to it again. Only widgets that Tab would stop at are kept;
        // hidden, disabled and click-only ones would shift the positions compared below.
        QList<QWidget*> chain;
        QWidget* w = m_rig.window.get();
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                chain << w;
            w = w->nextInFocusChain();
        } while (w != m_rig.window.get());
        const qsizetype firstChip = chain.indexOf(card->chips().first());
        const qsizetype lastChip = chain.indexOf(card->chips().last());
        // indexOf() gives -1 for a widget that Tab does not reach. The first condition catches
        // that for the first chip, and the second then catches it for the last one.
        QVERIFY(firstChip >= 0 && lastChip > firstChip);
        // Eight chips in a row put the last one 7 places after the first. A larger distance would
        // mean that some other control sits between them.
        QCOMPARE(lastChip - firstChip, card->chips().size() - 1);
        QVERIFY(chain.indexOf(card->list()) > lastChip);
        QVERIFY(chain.indexOf(card->showAllButton()) > chain.indexOf(card->list()));
    }

    // An engine still starting fails the first read: the loading view stays, quietly, and the read
    // is made again once the engine answers. A failed reload later keeps the list and is not retried.
    void failedFirstLoadRetried() {
        // Two things are arranged before the card exists: the first read fails, and the engine is
        // marked as down. The card is then left waiting until setDown(false) further on, which is
        // what sets off the second read.
        QVERIFY(m_rig.failNext("/speed/programs"));
        EngineReach& reach = EngineReach::of(*m_rig.client);
        reach.setDown(true);
        auto* card = m_rig.show(new UninstallerCard(m_rig.client.get()));
        QSignalSpy done(card, &UninstallerCard::loaded);
        // The signal comes at the end of a failed read too, so programs() and not the signal tells
        // whether there is a list.
        QVERIFY(done.wait(10000));
        QVERIFY(!card->programs());
        QVERIFY(card->retrying());
        QCOMPARE(card->card()->status(), std::optional<QString>("Listing your programs…"));
        QVERIFY(card->loadingBar()->isVisibleTo(card));
        // Time for a toast or an early second read to show itself. The spy still holding one
        // signal proves that nothing was read again while the engine was down.
        QTest::qWait(300);
        QCOMPARE(m_rig.toast(), QString());
        QCOMPARE(done.size(), 1);
        reach.setDown(false);
        QVERIFY(done.wait(10000));
        QVERIFY(card->programs());
        QCOMPARE(card->programs()->size(), 120);
        QVERIFY(!card->retrying());
        QVERIFY(!card->loadingBar()->isVisibleTo(card));
        QCOMPARE(card->card()->status(), std::optional<QString>("2 unwanted programs found"));

        // This time a list is already there, so the failure must leave the 120 programs and the
        // ten rows as they were, without going back to the loading view.
        QVERIFY(m_rig.failNext("/speed/programs"));
        awaitTask(card->load());
        QCOMPARE(card->programs()->size(), 120);
        QVERIFY(!card->retrying());
        QCOMPARE(card->listModel()->itemCount(), 10);
        QCOMPARE(m_rig.toast(), QString());
    }

    // Uninstall, still installed, "Keep them", then the chosen leftovers go.
    void uninstallThenLeftovers() {
        UninstallerCard* card = loaded();
        QVERIFY(card);
        const QString id = "Zoom & Chat";
        QVERIFY(rowOf(card, id) >= 0);
        card->press(id, ProgramAction::uninstall);
        QVERIFY(answer("Cancel"));
        // Nothing should happen after "Cancel", and that has no signal to wait for. The pause
        // gives a request sent by mistake time to change the row.
        QTest::qWait(300);
        QCOMPARE(actionsOf(card, id), QList<ProgramAction>{ProgramAction::uninstall});
        QVERIFY(uninstalled(card, id));
        QCOMPARE(actionsOf(card, id), QList<ProgramAction>{ProgramAction::findLeftovers});
        QCOMPARE(m_rig.toast(), QString());

        // The engine's clock has not moved since the uninstall, so the program still counts as
        // installed. The row must keep its button and stop being busy, or the search could not be
        // made again later.
        card->press(id, ProgramAction::findLeftovers);
        QTRY_COMPARE(m_rig.toast(),
                     QString("Zoom Workplace is still installed. Finish its uninstaller first."));
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QCOMPARE(actionsOf(card, id), QList<ProgramAction>{ProgramAction::findLeftovers});
        QVERIFY(!card->busyIds().contains(id));

        // Lets the uninstaller finish. Without this step the next search would end in the same
        // "still installed" toast and no dialog would open.
        QVERIFY(m_rig.engine->advance(5));
        card->press(id, ProgramAction::findLeftovers);
        QTRY_VERIFY(m_rig.dialog());
        auto* dialog = qobject_cast<LeftoversDialog*>(m_rig.dialog()->content());
        QVERIFY(dialog);
        QVERIFY(texts(dialog).contains("Zoom Workplace left these behind"));
        QCOMPARE(dialog->checks().size(), 5);
        QCOMPARE(dialog->removeButton()->text(), QString("Remove 5"));
        // Keeping the leftovers is not the end of the matter: the row goes on offering the search,
        // and the second round below depends on that.
        dialog->keepButton()->click();
        QTRY_VERIFY(!m_rig.dialog());
        QTest::qWait(200);
        QCOMPARE(actionsOf(card, id), QList<ProgramAction>{ProgramAction::findLeftovers});

        card->press(id, ProgramAction::findLeftovers);
        QTRY_VERIFY(m_rig.dialog());
        dialog = qobject_cast<LeftoversDialog*>(m_rig.dialog()->content());
        // Taken while all five are still ticked, so its indexes match those of the check boxes.
        const QStringList all = dialog->chosen();
        for (TriStateCheck* check : dialog->checks())
            QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(!dialog->removeButton()->isEnabled());
        QCOMPARE(dialog->removeButton()->text(), QString("Remove 0"));
        // Ticked in reverse, the fourth before the second, to tell the dialog's list order from
        // the order of the clicks.
        QTest::mouseClick(dialog->checks().at(3), Qt::LeftButton);
        QTest::mouseClick(dialog->checks().at(1), Qt::LeftButton);
        QCOMPARE(dialog->chosen(), (QStringList{all.at(1), all.at(3)})); // in list order
        dialog->removeButton()->click();
        QTRY_COMPARE(m_rig.toast(), QString("Moved 2 leftovers to the Recycle Bin."));
        QCOMPARE(ToastHost::of(m_rig.window.get())->current()->title(), QString("Leftovers removed"));
        // Once leftovers are removed the program is done with: its row and its uninstalled mark
        // both go, and the full list drops from 120 to 119, without a new read asked for by the
        // test.
        QVERIFY(!shownIds(card).contains(id));
        QVERIFY(!card->uninstalledIds().contains(id));
        QCOMPARE(card->programs()->size(), 119);
        // Asks the engine itself and not the card: of 5 leftovers 2 were moved, so 3 remain. The
        // id is percent-encoded because a bare "&" would end the parameter after "Zoom ".
        const QJsonObject left = m_rig.engine->get("/speed/programs/leftovers?id=Zoom%20%26%20Chat").object();
        QCOMPARE(left["leftovers"].toArray().size(), 3);
    }

    // A well-formed answer of the wrong shape ends the row's or the button's busy look with the
    // could-not-understand toast, like any failed request.
    void aMisshapenAnswerEndsTheBusyLook_data() {
        QTest::addColumn<QString>("action"); // "find", "remove" or "bloatware"
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("leftovers not a list")
            << "find"
            << QJsonObject{{"path", "/speed/programs/leftovers"},
                           {"method", "GET"},
                           {"body", QJsonObject{{"still_installed", false}, {"leftovers", 5}}}};
        QTest::newRow("moved count missing") << "remove"
                                             << QJsonObject{{"path", "/speed/programs/leftovers"},
                                                            {"method", "POST"},
                                                            {"body", QJsonObject{{"moved_files", 2}}}};
        QTest::newRow("removed count a text") << "bloatware"
                                              << QJsonObject{{"path", "/speed/bloatware"},
                                                             {"method", "POST"},
                                                             {"body", QJsonObject{{"removed", "two"}}}};
    }
    void aMisshapenAnswerEndsTheBusyLook() {
        QFETCH(QString, action);
        QFETCH(QJsonObject, fault);
        UninstallerCard* card = loaded();
        QVERIFY(card);
        // Common to all rows of the table: the given body is sent as the answer, and only once, so
        // that later requests are answered normally.
        fault.insert("mode", "json");
        fault.insert("count", 1);
        const QString id = "Zoom & Chat";
        if (action == "bloatware") {
            QTest::mouseClick(card->chips().at(1), Qt::LeftButton);
            QVERIFY(m_rig.engine->fault(fault));
            card->removeBloatButton()->click();
            QTRY_VERIFY(card->removing());
        } else {
            QVERIFY(rowOf(card, id) >= 0);
            QVERIFY(uninstalled(card, id));
            QVERIFY(m_rig.engine->advance(5));
            // The fault is armed just before the request it is meant for. In the "remove" case the
            // search has to succeed first, because its dialog holds the button that sends the
            // request under test.
            if (action == "find")
                QVERIFY(m_rig.engine->fault(fault));
            card->press(id, ProgramAction::findLeftovers);
            if (action == "remove") {
                QTRY_VERIFY(m_rig.dialog());
                auto* dialog = qobject_cast<LeftoversDialog*>(m_rig.dialog()->content());
                QVERIFY(dialog);
                QVERIFY(m_rig.engine->fault(fault));
                dialog->removeButton()->click();
            }
            // No events are handled between the press or click and this line, so the answer cannot
            // have been dealt with yet and the row must still look busy.
            QVERIFY(card->busyIds().contains(id));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.toast(), kCouldNotUnderstand, 10000);
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        // The toast may appear a moment before the busy look ends, so this waits too. Both
        // conditions are checked for each row of the table; the one an action does not use is
        // simply true already.
        QTRY_VERIFY_WITH_TIMEOUT(!card->removing() && !card->busyIds().contains(id), 10000);
    }

    // With no leftovers there is nothing to choose, so the search ends in a success toast without
    // a dialog, and the row goes at once.
    void nothingLeftIsAllClean() {
        UninstallerCard* card = loaded();
        QVERIFY(card);
        QVERIFY(rowOf(card, "Notepad++") >= 0);
        QVERIFY(uninstalled(card, "Notepad++"));
        QVERIFY(m_rig.engine->advance(5));
        card->press("Notepad++", ProgramAction::findLeftovers);
        QTRY_COMPARE(m_rig.toast(),
                     QString("Notepad++ (64-bit x64) was removed cleanly. Nothing was left behind."));
        QCOMPARE(ToastHost::of(m_rig.window.get())->current()->title(), QString("All clean"));
        QCOMPARE(m_rig.toastKind(), ToastKind::success);
        QVERIFY(!m_rig.dialog());
        QVERIFY(!shownIds(card).contains("Notepad++"));
    }

    // By the keyboard alone: the uninstall question answered with Enter brings the focus back to
    // the program's line, now on "Find leftovers". Once the program goes (nothing left, or its
    // leftovers removed) the focus is not left on the next program's button (every one of them
    // uninstalls or removes) but in the search field above the list; the page does not scroll.
    void focusAfterAProgramGoes_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("leftovers");
        QTest::newRow("nothing left") << "Notepad++" << false;
        QTest::newRow("leftovers removed") << "Zoom & Chat" << true;
    }
    void focusAfterAProgramGoes() {
        QFETCH(QString, id);
        QFETCH(bool, leftovers);
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new CleanupPage(status, std::nullopt));
        m_rig.window->resize(1240, 800);
        // Without an active window there is no focus widget, and key presses and focus checks
        // below would have nothing to go by.
        QVERIFY(QTest::qWaitForWindowActive(m_rig.window.get()));
        auto* card = qobject_cast<UninstallerCard*>(page->uninstaller());
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(card->programs().has_value(), 10000);
        const int row = rowOf(card, id);
        // A row must follow the chosen one, since focus slipping onto the next program is the very
        // case tested here.
        QVERIFY(row >= 0 && row + 1 < card->listModel()->itemCount());
        ProgramListView* list = card->list();
        list->setFocus(Qt::TabFocusReason);
        // The list takes the focus on its first row, so as many presses of Down as the row's index
        // lead to it: three presses for row 3.
        for (int i = 0; i < row; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->focusItem(), row);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        settleLayout(200);
        // Noted before the first dialog opens and compared at the very end, so a scroll caused by
        // any step in between is noticed.
        const int scrolled = bar->value();

        QTest::keyClick(list, Qt::Key_Space);
        // Return may only be sent once the focus is inside the dialog; sent earlier it would go to
        // the list, where it presses the row's button.
        QTRY_VERIFY(m_rig.dialog() && m_rig.dialog()->content()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(card->uninstalledIds().contains(id));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(list->focusItem(), card->listModel()->itemOf(id));
        // focusPart() is an index into the row's actions, so it is turned into an action here.
        // Comparing the bare index would not tell "Uninstall" from "Find leftovers", as both can
        // be part 0.
        QCOMPARE(card->listModel()->actions(list->focusItem()).value(list->focusPart()),
                 ProgramAction::findLeftovers);

        QVERIFY(m_rig.engine->advance(5));
        QTest::keyClick(list, Qt::Key_Space);
        if (leftovers) {
            QTRY_VERIFY(m_rig.dialog() &&
                        m_rig.dialog()->content()->isAncestorOf(QApplication::focusWidget()));
            auto* dialog = qobject_cast<LeftoversDialog*>(m_rig.dialog()->content());
            QVERIFY(dialog);
            dialog->removeButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dialog->removeButton(), Qt::Key_Space);
        }
        QTRY_VERIFY(!shownIds(card).contains(id));
        // The focus settles only when the dialog has gone, so that is waited for before the focus
        // and the scroll position are read.
        QTRY_VERIFY(!m_rig.dialog());
        QCOMPARE(QApplication::focusWidget(), card->searchField()->line());
        QCOMPARE(bar->value(), scrolled);
    }

    // A double click on a row's button presses it twice: one question, one leftovers dialog.
    void doubleClickStartsOne() {
        UninstallerCard* card = loaded();
        QVERIFY(card);
        const QString id = "Spotify";
        QVERIFY(rowOf(card, id) >= 0);
        card->press(id, ProgramAction::uninstall);
        // Comes before any event is handled, so the first question need not be on screen yet. The
        // card has to remember the first press by itself and cannot rely on an open dialog to
        // block the second.
        card->press(id, ProgramAction::uninstall);
        QTRY_VERIFY(m_rig.dialog());
        QTest::qWait(300);
        QCOMPARE(openDialogs(), 1);
        QVERIFY(answer("Uninstall"));
        QTRY_VERIFY(card->uninstalledIds().contains(id));
        QVERIFY(m_rig.engine->advance(5));
        card->press(id, ProgramAction::findLeftovers);
        card->press(id, ProgramAction::findLeftovers);
        QTRY_VERIFY(m_rig.dialog());
        QTest::qWait(500);
        QCOMPARE(openDialogs(), 1);
        // The row stays busy for as long as its leftovers dialog is open, not just while the
        // search runs; it is released when the dialog is answered.
        QVERIFY(card->busyIds().contains(id));
        QVERIFY(answer("Keep them"));
        QTRY_VERIFY(!card->busyIds().contains(id));
    }

    // The row's buttons as a user works them: a double click on "Uninstall" asks once (the row
    // takes no press while its question is open), Right reaches the vendor's button, and Down
    // onto a row with one button keeps to that one.
    void rowButtonsTakeTheMouseAndKeys() {
        UninstallerCard* card = loaded();
        QVERIFY(card);
        const int norton = rowOf(card, "Norton 360");
        QVERIFY(norton >= 0 && norton + 1 < card->listModel()->itemCount());
        // The keyboard part below moves Down from a row with two buttons to one with a single
        // button, so the data has to offer such a neighbour.
        QCOMPARE(card->listModel()->actions(norton + 1).size(), 1);
        ProgramListView* list = card->list();
        const auto asked = [&](const QString& title) {
            return QTest::qWaitFor(
                [&] { return m_rig.dialog() && texts(m_rig.dialog()->content()).contains(title); }, 5000);
        };
        // Waiting for the busy rows to clear matters as much as the dialog closing: a press sent
        // while the row is still busy would be dropped and the next question would never come.
        const auto cancelled = [&] {
            return answer("Cancel") &&
                   QTest::qWaitFor([&] { return !m_rig.dialog() && card->busyIds().isEmpty(); });
        };

        const QPoint uninstall = list->actionRect(norton, ProgramAction::uninstall).center();
        // A click followed by a double click puts several presses on the same spot; those after
        // the first must not open another question.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, uninstall);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, uninstall);
        QVERIFY(asked("Uninstall Norton 360?"));
        QTest::qWait(300);
        QCOMPARE(openDialogs(), 1);
        QVERIFY(cancelled());
        QVERIFY(!card->uninstalledIds().contains("Norton 360"));

        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(list->focusItem(), norton);
        QCOMPARE(list->focusPart(), 0);
        // Pressed twice on a row with two buttons: the first moves from part 0 to part 1, and the
        // second must stay at 1, neither wrapping round to 0 nor leaving the row.
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->focusRing(norton), 1);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(asked("Open Norton's removal tool?"));
        QVERIFY(cancelled());

        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->focusItem(), norton + 1);
        QCOMPARE(list->focusPart(), 0);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(asked(QStringLiteral("Uninstall ") + card->listModel()->program(norton + 1).name + u'?'));
        QVERIFY(cancelled());
    }

    // A click on a row's button in a scrolled page while the focus is in the search field: the
    // page stays where it is and that row's question opens, wherever the keyboard stood last.
    void aClickInAScrolledPageAsksForItsRow_data() {
        QTest::addColumn<bool>("keyboardOnLastRow");
        QTest::newRow("list never focused") << false;
        QTest::newRow("keyboard last on the last row") << true;
    }
    void aClickInAScrolledPageAsksForItsRow() {
        QFETCH(bool, keyboardOnLastRow);
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new CleanupPage(status, std::nullopt));
        m_rig.window->resize(1240, 800);
        auto* card = qobject_cast<UninstallerCard*>(page->uninstaller());
        QVERIFY(card);
        auto* finder = qobject_cast<FileFinderCard*>(page->finder());
        QVERIFY(finder);
        // Both cards that read the engine on opening have their answers, so the page above the
        // list keeps its length.
        QTRY_VERIFY_WITH_TIMEOUT(card->programs().has_value() && finder->job(), 30000);
        card->setShowAll(true);
        ProgramListView* list = card->list();
        const int count = card->listModel()->itemCount();
        QVERIFY(count > 12);
        if (keyboardOnLastRow) {
            list->setFocus(Qt::TabFocusReason);
            // One press more than needed: from the first of count rows, count - 1 presses reach
            // the last, and the extra one must stay there.
            for (int i = 0; i < count; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->focusItem(), count - 1);
        }
        card->searchField()->setFocus(Qt::TabFocusReason);
        QVERIFY(!list->hasFocus());

        // The eighth row a little below the view's top, once the page has been laid out for the
        // whole list (the layout follows the answers; until then the scroll range is the old one).
        const int row = 7;
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        const QRect button = list->actionRect(row, ProgramAction::uninstall);
        // Measured in the scrolled widget's own coordinates, so the result does not change with
        // the scroll position and can be set against the scroll bar's value directly.
        const auto buttonTop = [&] {
            return list->viewport()->mapTo(page->scrollArea()->widget(), button.topLeft()).y();
        };
        // setValue() cuts its argument off at the maximum, so scrolling before the range has grown
        // would stop short. With the button at 900, the bar has to reach 780 for the button to
        // stand 120 below the top of the view.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() >= buttonTop() - 120, 30000);
        const int top = buttonTop();
        bar->setValue(top - 120);
        // Lets the page move before the click is sent, so the position noted next is the one the
        // click meets.
        QCoreApplication::processEvents();
        const int scrolled = bar->value();
        QCOMPARE(scrolled, top - 120);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
        const QString title = QStringLiteral("Uninstall ") + card->listModel()->program(row).name + u'?';
        QVERIFY2(QTest::qWaitFor([&] { return m_rig.dialog() != nullptr; }, 5000), "no question opened");
        QVERIFY2(texts(m_rig.dialog()->content()).contains(title),
                 qPrintable(texts(m_rig.dialog()->content()).join(" | ")));
        QCOMPARE(bar->value(), scrolled);
        QVERIFY(answer("Cancel"));
        QTRY_VERIFY(!m_rig.dialog());
    }

    // A failed uninstall must leave the row on "Uninstall": switching to "Find leftovers" would
    // claim that something had been started. The toast's wording is left open, and only its being
    // there and its kind are checked.
    void failuresShowTheEnginesSentence() {
        UninstallerCard* card = loaded();
        QVERIFY(card);
        QVERIFY(rowOf(card, "Google Chrome") >= 0);
        QVERIFY(m_rig.failNext("/speed/programs/uninstall"));
        card->press("Google Chrome", ProgramAction::uninstall);
        QVERIFY(answer("Uninstall"));
        QTRY_VERIFY(!m_rig.toast().isEmpty());
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QCOMPARE(actionsOf(card, "Google Chrome"), QList<ProgramAction>{ProgramAction::uninstall});
        QVERIFY(card->busyIds().isEmpty());

        // The vendor's page: asked first, then sent; nothing changes in the list.
        QVERIFY(rowOf(card, "Norton 360") >= 0);
        card->press("Norton 360", ProgramAction::removalTool);
        QTRY_VERIFY(m_rig.dialog());
        QVERIFY(texts(m_rig.dialog()->content()).contains("Open Norton's removal tool?"));
        QVERIFY(answer("Open page"));
        QTRY_VERIFY(card->busyIds().isEmpty());
        QCOMPARE(actionsOf(card, "Norton 360"),
                 (QList<ProgramAction>{ProgramAction::uninstall, ProgramAction::removalTool}));
    }

    // The chosen apps go in one request; the list is read again, so a program whose uninstaller
    // has finished meanwhile goes too.
    void preinstalledRemovalReloads() {
        UninstallerCard* card = loaded();
        QVERIFY(card);
        // Gives the later reload something to find: Google Chrome is gone from the engine after
        // the clock step, but stays in the card's list until that list is read again.
        QVERIFY(uninstalled(card, "Google Chrome"));
        QVERIFY(m_rig.engine->advance(5));
        QTest::mouseClick(card->chips().at(4), Qt::LeftButton);
        QTest::mouseClick(card->chips().at(1), Qt::LeftButton);
        QTest::mouseClick(card->chips().at(2), Qt::LeftButton);
        QTest::mouseClick(card->chips().at(2), Qt::LeftButton);
        // The choice keeps the order of the clicks, 4 before 1, unlike the leftovers dialog with
        // its list order. The third chip was clicked twice and is therefore not in it.
        QCOMPARE(card->chosen(),
                 (QStringList{card->preinstalled().at(4).package, card->preinstalled().at(1).package}));
        QCOMPARE(card->removeBloatButton()->text(), QString("Remove 2"));

        QVERIFY(m_rig.failNext("/speed/bloatware"));
        card->removeBloatButton()->click();
        QTRY_VERIFY(!m_rig.toast().isEmpty());
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QTRY_VERIFY(!card->removing());
        // A failed removal keeps the choice, so the second attempt below needs only the button and
        // no new clicks on the chips.
        QCOMPARE(card->chosen().size(), 2);

        card->removeBloatButton()->click();
        QTRY_VERIFY(card->removing());
        QCOMPARE(card->removeBloatButton()->text(), QString("Removing…"));
        // Chips take no clicks while a removal runs. Otherwise this one would raise the choice to
        // 3, although the request has already gone out for 2.
        QTest::mouseClick(card->chips().at(0), Qt::LeftButton);
        QCOMPARE(card->chosen().size(), 2);
        // Leaves the request time to reach the engine before the clock is moved on.
        QTest::qWait(200);
        QVERIFY(m_rig.engine->advance(3));
        QTRY_COMPARE(
            m_rig.toast(),
            QString("Removed 2 preinstalled apps. You can get any of them back from the Microsoft Store."));
        QTRY_VERIFY(!card->removing());
        // 8 apps less the 2 removed leaves 6, and the chips are made anew to match; the choice is
        // emptied, so it cannot name an app that is no longer there.
        QCOMPARE(card->preinstalled().size(), 6);
        QCOMPARE(card->chips().size(), 6);
        QVERIFY(card->chosen().isEmpty());
        QCOMPARE(card->removeBloatButton()->text(), QString("Remove 0"));
        QCOMPARE(card->programs()->size(), 119);
        QVERIFY(!card->uninstalledIds().isEmpty()); // the ids live as long as the card
        QCOMPARE(card->listModel()->itemOf("Google Chrome"), -1);
    }

    void removeButtonReads_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    // "Remove N" and "Removing…" on the warning fill: text of at least 4.5:1 against it, in the
    // theme's colours and as drawn.
    void removeButtonReads() {
        QFETCH(bool, dark);
        // Set before the card is built, and before the warning colour is read, so the button and
        // the fill it is measured against belong to the same theme.
        AppTheme::instance().setDark(dark, false);
        UninstallerCard* card = loaded();
        QVERIFY(card);
        CardButton* button = card->removeBloatButton();
        QTest::mouseClick(card->chips().at(1), Qt::LeftButton);
        const QColor fill = shield().warning;
        // Used for both states of the button. A QVERIFY2 that fails in here leaves only this
        // lambda, so the test is marked as failed but still goes on to the next state.
        const auto check = [&](const char* state) {
            const double themed = contrast(button->textColor(), fill);
            QVERIFY2(themed >= 4.5, qPrintable(QString("%1: %2:1").arg(state).arg(themed)));
            // A strip through the label's middle, clear of the rounded corners.
            const QImage drawn = button->grab(QRect(14, button->height() / 2 - 4, button->width() - 28, 8))
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            const double seen = contrast(inkOn(drawn, fill), fill);
            QVERIFY2(seen >= 4.5, qPrintable(QString("%1 as drawn: %2:1").arg(state).arg(seen)));
        };
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QString("Remove 1"));
        check("enabled");
        card->removeBloatButton()->click();
        QTRY_VERIFY(card->removing());
        QCOMPARE(button->text(), QString("Removing…"));
        check("busy");
    }

    void leavingWhileTheListHangs() {
        // No count is given, so reads of the list go on hanging until the faults are cleared, and
        // the card is sure to be deleted with its read still open.
        QVERIFY(m_rig.engine->fault({{"path", "/speed/programs"}, {"mode", "hang"}}));
        // Counts toasts as they are shown, so one that has already gone again by the end is not
        // overlooked.
        QSignalSpy toasts(ToastHost::of(m_rig.window.get()), &ToastHost::shown);
        auto* card = m_rig.show(new UninstallerCard(m_rig.client.get()));
        QTest::qWait(300);
        QPointer<UninstallerCard> gone(card);
        delete card;
        QVERIFY(m_rig.engine->clearFaults());
        // Time for a late answer to come in after the card is gone. It must neither reach the
        // deleted card nor raise a toast.
        QTest::qWait(600);
        QVERIFY(!gone);
        QCOMPARE(toasts.size(), 0);
    }

    void layoutsAndActions() {
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new CleanupPage(status, std::optional<QString>("uninstall")));
        auto* card = qobject_cast<UninstallerCard*>(page->uninstaller());
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(card->programs().has_value(), 10000);
        const auto check = [&](const char* state) {
            QStringList real = layoutFindingsEverywhere(m_rig.window.get(), [&] { return page; });
            // Lines that mention BackLayer are dropped before the result is judged; whatever else
            // is found fails the check and is printed with the state's name.
            real.removeIf([](const QString& line) { return line.contains("BackLayer at "); });
            QVERIFY2(real.isEmpty(), qPrintable(QString(state) + ":\n" + real.join('\n')));
        };
        check("list");
        card->setQuery("zzz");
        check("empty search");
        card->setQuery({});
        QVERIFY(uninstalled(card, "Spotify"));
        QVERIFY(m_rig.engine->advance(5));
        card->press("Spotify", ProgramAction::findLeftovers);
        QTRY_VERIFY(m_rig.dialog());
        // The dialog is looked up anew each time it is asked for, and the closed state of the page
        // behind it is not judged here.
        QStringList dialog =
            layoutFindingsEverywhere(m_rig.window.get(), [&] { return m_rig.dialog()->content(); });
        QVERIFY2(dialog.isEmpty(), qPrintable(dialog.join('\n')));
        QVERIFY(answer("Keep them"));
        QTRY_VERIFY(!m_rig.dialog());

        // Each button keeps the page where it is and the focus on it.
        m_rig.window->resize(1240, 800);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        // The page was opened at its "uninstall" part and must have scrolled down to it. At the
        // very top, a jump back to the start would go unnoticed by the check that follows.
        QTRY_VERIFY(bar->value() > 0);
        const QStringList moved = actionFindings(card);
        QVERIFY2(moved.isEmpty(), qPrintable(moved.join('\n')));
    }
};

TALVIX_TEST_MAIN(UninstallerCardTest)
#include "uninstaller_card_test.moc"
