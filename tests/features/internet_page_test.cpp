// The internet security page against the demo engine: its reads and the web switch, a failing
// read, trusting a site from the link checker, the page without a status, the password check's
// care with the password, and answers that come after the page is gone.

#include "card_test_support.h"
#include "core/async.h"
#include "core/engine/engine_exception.h"
#include "core/engine/status_controller.h"
#include "core/platform/browser_start.h"
#include "features/internet/blocked_panel.h"
#include "features/internet/extension_setup.h"
#include "features/internet/internet_common.h"
#include "features/internet/internet_security_page.h"
#include "features/internet/link_checker_panel.h"
#include "features/internet/password_panel.h"
#include "features/internet/web_protection_panel.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/focus_ring.h"
#include "kit/modal_overlay.h"
#include "kit/talvix_switch.h"
#include "support/test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>

using namespace talvix;
using namespace talvix::internet;
using namespace talvix::test;

namespace {

// Lists the sites of all the panel's groups in their order, including those beyond the
// kShownGroups that get a row. A test about the visible rows has to cut the list itself.
QStringList sites(const BlockedPanel* panel) {
    QStringList out;
    for (const BlockedGroup& g : panel->groups())
        out << g.site;
    return out;
}

// A Qt message handler is a plain function pointer and cannot carry captures, so the collected
// lines live in this static list. It keeps its content between data rows and has to be cleared
// before a recording.
QStringList& logLines() {
    static QStringList lines;
    return lines;
}

// While this is installed, messages are stored and not printed, so the earlier handler has to be
// put back after the recording.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    logLines() << message;
}

// Every file under the data folder that holds `text`.
QStringList filesHolding(const QString& folder, const QByteArray& text) {
    // Walks the subfolders and hidden files too and compares raw bytes, so the caller picks the
    // encoding of the text. A file that cannot be opened is skipped without a word.
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            out << file.fileName();
    }
    return out;
}

} // namespace

// init and cleanup run around each test function and each of its data rows, so the rig with its
// engine, client, status and window is started afresh and a fault or changed setting does not
// carry over. Tests arm their faults and scenarios before they create the page or panel that will
// read them.
class InternetPageTest : public QObject {
    Q_OBJECT
    PageRig m_rig;

    // Reads the status to its end before the page is made, so the page starts with one. With false
    // the status controller has read nothing yet and the page has to show its waiting sentence.
    // Callers check the returned page before they use it.
    InternetSecurityPage* openPage(bool withStatus = true) {
        if (withStatus)
            QCoro::waitFor(m_rig.status->refresh());
        return m_rig.open(new InternetSecurityPage(*m_rig.status));
    }

private slots:
    // Dark is the common starting point; a test that switches the theme puts dark back at its end.
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    // Follows one change through the page: the switch starts an action, the page and the switch
    // are busy until acted is emitted, and by then the new state has been read back and is shown.
    // The second half checks that a refresh updates the existing widgets.
    void loadsEveryReadAndTheWebSwitchFollowsTheEngine() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        QVERIFY(page->firewall() && page->wifi() && page->appsOnline());
        QVERIFY(page->groupRules().isEmpty()); // no Talvix Firewall group yet
        QCOMPARE(page->events().size(), 8);
        // The groups can be more than the rows shown, so the list is cut to kShownGroups before
        // the comparison; the next check covers the rows themselves.
        QCOMPARE(sites(page->blockedPanel()).mid(0, kShownGroups),
                 (QStringList{"secure-paypa1-login.com", "free-prizes-today.net", "winprize",
                              "cdn.malware-drop.ru"}));
        QCOMPARE(page->blockedPanel()->rows().size(), kShownGroups);
        QVERIFY(page->blockedToday()->text().endsWith(" dangerous sites blocked today"));
        QVERIFY(page->webPanel()->toggle()->value());

        // Created after the first load, so it records just the toasts of the switch.
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy acted(page, &InternetSecurityPage::acted);
        page->webPanel()->toggle()->toggle();
        // Checked straight after the click, with no event loop in between: the busy state has to
        // be set before the request is answered.
        QVERIFY(page->busy());
        QVERIFY(page->webPanel()->toggle()->busy());
        QVERIFY(acted.wait(5000));
        QCOMPARE(toasts.messages(), QStringList{"Web protection off."});
        QVERIFY(!page->busy());
        QVERIFY(!page->webPanel()->toggle()->busy());
        QVERIFY(!page->webPanel()->toggle()->value());
        QCOMPARE(page->webPanel()->line()->text(),
                 QStringLiteral("Phishing and malware sites are not blocked."));
        // Compares which member of ShieldColors the header uses, not a colour value, so the check
        // does not depend on the theme.
        QCOMPARE(page->webPanel()->header()->color(), &ShieldColors::warning);

        // Refresh reads again; the page keeps its widgets.
        QWidget* firstRow = page->blockedPanel()->rows().first();
        QSignalSpy loaded(page, &InternetSecurityPage::loaded);
        page->refreshButton()->click();
        QVERIFY(!page->refreshButton()->isEnabled());
        QVERIFY(loaded.wait(5000));
        QVERIFY(page->refreshButton()->isEnabled());
        QCOMPARE(page->blockedPanel()->rows().first(), firstRow);
    }

    // Space on the web switch saves the change while the switch keeps the focus (disabled, it
    // handed it to the link checker's field) and the page stays where it was.
    void theWebSwitchKeepsTheFocusWhileItSaves() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        TalvixSwitch* web = page->webPanel()->toggle();
        auto* area = page->findChild<QScrollArea*>();
        QVERIFY(area);
        // The switch is brought into view and given the focus before the scroll position is noted.
        // Both steps may scroll the area themselves, and that must not be taken for a jump caused
        // by saving.
        area->ensureWidgetVisible(web);
        QTest::qWait(0);
        web->setFocus(Qt::TabFocusReason);
        const int scrolled = area->verticalScrollBar()->value();
        QSignalSpy acted(page, &InternetSecurityPage::acted);
        QTest::keyClick(web, Qt::Key_Space);
        QVERIFY(web->busy());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(web));
        QTest::keyClick(web, Qt::Key_Space); // taken, but nothing more is sent
        QVERIFY(acted.wait(5000));
        QTRY_VERIFY(!web->busy());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(web));
        QCOMPARE(area->verticalScrollBar()->value(), scrolled);
        QVERIFY(!web->value());
        // One acted signal for two key presses confirms that the second Space started no action of
        // its own.
        QCOMPARE(acted.size(), 1);
    }

    void aFailingReadKeepsWhatTheOthersBroughtAndToastsOnce() {
        // Armed before the page is opened, as the page sends its reads when it opens and the fault
        // must meet the first one.
        QVERIFY(m_rig.failNext("/network/firewall"));
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        // The failed read leaves its value empty while the other reads of the same load still
        // arrive.
        QVERIFY(!page->firewall());
        QVERIFY(page->wifi());
        QCOMPARE(page->events().size(), 8);

        ToastSpy toasts(m_rig.window.get());
        // Two reads fail in one load, yet one error toast is expected: failures are gathered for
        // the load and not reported per read.
        QVERIFY(m_rig.failNext("/network/wifi"));
        QVERIFY(m_rig.failNext("/web/events"));
        QSignalSpy loaded(page, &InternetSecurityPage::loaded);
        spawn(page->load());
        QVERIFY(loaded.wait(5000));
        QCOMPARE(toasts.spy.count(), 1);
        QCOMPARE(toasts.kind(0), ToastKind::error);
        QVERIFY(page->firewall()); // this time it came
        // The Wi-Fi read has just failed, so this value and the events below are those of the
        // first load, kept and not cleared.
        QVERIFY(page->wifi());
        QCOMPARE(page->events().size(), 8);
        QCOMPARE(page->blockedPanel()->rows().size(), kShownGroups);
    }

    // One blocked-site event the page cannot read (no "url") fails that list alone: an action's
    // reload still ends, the page is no longer busy and says it could not understand.
    void aBadBlockedEventFailsOnlyItsList() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        ToastSpy toasts(m_rig.window.get());
        // Answers the next GET of the list, once, with valid JSON whose single entry lacks "url".
        // The request itself succeeds, so it is the reading of the entry that fails.
        QVERIFY(m_rig.engine->fault({{"path", "/web/events"},
                                     {"method", "GET"},
                                     {"mode", "json"},
                                     {"count", 1},
                                     {"body", QJsonArray{QJsonObject{{"verdict", "malicious"}}}}}));
        QSignalSpy acted(page, &InternetSecurityPage::acted);
        // The action does nothing. What matters is the reload that act runs afterwards, which
        // meets the prepared answer.
        spawn(page->act([]() -> QCoro::Task<> { co_return; }, QStringLiteral("Done.")));
        QVERIFY(acted.wait(10000));
        QVERIFY(!page->busy());
        QVERIFY(page->firewall());
        QCOMPARE(page->events().size(), 8); // the last good list stays
        // Looks for the sentence among the toasts and does not compare the whole list, since the
        // action's own message may be there as well.
        QVERIFY(toasts.messages().contains(kCouldNotUnderstand));
    }

    void trustingASiteAsksFirstThenItLeavesRecentlyBlocked() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        LinkCheckerPanel* link = page->linkChecker();
        // The address has a scheme and a path, while the verdict, the question and the blocked
        // list below name the host alone.
        link->field()->setText(QStringLiteral("http://crypto-doubler.io/double"));
        QSignalSpy checked(link, &LinkCheckerPanel::checked);
        link->checkButton()->click();
        QVERIFY(checked.wait(5000));
        QCOMPARE(link->verdict()->verdict, QStringLiteral("malicious"));
        QCOMPARE(link->verdictText()->text(), QStringLiteral("Dangerous: do not open  ·  crypto-doubler.io"));
        // isVisibleTo asks whether the button would show if its panel did, so the answer does not
        // depend on the state of the widgets around the panel.
        QVERIFY(link->trustButton()->isVisibleTo(link));
        QVERIFY(sites(page->blockedPanel()).contains("crypto-doubler.io"));

        // Cancelled: nothing changes.
        link->trustButton()->click();
        QTRY_VERIFY(m_rig.dialog());
        QTRY_VERIFY(texts(m_rig.dialog()).contains("Trust crypto-doubler.io?"));
        // 0 is the answer for cancel and 1, further down, the one for confirm.
        m_rig.dialog()->close(0);
        QTest::qWait(50);
        QVERIFY(link->verdict());
        // Asks the engine directly, past the page: a page that merely had not reloaded would still
        // show the old list even if the site had been trusted.
        QCOMPARE(QJsonDocument::fromJson(m_rig.engine->get("/web/events").body).array().size(), 8);

        // Watches the page and not the panel, because trusting a site must make the page read
        // again; that reload is what takes the site out of the blocked list.
        QSignalSpy loaded(page, &InternetSecurityPage::loaded);
        link->trustButton()->click();
        QTRY_VERIFY(m_rig.dialog());
        m_rig.dialog()->close(1);
        QVERIFY(loaded.wait(5000));
        QVERIFY(!link->verdict());
        QVERIFY(!link->result()->isVisibleTo(link));
        // The verdict is taken away after trusting, but the typed address stays, so it can be
        // checked again.
        QCOMPARE(link->field()->text(), QStringLiteral("http://crypto-doubler.io/double"));
        QVERIFY(!sites(page->blockedPanel()).contains("crypto-doubler.io"));
    }

    // A host in another script that looks like a known name: the verdict and the trust question
    // name its ASCII form; trusting it still sends the host the engine judged.
    void aLookalikeHostIsNamedInItsAsciiForm() {
        const QString lookalike = QString::fromUtf8("раураl.com");
        // The expected form is worked out by Qt itself. The check for "xn--" on the next line
        // makes sure that the name really holds letters outside ASCII; with plain Latin letters
        // toAce would return it unchanged and the test would show nothing.
        const QString ace = QString::fromLatin1(QUrl::toAce(lookalike));
        QVERIFY(ace.startsWith("xn--"));
        auto* link = m_rig.show(new LinkCheckerPanel(m_rig.client.get(), {}));
        link->field()->setText(QString::fromUtf8("https://раураl.com/вход"));
        QCoro::waitFor(link->check());
        QVERIFY(link->verdict());
        // The stored host keeps the form in which the engine judged it. Just the texts shown to
        // the user change to the ASCII form, so code that sends the host on must use this value
        // and not the label.
        QCOMPARE(link->verdict()->host, lookalike);
        QVERIFY(link->verdictText()->text().endsWith(QStringLiteral("  ·  ") + ace));
        QVERIFY(!link->verdictText()->text().contains(lookalike));
        QVERIFY(link->trustButton()->isVisibleTo(link));
        link->trustButton()->click();
        QTRY_VERIFY(m_rig.dialog());
        QTRY_VERIFY(texts(m_rig.dialog()).contains("Trust " + ace + "?"));
        QSignalSpy trusted(link, &LinkCheckerPanel::trusted);
        m_rig.dialog()->close(1);
        QVERIFY(trusted.wait(5000));
        QVERIFY(!link->verdict());
        // The engine now knows the site by the name it judged.
        QCoro::waitFor(link->check());
        QVERIFY(link->verdict());
        // A changed verdict shows that the trust request named the same host as the check. Had it
        // named another one, the second check would give the old verdict.
        QCOMPARE(link->verdict()->verdict, QStringLiteral("safe"));
    }

    // "shown" is the field's error in a problem row and the verdict sentence in the others. The
    // safe and the unknown site share one sentence and differ in the trust button, which is
    // offered for the unknown one.
    void verdictsAndProblemsOfTheLinkChecker_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("problem");
        QTest::addColumn<bool>("trust");
        // Three spaces and not an empty string: blank input has to count as no link too.
        QTest::newRow("empty") << "   "
                               << "Paste or type a link to check." << true << false;
        QTest::newRow("safe") << "https://github.com/x"
                              << "No known danger  ·  github.com" << false << false;
        QTest::newRow("suspicious") << "paypa1-help.com"
                                    << "Looks like a fake site  ·  paypa1-help.com" << false << true;
        QTest::newRow("unknown") << "https://example.org/"
                                 << "No known danger  ·  example.org" << false << true;
    }
    void verdictsAndProblemsOfTheLinkChecker() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, problem);
        auto* link = m_rig.show(new LinkCheckerPanel(m_rig.client.get(), {}));
        link->field()->setText(text);
        QSignalSpy checked(link, &LinkCheckerPanel::checked);
        QCoro::waitFor(link->check());
        // A problem is shown at the field and leaves no verdict, so the checks on the verdict's
        // widgets are skipped for such a row.
        if (problem) {
            QCOMPARE(link->field()->error(), shown);
            QVERIFY(!link->verdict());
            return;
        }
        QCOMPARE(link->verdictText()->text(), shown);
        // QTEST compares with the "trust" column directly, so that column needs no QFETCH.
        QTEST(link->trustButton()->isVisibleTo(link), "trust");
    }

    void withoutAStatusTheCardsWaitBehindTheSentence() {
        InternetSecurityPage* page = openPage(false);
        QVERIFY(page);
        QVERIFY(page->waitingText()->isVisible());
        QCOMPARE(page->waitingText()->text(), QStringLiteral("Starting protection..."));
        // The checker is used while its card waits behind the sentence: a check must work without
        // a status.
        page->linkChecker()->field()->setText(QStringLiteral("http://crypto-doubler.io/"));
        QCoro::waitFor(page->linkChecker()->check());
        QVERIFY(page->linkChecker()->verdict());
        QCoro::waitFor(m_rig.status->refresh());
        QVERIFY(!page->waitingText()->isVisible());
        QVERIFY(page->scrollArea()->isVisible());
        // When the status comes, the cards are uncovered and not built anew; otherwise the typed
        // address and the verdict would be lost.
        QCOMPARE(page->linkChecker()->field()->text(), QStringLiteral("http://crypto-doubler.io/"));
        QVERIFY(page->linkChecker()->verdict());
    }

    // After a success, an echoing refusal and a time-out the password is in no toast, log line,
    // crash record or undo step, and the field is empty.
    void thePasswordIsKeptNowhere_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        // An empty toast marks the row in which the check succeeds; the test branches on it below.
        QTest::newRow("success") << ""
                                 << "";
        QTest::newRow("refused") << "error" << PasswordPanel::failureSentence();
        QTest::newRow("time-out") << "slow" << PasswordPanel::failureSentence();
    }
    void thePasswordIsKeptNowhere() {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        // Words that no sentence of the app holds, so finding them anywhere means a leak.
        const QString secret =
            toast.isEmpty() ? QStringLiteral("qwerty") : QStringLiteral("Tr0ub4dor&3-horse");
        EngineClient::TestOptions options;
        options.port = m_rig.engine->port();
        // Replaces the client's time limits with 400 ms, so the answer delayed by 1500 ms in the
        // "time-out" row runs into the limit quickly. The test has a client of its own for this,
        // and the rig's client keeps its limits.
        options.adjustLimit = [](std::chrono::milliseconds) { return std::chrono::milliseconds(400); };
        auto client = EngineClient::forTests(options);
        if (fault == "error") {
            QVERIFY(m_rig.engine->fault(
                {{"path", "/privacy/password-check"}, {"mode", "error"}, {"status", 422}, {"count", 1}}));
        } else if (fault == "slow") {
            QVERIFY(m_rig.engine->fault(
                {{"path", "/privacy/password-check"}, {"mode", "slow"}, {"delay_ms", 1500}, {"count", 1}}));
        }
        auto* panel = m_rig.show(new PasswordPanel(client.get()));
        ToastSpy toasts(m_rig.window.get());
        logLines().clear();
        // Installed before the first key is typed, so that messages from typing, sending and
        // failing are recorded alike.
        QtMessageHandler before = qInstallMessageHandler(keepLog);
        // Typed key by key, as setText would clear the line's undo history by itself and the undo
        // check below would prove nothing.
        QTest::keyClicks(panel->field()->line(), secret);
        QSignalSpy checked(panel, &PasswordPanel::checked);
        QTest::keyClick(panel->field()->line(), Qt::Key_Return);
        QTest::keyClick(panel->field()->line(), Qt::Key_Return); // ignored while busy
        QVERIFY(checked.wait(5000));
        // Leaves time for log lines or toasts that come after the signal while the recording still
        // runs.
        QTest::qWait(100);
        // Put back before the comparisons that follow, so their own messages are printed and do
        // not end up in the list.
        qInstallMessageHandler(before);
        QCOMPARE(checked.count(), 1);
        QVERIFY(panel->field()->isEmpty());
        QVERIFY(!panel->field()->line()->isUndoAvailable());
        if (toast.isEmpty()) {
            QCOMPARE(panel->resultText()->text(),
                     QStringLiteral("Leaked 1,234,567 times. Change it everywhere you use it."));
            QCOMPARE(toasts.spy.count(), 0);
        } else {
            QCOMPARE(toasts.messages(), QStringList{toast});
        }
        for (const QString& line : logLines())
            QVERIFY2(!line.contains(secret), qPrintable(line));
        for (const QString& message : toasts.messages())
            QVERIFY(!message.contains(secret));
        // Looks through the app's data folder on disk for the password's UTF-8 bytes; the failure
        // message then names the files that hold it.
        QCOMPARE(filesHolding(QString::fromLocal8Bit(qgetenv("TALVIX_HOME")), secret.toUtf8()),
                 QStringList{});
        QVERIFY(m_rig.engine->clearFaults());
    }

    // A failed check takes the earlier count away: under the emptied field it would read as the
    // result for the password just typed.
    void aFailedCheckRemovesTheEarlierCount() {
        auto* panel = m_rig.show(new PasswordPanel(m_rig.client.get()));
        // The first check has to succeed and show a count, as otherwise there would be nothing for
        // the failed one to remove.
        panel->field()->setText(QStringLiteral("correct horse"));
        QCoro::waitFor(panel->check());
        QVERIFY(panel->count());
        QVERIFY(panel->resultText()->isVisibleTo(panel));
        // Armed after the first check, and for one request, so it meets the second check.
        QVERIFY(m_rig.engine->fault(
            {{"path", "/privacy/password-check"}, {"mode", "error"}, {"status", 503}, {"count", 1}}));
        panel->field()->setText(QStringLiteral("battery staple"));
        QCoro::waitFor(panel->check());
        QVERIFY(!panel->count());
        QVERIFY(!panel->resultText()->isVisibleTo(panel));
        QCOMPARE(m_rig.toast(), PasswordPanel::failureSentence());
        QVERIFY(m_rig.engine->clearFaults());
    }

    void anEmptyPasswordIsNotSent() {
        auto* panel = m_rig.show(new PasswordPanel(m_rig.client.get()));
        // The check ends at the field's own error: the panel does not stay busy and has no count.
        QCoro::waitFor(panel->check());
        QCOMPARE(panel->field()->error(), QStringLiteral("Type a password to check."));
        QVERIFY(!panel->busy());
        QVERIFY(!panel->count());
    }

    void leavingThePageMidCheckChangesNothing() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        ToastSpy toasts(m_rig.window.get());
        // Both answers take 600 ms and so arrive after the page is deleted: one is a late success,
        // the other a late failure that would normally raise a toast.
        QVERIFY(
            m_rig.engine->fault({{"path", "/web/check"}, {"mode", "slow"}, {"delay_ms", 600}, {"count", 1}}));
        QVERIFY(m_rig.engine->fault(
            {{"path", "/privacy/password-check"}, {"mode", "error"}, {"delay_ms", 600}, {"count", 1}}));
        page->linkChecker()->field()->setText(QStringLiteral("https://github.com"));
        page->linkChecker()->checkButton()->click();
        page->passwordPanel()->field()->setText(QStringLiteral("qwerty"));
        page->passwordPanel()->checkButton()->click();
        QPointer<InternetSecurityPage> gone(page);
        // Deleted right after the clicks, with both checks still running. Their continuations must
        // notice that the panels are gone before they touch a widget.
        delete page;
        // Twice the delay of the answers, so both have come before the toasts are counted. The
        // toast spy is tied to the window, which outlives the page.
        QTest::qWait(1200);
        QVERIFY(!gone);
        QCOMPARE(toasts.spy.count(), 0);
    }

    void extensionSetUpByHandCopiesThePickAndShowsTheSteps() {
        QVERIFY(m_rig.scenario("extension-away"));
        // Empty store links lead to the set-up by hand with its steps dialog; with a link for the
        // browser the store page is opened instead.
        auto* setup = m_rig.show(new ExtensionSetup(m_rig.client.get(), StoreLinks{}));
        QSignalSpy ready(setup, &ExtensionSetup::ready);
        QVERIFY(ready.wait(5000));
        QStringList names;
        for (const SetupBrowser& b : *setup->browsers())
            names << b.name;
        QCOMPARE(names, (QStringList{"Chrome", "Firefox", "Opera"}));
        QCOMPARE(setup->chips().size(), 3);

        QSignalSpy added(setup, &ExtensionSetup::added);
        // Started with spawn because add does not end until the steps dialog is closed. Waiting
        // for it here would block the test, which has to press the dialog's buttons itself.
        spawn(setup->add(setup->browsers()->at(1)));
        QVERIFY(setup->busyBrowser());
        QTRY_VERIFY(setup->stepsDialog());
        QTRY_VERIFY(texts(setup->stepsDialog()).contains("Add Talvix to Firefox"));
        QVERIFY(texts(setup->stepsDialog())
                    .contains("In the Firefox tab that opened, click Load Temporary Add-on."));
        const QString pick = QGuiApplication::clipboard()->text();
        // The copied pick depends on the browser: index 1 is Firefox, so it has to be an .xpi
        // file.
        QVERIFY(pick.endsWith(".xpi"));
        // Overwritten on purpose, since otherwise the first copy would still be there and
        // "copyAgain" could do nothing unnoticed.
        QGuiApplication::clipboard()->setText("something else");
        setup->stepsDialog()->findChild<QPushButton*>("copyAgain")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), pick);
        setup->stepsDialog()->findChild<QPushButton*>("done")->click();
        QVERIFY(added.wait(3000));
        QVERIFY(!setup->busyBrowser());
    }

    // By keyboard: Space or Enter on a browser's chip opens the steps with the focus on "Done",
    // Enter closes them, and the focus is back on that browser's chip (the chips are made anew
    // around the dialog), not passed on down the page.
    void extensionStepsByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }
    void extensionStepsByKeyboard() {
        QFETCH(int, key);
        QVERIFY(m_rig.scenario("extension-away"));
        auto* setup = m_rig.show(new ExtensionSetup(m_rig.client.get(), StoreLinks{}));
        QSignalSpy ready(setup, &ExtensionSetup::ready);
        QVERIFY(ready.wait(5000));
        QCOMPARE(setup->chips().size(), 3);
        // Keyboard focus needs a window that is really on the screen; before that, focusWidget()
        // may not report the chip.
        QVERIFY(QTest::qWaitForWindowExposed(m_rig.window.get()));
        focus_ring::focusFromKeyboard(setup->chips().at(0));
        // Moves on with a real Tab, so the test also covers that neighbouring chips follow each
        // other in the focus order.
        QTest::keyClick(setup->chips().at(0), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), setup->chips().at(1));
        QSignalSpy added(setup, &ExtensionSetup::added);
        QTest::keyClick(setup->chips().at(1), Qt::Key(key));
        QTRY_VERIFY(setup->stepsDialog() && setup->stepsDialog()->content()->isVisible());
        // Waits until the overlay's opening animation is over, with 50 ms to spare, before looking
        // at where the focus has settled.
        QTest::qWait(ModalOverlay::kDurationMs + 50);
        auto* done = setup->stepsDialog()->findChild<QPushButton*>("done");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(done));
        // Sent to whatever has the focus, as a real keyboard would do, and not to the button
        // directly.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(added.wait(3000));
        QTRY_VERIFY(!setup->stepsDialog());
        QCoreApplication::processEvents();
        QCOMPARE(setup->chips().size(), 3);
        // The chip is fetched again from chips(): those made before the dialog have been replaced,
        // and a pointer kept from then would no longer be valid.
        QCOMPARE(QApplication::focusWidget(), setup->chips().at(1));
        QVERIFY(focus_ring::shownOn(setup->chips().at(1)));
    }

    // In both themes the steps card hides the page under it: nothing of the page shows through
    // between its steps; only the path's box has the panel colour.
    void theStepsCardIsOpaque_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void theStepsCardIsOpaque() {
        QFETCH(bool, dark);
        // Set before the panel is made, so its widgets and the dialog are built in the theme under
        // test.
        AppTheme::instance().setDark(dark, false);
        auto* setup = m_rig.show(new ExtensionSetup(m_rig.client.get(), StoreLinks{}));
        QSignalSpy ready(setup, &ExtensionSetup::ready);
        QVERIFY(ready.wait(5000));
        spawn(setup->add(setup->browsers()->at(0)));
        QTRY_VERIFY(setup->stepsDialog());
        QWidget* card = setup->stepsDialog()->content();
        QCOMPARE(card->objectName(), QString("stepsDialog"));
        QTRY_VERIFY(card->isVisible());
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        // The image starts fully transparent, so a pixel with alpha 255 must have been painted by
        // the card or its children.
        image.fill(Qt::transparent);
        // The flags leave out DrawWindowBackground, which the default has. With it Qt would fill
        // in the background by itself and hide that the card does not paint its own.
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Left of the step badges, and right of the steps' texts: the card alone.
        for (const QPoint at :
             {QPoint(12, card->height() / 2), QPoint(card->width() - 12, card->height() / 3)})
            QCOMPARE(qAlpha(image.pixel(at)), 255);
        QLabel* pick = card->findChild<QLabel*>("pick");
        QVERIFY(pick);
        // A point 4 px inside the left edge of the box around the path, at half its height,
        // converted to the card's coordinates because the image is laid out in them.
        const QPoint inBox = pick->parentWidget()->mapTo(card, QPoint(4, pick->parentWidget()->height() / 2));
        const QColor seen = image.pixelColor(inBox);
        // The panel colour is mixed over the card's surface, as it is when painted. The comparison
        // allows 2 steps per channel for rounding: 40 against 42 passes, 40 against 43 does not.
        const QColor want = alphaBlend(shield().panel, AppTheme::instance().current().surface);
        QVERIFY2(std::abs(seen.red() - want.red()) <= 2 && std::abs(seen.green() - want.green()) <= 2 &&
                     std::abs(seen.blue() - want.blue()) <= 2,
                 qPrintable(seen.name() + " is not " + want.name()));
        setup->stepsDialog()->findChild<QPushButton*>("done")->click();
        // Back to dark, as the theme is shared with the tests that follow.
        AppTheme::instance().setDark(true, false);
    }

    void aFailedSetUpReadShowsNothing() {
        // Armed before the panel is made, as the panel reads this by itself and no later call
        // starts it.
        QVERIFY(m_rig.failNext("/web/extension"));
        auto* setup = m_rig.show(new ExtensionSetup(m_rig.client.get(), StoreLinks{}));
        QSignalSpy ready(setup, &ExtensionSetup::ready);
        // ready is emitted after a failed read as well, so whoever waits for it is not left
        // hanging.
        QVERIFY(ready.wait(5000));
        QVERIFY(setup->chips().isEmpty());
        QVERIFY(!setup->line()->isVisibleTo(setup));
    }

    void theStorePathToastsOnlyWhenSomethingOpened() {
        QList<QStringList> starts;
        bool opens = false;
        // The first hook notes the programs that would be started and the second decides whether
        // the default browser opened the link. Both refer to local variables, so the hooks are
        // reset before the test ends.
        setBrowserStartHooks({[&](const QString& p, const QStringList& a) {
                                  starts << (QStringList{p} + a);
                                  return true;
                              },
                              [&](const QString&) -> QCoro::Task<bool> { co_return opens; },
                              {}});
        // Just the first link is filled in, and the test uses the first browser in the list, which
        // is Chrome.
        auto* setup =
            m_rig.show(new ExtensionSetup(m_rig.client.get(), StoreLinks{"https://store.example/c", "", ""}));
        QSignalSpy ready(setup, &ExtensionSetup::ready);
        QVERIFY(ready.wait(5000));
        ToastSpy toasts(m_rig.window.get());
        // The engine's Windows path is no program here: the link goes to the default browser.
        QCoro::waitFor(setup->add(setup->browsers()->first()));
        opens = true;
        QCoro::waitFor(setup->add(setup->browsers()->first()));
        setBrowserStartHooks({});
        // No program was started by its path, so both toasts come from the answer of the default
        // browser's hook.
        QVERIFY(starts.isEmpty());
        QCOMPARE(toasts.spy.count(), 2);
        QCOMPARE(toasts.kind(0), ToastKind::error);
        QCOMPARE(toasts.message(1), QStringLiteral("Click \"Add to Chrome\" on the page that opened."));
        QCOMPARE(toasts.kind(1), ToastKind::success);
    }
};

TALVIX_TEST_MAIN(InternetPageTest)
#include "internet_page_test.moc"
