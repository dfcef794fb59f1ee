// The protective DNS and firewall cards: their texts and colours, the add-rule dialog's checks,
// and every action against the demo engine (create, policy, add, toggle, remove, delete, a
// refused write, a second press while busy, DNS declined and failed, the macOS form).

#include "card_test_support.h"
#include "core/async.h"
#include "core/engine/status_controller.h"
#include "features/internet/dns_panel.h"
#include "features/internet/firewall_panel.h"
#include "features/internet/internet_common.h"
#include "features/internet/internet_security_page.h"
#include "features/internet/mac_app_list.h"
#include "features/internet/rule_list.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/entry_field.h"
#include "kit/modal_overlay.h"
#include "kit/segmented_switch.h"
#include "kit/spinner.h"
#include "kit/talvix_switch.h"
#include "kit/talvix_switch_tile.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>

using namespace talvix;
using namespace talvix::internet;
using namespace talvix::test;

namespace {

// Builds the JSON of one rule with a fixed name, action and state. The three optional keys follow
// `isNull`, not `isEmpty`: a null QString() leaves the key out, while "" writes the key with an
// empty value. The summary rows use both, so a missing key and an empty one are each covered.
QJsonObject firewallCardRule(const QString& direction, const QString& program, const QString& port,
                             const QString& protocol) {
    QJsonObject r{{"name", "R"}, {"direction", direction}, {"action", "Block"}, {"enabled", true}};
    if (!program.isNull())
        r["program"] = program;
    if (!port.isNull())
        r["port"] = port;
    if (!protocol.isNull())
        r["protocol"] = protocol;
    return r;
}

// Flattens the chips to strings such as "Domain+" or "Public-", so that one list compare checks
// their order, their labels and their on state together.
QStringList chipTexts(const QJsonObject& state) {
    QStringList out;
    for (const ProfileChip& c : profileChips(state))
        out << c.label + (c.on ? "+" : "-");
    return out;
}

// Borrowed pointers into an open add-rule dialog. They belong to the overlay's content and must
// not be used once that is gone. formOf fills them by position, so the order of the fields here
// and of the lookups there has to stay the same.
struct Form {
    EntryField* name;
    EntryField* program;
    EntryField* port;
    QComboBox* action;
    QComboBox* direction;
    QComboBox* protocol;
    QLabel* problem;
    CardButton* add;
};

// Clicks a rule's switch or cross where the list paints it.
void clickRule(FirewallPanel* form, int item, RuleListView::Part part) {
    RuleListView* list = form->ruleList();
    // The rows are painted, not built from child widgets, so there is no button to find and click.
    // The click goes to the viewport, at the centre of the rectangle the list reports for that
    // part.
    const QRect box = list->partRect(item, part);
    // A part that isn't painted gives an invalid rectangle. The check then fails the test and
    // returns from this helper only; the caller's next lines still run.
    QVERIFY(box.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// Clicks a macOS app's button where the list paints it.
void clickApp(MacAppListView* list, int item) {
    const QRect box = list->partRect(item, MacAppListView::kButton);
    QVERIFY(box.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// How many pixels of `box`, outside `except`, the widget paints (its background is see-through).
int inkIn(QWidget* widget, const QRect& box, const QRect& except = {}) {
    const QImage image = widget->grab(box).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Adds 1 for each pixel that is not fully transparent. The image starts at (0, 0) while
        // `except` is in the widget's coordinates, so the box's corner is added back before the
        // two are compared. The default, empty `except` contains no point, so then the whole box
        // counts.
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 && !except.contains(box.topLeft() + QPoint(x, y));
    }
    return count;
}

// Finds the dialog's parts by object name. A name that no longer matches gives a null pointer
// rather than an error, so renaming a field in the dialog means renaming it here as well.
Form formOf(ModalOverlay* overlay) {
    QWidget* c = overlay->content();
    return {c->findChild<EntryField*>("ruleNameField"), c->findChild<EntryField*>("programField"),
            c->findChild<EntryField*>("portField"),     c->findChild<QComboBox*>("actionField"),
            c->findChild<QComboBox*>("directionField"), c->findChild<QComboBox*>("protocolField"),
            c->findChild<QLabel*>("ruleProblem"),       c->findChild<CardButton*>("submitRule")};
}

} // namespace

// Drives the two cards as a user would and reads the result from the widgets, the toast and the
// demo engine. Most engine tests run the same path: openPage, a click or key, a check that the
// page is busy, finishAction to let the simulated write end, then the new state. The rig and the
// status controller are shared members, made anew by init and dropped by cleanup, so rows and
// tests don't inherit rules or faults. Tests of the panels alone use FirewallActions callbacks
// that record what would be sent.
class FirewallCardTest : public QObject {
    Q_OBJECT
    CardRig m_rig;
    // Built on the rig's client, so it is created after the rig has started and dropped before the
    // rig is cleaned up.
    std::unique_ptr<StatusController> m_status;

    // Opens the page with its data in place, or returns null when `loaded` doesn't come within 5
    // seconds; callers check for that first. A scenario or fault that should affect the first read
    // has to be set before this call.
    InternetSecurityPage* openPage() {
        QCoro::waitFor(m_status->refresh());
        auto* page = new InternetSecurityPage(*m_status);
        // The spy is connected before the page is shown, so a load that starts with the showing
        // can't be missed.
        QSignalSpy loaded(page, &InternetSecurityPage::loaded);
        m_rig.show(page);
        m_rig.window->resize(1240, 900);
        if (!loaded.wait(5000))
            return nullptr;
        // The DNS state is waited for separately from `loaded`, for at most 50 times 100 ms, about
        // 5 seconds. If it still hasn't come, the page is returned anyway and the test's own
        // checks on the panel decide.
        for (int i = 0; i < 50 && !page->dnsPanel()->state(); ++i)
            QTest::qWait(100);
        QTest::qWait(400); // the rows' entrance fades
        return page;
    }

    // Lets the engine's simulated write end and waits until the page has reported and reloaded.
    bool finishAction(InternetSecurityPage* page) {
        // The spy sees only signals sent after this line, so call this straight after the press,
        // before anything else runs the event loop for long.
        QSignalSpy acted(page, &InternetSecurityPage::acted);
        // Simulated time moves only through `advance`, so each round pushes the engine on and then
        // lets the event loop deliver the answer. The wait ends early when `acted` arrives;
        // without it the loop gives up after 50 rounds, about 5 seconds, and the result is false.
        // A refused write also ends in `acted`, so true doesn't mean that the write succeeded.
        for (int i = 0; i < 50 && acted.isEmpty(); ++i) {
            m_rig.engine->advance(3);
            acted.wait(100);
        }
        return !acted.isEmpty();
    }

    FirewallPanel* windowsForm(InternetSecurityPage* page) { return page->firewallCard()->windowsForm(); }

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // QtTest runs this before each test function and again before each data row, so every row
    // starts with a newly started rig.
    void init() {
        QVERIFY(m_rig.start());
        m_status = std::make_unique<StatusController>(*m_rig.client);
    }
    void cleanup() {
        // The order matters: the controller was built on the rig's client and has to go while that
        // client still exists.
        m_status.reset();
        m_rig.cleanup();
    }

    // The rows fix the summary's rules: the program is cut to its file name, with either kind of
    // slash; the protocol shows only beside a port; empty parts add no separator. So "TCP" without
    // a port leaves just "Outgoing", while port "80" with "Any" reads "port 80/Any" and with ""
    // reads "port 80".
    void ruleSummaries_data() {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("program and port")
            << firewallCardRule("Outbound", "C:\\Games\\game.exe", "27015", "UDP")
            << "Outgoing · game.exe · port 27015/UDP";
        QTest::newRow("port, no protocol")
            << firewallCardRule("Inbound", "", "80", "") << "Incoming · port 80";
        QTest::newRow("port, any protocol")
            << firewallCardRule("Inbound", QString(), "80", "Any") << "Incoming · port 80/Any";
        QTest::newRow("direction alone")
            << firewallCardRule("Outbound", QString(), QString(), "TCP") << "Outgoing";
        QTest::newRow("slash path") << firewallCardRule("Outbound", "/usr/bin/curl", QString(), QString())
                                    << "Outgoing · curl";
        QTest::newRow("unknown direction reads incoming")
            << firewallCardRule("", QString(), QString(), QString()) << "Incoming";
    }
    void ruleSummaries() {
        QFETCH(QJsonObject, rule);
        // QTEST compares with the current row's "subtitle" column, so no separate QFETCH is needed
        // for it.
        QTEST(ruleSubtitle(rule), "subtitle");
    }

    void chipsAndColours() {
        const QJsonObject state{
            {"supported", true},
            {"enabled", false},
            {"profiles", QJsonObject{{"domain", true}, {"private", true}, {"public", false}}}};
        QCOMPARE(chipTexts(state), QStringList({"Domain+", "Private+", "Public-"}));
        // A state without "profiles" gives no chips at all, rather than three chips that are off.
        QCOMPARE(chipTexts(QJsonObject{{"supported", true}}), QStringList());
        // The colour functions return pointers to members of ShieldColors, not colours. The
        // comparisons therefore hold in either theme.
        QVERIFY(firewallColor(std::nullopt) == &ShieldColors::muted);
        QVERIFY(firewallColor(state) == &ShieldColors::danger);
        // "enabled" decides the firewall's colour even when "supported" is false. Nothing read yet
        // is muted, and read but off is danger.
        QVERIFY(firewallColor(QJsonObject{{"enabled", true}, {"supported", false}}) == &ShieldColors::safe);
        QVERIFY(dnsColor(std::nullopt) == &ShieldColors::brand);
        QVERIFY(dnsColor(QJsonObject{{"supported", true}, {"on", true}}) == &ShieldColors::safe);
        // DNS that is off stays in the brand colour and not in danger, unlike the firewall, and so
        // does a state that is unknown or not supported.
        QVERIFY(dnsColor(QJsonObject{{"supported", false}, {"on", false}}) == &ShieldColors::brand);
        // The toast follows the answer, not the request.
        QCOMPARE(dnsOutcome(false, {{"on", false}}).text, QString("Protective DNS wasn't changed."));
        // The first argument is the state before the write. Off before and off in the answer means
        // nothing changed, and `changed` is false; off before and on after gives the "is on" text.
        QVERIFY(!dnsOutcome(false, {{"on", false}}).changed);
        QVERIFY(dnsOutcome(false, {{"on", true}}).text.startsWith("Protective DNS is on."));
        QVERIFY(dnsOutcome(true, {{"on", false}}).text.startsWith("Protective DNS is off."));
    }

    // Each refused row breaks one rule and keeps the other fields acceptable, so the expected
    // message can come from that rule alone. The last two columns matter only for accepted rows,
    // where "problem" is empty.
    void addRuleChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("program"); // "{file}" and "{dir}" name a real file and folder
        QTest::addColumn<QString>("problem"); // empty: accepted
        QTest::addColumn<QString>("sentPort");
        QTest::addColumn<QString>("sentProgram");
        QTest::newRow("empty name") << "  "
                                    << "80"
                                    << ""
                                    << "Give the rule a name."
                                    << ""
                                    << "";
        // The port is a single space. It is trimmed before the check, so it counts as not filled
        // in and not as a bad number.
        QTest::newRow("neither port nor program") << "Web"
                                                  << " "
                                                  << ""
                                                  << "Fill in a program, a port, or both."
                                                  << ""
                                                  << "";
        QTest::newRow("port 0") << "Web"
                                << "0"
                                << ""
                                << "Port must be a number from 1 to 65535."
                                << ""
                                << "";
        // Too large for 16 bits: cut down to them, 70000 would become 70000 - 65536 = 4464 and
        // look valid. The check has to work on the full number.
        QTest::newRow("port 70000") << "Web"
                                    << "70000"
                                    << ""
                                    << "Port must be a number from 1 to 65535."
                                    << ""
                                    << "";
        QTest::newRow("port 8o") << "Web"
                                 << "8o"
                                 << ""
                                 << "Port must be a number from 1 to 65535."
                                 << ""
                                 << "";
        // Spaces around the name and the port are dropped, but the port stays text: "080" passes
        // as 80 would and is sent with its leading zero.
        QTest::newRow("080 as typed") << " Web "
                                      << " 080 "
                                      << ""
                                      << ""
                                      << "080"
                                      << "";
        // A path pasted with quotes around it is accepted, and the quotes are gone from what is
        // sent. The port is empty here, which shows that a program alone is enough.
        QTest::newRow("quoted file") << "Game"
                                     << ""
                                     << "\"{file}\""
                                     << ""
                                     << ""
                                     << "{file}";
        // The folder exists, so this row shows that existing isn't enough: the path has to lead to
        // a file.
        QTest::newRow("folder") << "Game"
                                << ""
                                << "{dir}"
                                << "Talvix can't find that program. Check the path."
                                << ""
                                << "";
        QTest::newRow("missing file") << "Game"
                                      << ""
                                      << "{dir}/nothing.exe"
                                      << "Talvix can't find that program. Check the path."
                                      << ""
                                      << "";
        // The dialog is given "Block Game" as the taken name, so the match ignores case.
        QTest::newRow("taken name") << "block GAME"
                                    << "80"
                                    << ""
                                    << "A rule with that name already exists."
                                    << ""
                                    << "";
    }
    void addRuleChecks() {
        QFETCH(QString, name);
        QFETCH(QString, port);
        QFETCH(QString, program);
        QFETCH(QString, problem);
        QFETCH(QString, sentPort);
        QFETCH(QString, sentProgram);
        // The folder and the file in it are real because the dialog looks on the disk. Both go
        // with `dir` at the end of the row, which is why the data table can only hold placeholders
        // for them.
        QTemporaryDir dir;
        QFile file(dir.filePath("app.exe"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Takes the text by value because QString::replace changes the string it is called on; the
        // fetched column stays as it was for later compares.
        const auto fill = [&](QString text) {
            return text.replace("{file}", file.fileName()).replace("{dir}", dir.path());
        };
        m_rig.window->show();
        std::optional<NewRule> result;
        bool done = false;
        // The coroutine writes to `result` and `done` through references and reads them through
        // the lambda object. All three must therefore outlive it, which is why the lambda has a
        // name and both paths below wait for `done` before they return.
        auto run = [&]() -> QCoro::Task<> {
            auto ask = askNewRule(m_rig.window.get(), {"Block Game"});
            result = co_await std::move(ask);
            done = true;
        };
        // Starts the coroutine without waiting for it. It stops inside askNewRule, and the test
        // goes on to fill in the dialog that it is waiting for.
        spawn(run(), "test");
        ModalOverlay* overlay = m_rig.dialog();
        QVERIFY(overlay);
        const Form form = formOf(overlay);
        QVERIFY(form.name && form.port && form.program && form.add && form.problem);
        form.name->setText(name);
        form.port->setText(port);
        form.program->setText(fill(program));
        // These picks differ from "Block" and "Outbound", which the dialog sends when they are
        // left alone, so the compares at the end prove that the choices are carried over.
        form.action->setCurrentIndex(1);    // Allow
        form.direction->setCurrentIndex(1); // Inbound
        form.protocol->setCurrentIndex(2);  // UDP
        form.add->click();
        // A refused form keeps the dialog open and the coroutine waiting: the message appears,
        // `done` stays false, and the typed text is compared untrimmed because nothing may be
        // rewritten. Closing with 0 is the cancel path and has to leave `result` empty.
        if (!problem.isEmpty()) {
            QTRY_COMPARE(form.problem->text(), problem);
            QVERIFY(!done);
            QCOMPARE(form.name->text(), name); // everything typed stays
            overlay->close(0);
            QTRY_VERIFY(done);
            QVERIFY(!result);
            return;
        }
        QTRY_VERIFY(done);
        QVERIFY(result);
        QCOMPARE(result->name, name.trimmed());
        QCOMPARE(result->port, sentPort);
        // Both sides are cleaned first, so differing separators in the temporary path don't count
        // as a difference. For rows without a program both sides are empty.
        QCOMPARE(QDir::cleanPath(result->program), QDir::cleanPath(fill(sentProgram)));
        QCOMPARE(result->action, QString("Allow"));
        QCOMPARE(result->direction, QString("Inbound"));
        QCOMPARE(result->protocol, QString("UDP"));
    }

    // The dialog by keyboard alone: it opens with the focus in "Name" (typing goes there), Enter
    // on a drop-down presses "Add rule" as its default, Enter on a focused "Cancel" cancels.
    void addRuleByKeyboard_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("outcome"); // 0 cancelled, 2 still open with the problem
        // "Block Game 2" isn't the taken name "Block Game", so the name passes and the missing
        // port and program are what the form objects to. The next row leaves the name empty and
        // fails on that instead.
        QTest::newRow("a name typed, Enter on a drop-down") << "tab enter"
                                                            << "Block Game 2" << 2;
        QTest::newRow("Enter on a drop-down, nothing typed") << "tab enter"
                                                             << "" << 2;
        // "Name" is the first stop, so Shift+Tab wraps round to the end of the dialog, and the
        // second one lands on "Cancel".
        QTest::newRow("Enter on Cancel") << "backtab backtab enter"
                                         << "Block Game 2" << 0;
        QTest::newRow("Escape") << "escape"
                                << "Block Game 2" << 0;
    }
    void addRuleByKeyboard() {
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(int, outcome);
        m_rig.window->show();
        // Focus and key events need a window that is really on screen, so the test waits for that
        // before it opens the dialog.
        QVERIFY(QTest::qWaitForWindowExposed(m_rig.window.get()));
        std::optional<NewRule> result;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            auto ask = askNewRule(m_rig.window.get(), {"Block Game"});
            result = co_await std::move(ask);
            done = true;
        };
        spawn(run(), "test");
        ModalOverlay* overlay = m_rig.dialog();
        QVERIFY(overlay);
        const Form form = formOf(overlay);
        QTRY_VERIFY(overlay->content()->isVisible());
        QTest::qWait(ModalOverlay::kDurationMs + 50); // its entrance placed the focus
        // The focus is on the line edit inside the EntryField, not on the field itself.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.name->line()));
        // The keys go to whatever has the focus and not to the name field directly. The next
        // compare therefore proves that a user could start typing at once. An empty `typed` sends
        // no keys.
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QCOMPARE(form.name->text(), typed);
        const QMap<QString, Qt::Key> named{{"enter", Qt::Key_Return},
                                           {"escape", Qt::Key_Escape},
                                           {"tab", Qt::Key_Tab},
                                           {"backtab", Qt::Key_Backtab}};
        // The focus widget is looked up again for each key, because Tab and Shift+Tab move it and
        // the following Enter must go to the new one.
        for (const QString& key : keys.split(' '))
            QTest::keyClick(QApplication::focusWidget(), named.value(key));
        if (outcome == 0) {
            QTRY_VERIFY(done);
            QVERIFY(!result);
            return;
        }
        // Neither a port nor a program: the form's problem shows and the dialog stays.
        QTRY_VERIFY(form.problem->text() !=
                    QString::fromUtf8("Fill in a program, a port, or both \u2014 whichever the rule "
                                      "should match."));
        QVERIFY(!done);
        // The dialog is closed and the coroutine awaited even though the checks are over, because
        // it still refers to the locals of this function.
        overlay->close(0);
        QTRY_VERIFY(done);
    }

    // The card is as tall as the form it shows, whichever the other would need.
    void cardIsAsTallAsTheFormItShows_data() {
        QTest::addColumn<QJsonObject>("state"); // empty: none read yet
        // An empty object stands for "no state": the test turns it into std::nullopt, since a
        // QJsonObject column has no null of its own.
        QTest::newRow("checking") << QJsonObject();
        QTest::newRow("not supported") << QJsonObject{{"supported", false}};
        QTest::newRow("windows") << QJsonObject{
            {"supported", true},
            {"enabled", true},
            {"profiles", QJsonObject{{"domain", true}, {"private", true}, {"public", true}}}};
        QTest::newRow("mac") << QJsonObject{{"mac", true}, {"enabled", true}, {"apps", QJsonArray()}};
    }
    void cardIsAsTallAsTheFormItShows() {
        QFETCH(QJsonObject, state);
        // The card gets a runner that drops whatever it is given, so no write can start and the
        // test is about layout alone.
        auto* card =
            m_rig.show(new FirewallCard(m_rig.client.get(), [](std::function<QCoro::Task<>()>, QString) {}));
        m_rig.window->resize(620, 900);
        card->setState(state.isEmpty() ? std::nullopt : std::optional(state), {});
        // The cast gives both branches of the conditional one type; the two panel classes don't
        // convert to each other.
        QWidget* form = card->showsMac() ? static_cast<QWidget*>(card->macForm()) : card->windowsForm();
        QCOMPARE(card->showsMac(), state.contains("mac"));
        const auto fitted = [&] {
            // A form with wrapping text has a height that depends on its width, so its size hint
            // alone would be wrong at 620 px. Forms without such text fall back to the hint.
            const int wanted =
                form->hasHeightForWidth() ? form->heightForWidth(card->width()) : form->sizeHint().height();
            return card->height() == wanted && form->height() == wanted;
        };
        // Layout runs from the event loop, so the fit is retried. The failure text lists both
        // forms' size hints, which shows whether the hidden form is the one stretching the card.
        QTRY_VERIFY2(fitted(), qPrintable(QStringLiteral("card %1 px, form %2 px, mac %3, windows %4")
                                              .arg(card->height())
                                              .arg(form->height())
                                              .arg(card->macForm()->sizeHint().height())
                                              .arg(card->windowsForm()->sizeHint().height())));
    }

    // One long run in which each step starts from the engine state the step before left behind, so
    // steps can't be moved freely. It begins with the firewall off and no Talvix group and ends
    // with the group deleted and the firewall on.
    void windowsFormAgainstTheEngine() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        FirewallPanel* form = windowsForm(page);
        QVERIFY(!page->firewallCard()->showsMac());
        QVERIFY(form->header()->color() == &ShieldColors::danger);
        QCOMPARE(form->chips().size(), 3);
        // `isVisibleTo` asks whether the part would show inside the card and leaves out the card's
        // own ancestors, so a hidden or fading parent doesn't change the answer.
        QVERIFY(form->turnOnButton()->isVisibleTo(page->firewallCard()));
        QVERIFY(form->noGroupPart()->isVisibleTo(page->firewallCard()));
        QVERIFY(!form->groupPart()->isVisibleTo(page->firewallCard()));

        // Create: the group and its first rules appear.
        form->createButton()->click();
        QVERIFY(page->busy());
        // One write locks the whole form and not just the pressed button: the unrelated "turn on"
        // button is off as well.
        QVERIFY(!form->createButton()->isEnabled() && !form->turnOnButton()->isEnabled());
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Talvix Firewall is set up."));
        QVERIFY(form->groupPart()->isVisibleTo(page->firewallCard()));
        // The engine creates two rules: item 0 is "Block Game", on, and item 1 is "Allow NAS",
        // off. The later steps count on this order and these states.
        QCOMPARE(form->rules()->itemCount(), 2);
        QCOMPARE(form->rules()->summary(0), QString("Outgoing · game.exe · port 27015/UDP"));
        QCOMPARE(form->rules()->enabled(1), false);

        // Policy: the other segment; the selected one sends nothing.
        form->policy()->segment("Windows Firewall")->tap();
        QVERIFY(!page->busy());
        form->policy()->segment("Talvix Firewall")->tap();
        QVERIFY(page->busy());
        QVERIFY(!form->policy()->isEnabled());
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Talvix Firewall is now your active policy."));
        // The segments carry a bool: true is the Talvix group as the active policy, false is
        // Windows Firewall.
        QCOMPARE(form->policy()->current(), QVariant(true));

        // Toggle and remove, by name.
        clickRule(form, 1, RuleListView::toggle);
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Allow NAS turned on."));
        QCOMPARE(form->rules()->enabled(1), true);
        clickRule(form, 0, RuleListView::remove);
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Block Game removed."));
        QCOMPARE(form->rules()->itemCount(), 1);
        // With item 0 gone the other rule has moved up to 0. Item numbers are therefore good only
        // until the next reload.
        QCOMPARE(form->rules()->name(0), QString("Allow NAS"));

        // Add through the dialog: the six values arrive under the right keys.
        form->addButton()->click();
        ModalOverlay* overlay = m_rig.dialog();
        QVERIFY(overlay);
        const Form f = formOf(overlay);
        f.name->setText("Web");
        f.port->setText("8080");
        f.protocol->setCurrentIndex(1);
        f.add->click();
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Web added."));
        // Reads the rules from the engine itself and not from the list, so a value sent under the
        // wrong key can't be hidden by how the page shows it.
        const QJsonArray rules =
            QJsonDocument::fromJson(m_rig.engine->get("/network/firewall/talvix/rules").body).array();
        QCOMPARE(rules.size(), 2);
        // Only the name, the port and the protocol were filled in. The rest shows what the dialog
        // sends untouched: "Block", "Outbound" and an empty program that is sent and not left out.
        // The port travels as text, and the new rule starts enabled.
        QCOMPARE(rules[1].toObject(), (QJsonObject{{"name", "Web"},
                                                   {"enabled", true},
                                                   {"action", "Block"},
                                                   {"direction", "Outbound"},
                                                   {"program", ""},
                                                   {"port", "8080"},
                                                   {"protocol", "TCP"}}));
        QCOMPARE(form->rules()->itemCount(), 2);

        // Delete asks; Cancel sends nothing.
        QTest::mouseClick(form->policy()->segment("Talvix Firewall")->accessory(), Qt::LeftButton);
        overlay = m_rig.dialog();
        QVERIFY(overlay);
        overlay->close(0);
        // Nothing happening sends no signal to wait for, so the test gives the event loop 200 ms
        // in which a wrong write would start.
        QTest::qWait(200);
        QVERIFY(!page->busy());
        QVERIFY(form->groupPart()->isVisibleTo(page->firewallCard()));
        QTest::mouseClick(form->policy()->segment("Talvix Firewall")->accessory(), Qt::LeftButton);
        overlay = m_rig.dialog();
        QVERIFY(overlay);
        overlay->close(1);
        // Retried, unlike the checks after plain clicks: the write starts only once the code
        // waiting for the dialog's answer has run again.
        QTRY_VERIFY(page->busy());
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("The Talvix Firewall group and every rule in it were removed."));
        QVERIFY(form->noGroupPart()->isVisibleTo(page->firewallCard()));

        // Windows Firewall on: the header turns safe.
        form->turnOnButton()->click();
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Windows Firewall is on."));
        QVERIFY(form->header()->color() == &ShieldColors::safe);
        QVERIFY(!form->turnOnButton()->isVisibleTo(page->firewallCard()));
    }

    void refusedWriteAndSecondPress() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        FirewallPanel* form = windowsForm(page);
        form->createButton()->click();
        QVERIFY(finishAction(page));
        // A second press while a write runs sends nothing.
        QVERIFY(m_rig.engine->fault({{"path", "/network/firewall/talvix/rules/toggle"},
                                     {"method", "POST"},
                                     {"mode", "error"},
                                     {"count", 1},
                                     {"status", 409}}));
        // The fault is limited to one toggle request. Of the presses that follow, a second toggle
        // or a removal that slipped through would succeed and change the counts and states checked
        // at the end.
        clickRule(form, 1, RuleListView::toggle);
        QVERIFY(page->busy());
        clickRule(form, 0, RuleListView::toggle);
        clickRule(form, 0, RuleListView::remove);
        form->policy()->segment("Talvix Firewall")->tap();
        form->addButton()->click();
        // "Add rule" sends nothing by itself, so its sign of being locked is that no dialog opens.
        QVERIFY(!m_rig.dialog());
        QVERIFY(finishAction(page));
        QTRY_VERIFY(!m_rig.toast().isEmpty());
        QVERIFY(m_rig.toastKind() == ToastKind::error);
        // Refused: the switch shows the engine's state again, and nothing else was sent.
        QCOMPARE(form->rules()->itemCount(), 2);
        QCOMPARE(form->rules()->enabled(1), false);
        QCOMPARE(form->rules()->enabled(0), true);
        QCOMPARE(form->policy()->current(), QVariant(false));
        QVERIFY(!page->busy());
    }

    // A rule's switch and the policy move as soon as they are used, before the engine has
    // answered; a refusal puts them back with the reload.
    void flippedControlsMoveAtOnce() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        FirewallPanel* form = windowsForm(page);
        form->createButton()->click();
        QVERIFY(finishAction(page));
        QCOMPARE(form->rules()->enabled(1), false);

        clickRule(form, 1, RuleListView::toggle);
        QVERIFY(page->busy());
        // The engine hasn't been advanced since the click, so this value can't come from an
        // answer. The list has changed its own copy.
        QCOMPARE(form->rules()->enabled(1), true); // the write is still running
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Allow NAS turned on."));
        QCOMPARE(form->rules()->enabled(1), true);

        QVERIFY(m_rig.engine->fault({{"path", "/network/firewall/talvix/rules/toggle"},
                                     {"method", "POST"},
                                     {"mode", "error"},
                                     {"count", 1},
                                     {"status", 409}}));
        // The rule is on by now, so this press shows it off at once. The refusal then has to bring
        // back on, the value from before the press and not the one first shown.
        clickRule(form, 1, RuleListView::toggle);
        QCOMPARE(form->rules()->enabled(1), false);
        QVERIFY(finishAction(page));
        QTRY_VERIFY(m_rig.toastKind() == ToastKind::error);
        QCOMPARE(form->rules()->enabled(1), true);

        QVERIFY(m_rig.engine->fault({{"path", "/network/firewall/talvix"},
                                     {"method", "POST"},
                                     {"mode", "error"},
                                     {"count", 1},
                                     {"status", 409}}));
        form->policy()->segment("Talvix Firewall")->tap();
        QVERIFY(page->busy());
        QCOMPARE(form->policy()->current(), QVariant(true));
        QVERIFY(finishAction(page));
        // Read without a retry: finishAction returns after the page has reloaded, so the engine's
        // value must already be back.
        QCOMPARE(form->policy()->current(), QVariant(false));
        QVERIFY(!page->busy());
    }

    // A button pressed from the keyboard shows its spinner while its write runs and the focus stays
    // on it (or, when the write took it away, on the card), never moving on to another card.
    void pressedButtonKeepsTheFocus_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("after"); // where the focus is once the write is over
        QTest::newRow("turn on: the button goes, the card keeps it") << "turn on"
                                                                     << "card";
        QTest::newRow("a macOS app's button") << "mac app"
                                              << "button";
    }
    void pressedButtonKeepsTheFocus() {
        QFETCH(QString, which);
        QFETCH(QString, after);
        const bool mac = which == "mac app";
        // The scenario has to be chosen before the page opens, because the first read decides
        // which of the two forms is shown.
        if (mac)
            QVERIFY(m_rig.scenario("mac-firewall"));
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        FirewallPanel* form = windowsForm(page);
        MacFirewallPanel* macForm = page->firewallCard()->macForm();
        QWidget* card = mac ? static_cast<QWidget*>(macForm) : form;
        // The macOS apps' buttons are painted in their list, which takes the focus for them.
        MacAppListView* apps = macForm->appList();
        QWidget* focus = mac ? static_cast<QWidget*>(apps) : form->turnOnButton();
        // `hasFocus` is true only in the active window, so the window is made active before the
        // focus is set and checked.
        QApplication::setActiveWindow(m_rig.window.get());
        QTRY_VERIFY(focus->isVisible()); // the card's entrance is over
        focus->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focus->hasFocus());
        QTest::keyClick(focus, Qt::Key_Space);
        QVERIFY(page->busy());
        if (mac) {
            // The list remembers the running write by the app's path and not by its row.
            QCOMPARE(apps->working(), macForm->apps()->app(0).path);
            QVERIFY(apps->spinner()->active());
            // The spinner is drawn in place of the button's text (clear of its focus ring).
            const QRect face = apps->partRect(0, MacAppListView::kButton).adjusted(8, 4, -8, -4);
            QVERIFY(inkIn(apps->viewport(), apps->spinnerRect(0)) > 0);
            // No ink in the face outside the spinner means that the text is gone. The line before
            // has made sure that the spinner itself is painted, so an unpainted list can't pass.
            QCOMPARE(inkIn(apps->viewport(), face, apps->spinnerRect(0)), 0);
            QVERIFY(!apps->usable(1, MacAppListView::kButton));
        } else {
            QVERIFY(form->turnOnButton()->busy());
            QVERIFY(form->turnOnButton()->findChild<Spinner*>()->isVisibleTo(form->turnOnButton()));
        }
        // The window's own focus widget: what it gets back when it is active again.
        QWidget* during = m_rig.window->focusWidget();
        QVERIFY2(!during || card->isAncestorOf(during) || during == card,
                 qPrintable(during ? during->objectName() : QString()));
        QVERIFY(finishAction(page));
        QVERIFY(!page->busy());
        // Turning the firewall on hides the pressed button, so the focus can't stay on it and goes
        // to the card itself. The macOS app's button stays, so there the list keeps the focus and
        // also its place on item 0.
        if (after == "card") {
            QCOMPARE(m_rig.window->focusWidget(), card);
        } else {
            QVERIFY(apps->working().isEmpty() && !apps->spinner()->active());
            QCOMPARE(apps->buttonText(0), QString("Allow"));
            const QRect face = apps->partRect(0, MacAppListView::kButton).adjusted(8, 4, -8, -4);
            // The counterpart of the check during the write: with the spinner stopped, the button
            // has its text back and so has ink again outside the spinner's place.
            QVERIFY(inkIn(apps->viewport(), face, apps->spinnerRect(0)) > 0);
            QCOMPARE(m_rig.window->focusWidget(), focus);
            QCOMPARE(apps->focusItem(), 0);
        }
    }

    // With the list focused the keys choose a rule and its switch or cross and press it; the
    // list keeps the focus while the write runs and after its row went.
    void ruleListFromTheKeyboard() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        FirewallPanel* form = windowsForm(page);
        form->createButton()->click();
        QVERIFY(finishAction(page));
        RuleListView* list = form->ruleList();
        QApplication::setActiveWindow(m_rig.window.get());
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->focusItem(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->focusItem(), 1);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(page->busy());
        // Delete would remove the focused rule, but a write is running. The count of 2 further
        // down shows that the key was dropped and not kept for later.
        QTest::keyClick(list, Qt::Key_Delete); // waits: nothing more is sent
        QCOMPARE(m_rig.window->focusWidget(), list);
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Allow NAS turned on."));
        QCOMPARE(form->rules()->itemCount(), 2);
        QVERIFY(form->rules()->enabled(1));
        QCOMPARE(m_rig.window->focusWidget(), list);
        // Left and Right choose between a row's switch and its cross, Up and Down between rows.
        // After Right, Return presses the cross.
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->focusPart(), RuleListView::remove);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Allow NAS removed."));
        QCOMPARE(form->rules()->itemCount(), 1);
        // The removed rule was item 1, the last one, so the focus falls back to item 0, the one
        // rule left.
        QCOMPARE(list->focusItem(), 0);
        QCOMPARE(m_rig.window->focusWidget(), list);
    }

    // After a rule goes, by its cross from the keyboard or the mouse, the focus is never on the
    // next rule's cross (one more Space removed it without a question): it is on the list's
    // switch, or on "Add rule" once the list is empty; the page does not scroll.
    void focusAfterARuleIsRemoved_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<int>("removed"); // rules removed one after the other, from the top
        QTest::newRow("one, by the keyboard") << false << 1;
        QTest::newRow("one, by the mouse") << true << 1;
        QTest::newRow("the last, by the keyboard") << false << 2;
        QTest::newRow("the last, by the mouse") << true << 2;
    }
    void focusAfterARuleIsRemoved() {
        QFETCH(bool, byMouse);
        QFETCH(int, removed);
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        FirewallPanel* form = windowsForm(page);
        form->createButton()->click();
        QVERIFY(finishAction(page));
        RuleListView* list = form->ruleList();
        const int rules = form->rules()->itemCount();
        // The rows that remove 2 rules mean "until the list is empty", which holds only if the
        // engine starts with exactly 2.
        QCOMPARE(rules, 2);
        QApplication::setActiveWindow(m_rig.window.get());
        auto* area = page->findChild<QScrollArea*>();
        QVERIFY(area);
        // The reload has shown the rules but not yet laid them out: scroll to where they will be.
        QVERIFY(applyPendingLayouts());
        area->ensureWidgetVisible(list);
        settleLayout();
        for (int i = 0; i < removed; ++i) {
            // Focus brings the focused row into view by itself: the removal must not move it.
            if (!byMouse) {
                list->setFocus(Qt::TabFocusReason);
                QVERIFY(applyPendingLayouts());
            }
            // Read after the focus has been set and laid out, since taking the focus may scroll
            // the page by itself. Any difference later is then due to the removal.
            const int scrolled = area->verticalScrollBar()->value();
            if (byMouse) {
                clickRule(form, 0, RuleListView::remove);
            } else {
                QTest::keyClick(list, Qt::Key_Right);
                // Makes sure that the following Space presses the cross; on the switch it would
                // toggle the rule and the count would stay the same.
                QCOMPARE(list->focusPart(), RuleListView::remove);
                QTest::keyClick(list, Qt::Key_Space);
            }
            QVERIFY(finishAction(page));
            // Counts down from the start: with 2 rules the first round leaves 2 - 0 - 1 = 1 and
            // the second 2 - 1 - 1 = 0.
            QTRY_COMPARE(form->rules()->itemCount(), rules - i - 1);
            // Where the page is once the shorter list is laid out, as the user sees it.
            QVERIFY(applyPendingLayouts());
            QCOMPARE(area->verticalScrollBar()->value(), scrolled);
        }
        QWidget* focused = QApplication::focusWidget();
        // Returns here because the focus is on "Add rule", where the extra Space further down
        // would open the dialog.
        if (form->rules()->itemCount() == 0) {
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->addButton()));
            return;
        }
        // After a mouse click the focus may lie outside the list, which is fine. If the list does
        // have it, it must be on the switch, as it must after the keyboard.
        if (!byMouse || focused == list) {
            QCOMPARE(focused, static_cast<QWidget*>(list));
            QCOMPARE(list->focusPart(), RuleListView::toggle);
        }
        // One more Space removes nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // The result is ignored on purpose: on the switch the Space toggles the rule and a write
        // ends, elsewhere nothing may be sent and the wait simply runs out. What matters is the
        // count that follows.
        finishAction(page);
        settleLayout();
        QCOMPARE(form->rules()->itemCount(), rules - removed);
    }

    // A reload with one rule changed keeps the page where it was; the painted rows give their
    // whole text in the tool tip (as text, never markup) and to assistive technology, and wait
    // while busy.
    void ruleRowsReloadTipsAndBusy() {
        // Runs the panel alone, with callbacks that note what they are asked to send. `actions`
        // and `sent` are declared before the window, so they are destroyed after the panel that
        // points to them.
        FirewallActions actions;
        QStringList sent;
        actions.onToggle = [&](const QString& name, bool on) { sent << name + (on ? " on" : " off"); };
        actions.onRemove = [&](const QString& name) { sent << name + " removed"; };
        QWidget window;
        window.resize(560, 600);
        auto* area = new QScrollArea(&window);
        area->resize(window.size());
        area->setWidgetResizable(true);
        auto* panel = new FirewallPanel(&actions);
        area->setWidget(panel);
        const QJsonObject state{{"supported", true},
                                {"enabled", true},
                                {"profiles", QJsonObject{{"public", true}}},
                                {"talvix", QJsonObject{{"created", true}, {"active", true}}}};
        QList<QJsonObject> rules;
        // Forty rows are more than the 600 px window can show, so there is something to scroll.
        // Even rules are on and odd ones off, and the ports run from 1000, which gives rule 7 port
        // 1007. The markup in the name is there for the tool tip check.
        for (int i = 0; i < 40; ++i)
            rules << QJsonObject{
                {"name", QString("<b>Rule %1</b> with a name long enough to be cut off").arg(i)},
                {"enabled", i % 2 == 0},
                {"action", "Block"},
                {"direction", "Outbound"},
                {"port", QString::number(1000 + i)},
                {"protocol", "TCP"}};
        panel->setState(state, rules);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settleLayout();
        RuleListView* list = panel->ruleList();
        // The list takes the height of all its rows and has no scrolling of its own; the scroll
        // area around it moves the page.
        QCOMPARE(list->height(), 40 * RuleListView::kRowHeight);
        area->verticalScrollBar()->setValue(900);
        // Read back and not assumed to be 900, because the scroll bar limits the value to its
        // range.
        const int scrolled = area->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        // Rule 7 is odd and so was off. Changing just this one and setting the whole state again
        // is what a reload does; a list rebuilt from nothing would lose the scroll position.
        rules[7]["enabled"] = true;
        panel->setState(state, rules);
        settleLayout();
        QCOMPARE(area->verticalScrollBar()->value(), scrolled);
        QVERIFY(panel->rules()->enabled(7));

        // `rowOf` turns an item number into the model's row. Tests and callers use item numbers,
        // so an index made straight from 7 could point at another row.
        const QModelIndex seventh = panel->rules()->index(RuleListModel::rowOf(7));
        QCOMPARE(seventh.data(Qt::ToolTipRole).toString(),
                 rules[7]["name"].toString() + "\nOutgoing · port 1007/TCP");
        QCOMPARE(seventh.data(Qt::AccessibleTextRole).toString(), rules[7]["name"].toString());
        // The description ends in "on", so it comes from the reloaded state and not from the first
        // one, where this rule was off.
        QCOMPARE(seventh.data(Qt::AccessibleDescriptionRole).toString(),
                 QString("Outgoing · port 1007/TCP, on"));
        const QPoint cross = list->partRect(7, RuleListView::remove).center();
        // The tool tip event is sent by hand instead of resting the mouse there. It needs the
        // position twice: in the viewport, to find the part, and on the screen, to place the tip.
        QHelpEvent onCross(QEvent::ToolTip, cross, list->viewport()->mapToGlobal(cross));
        QApplication::sendEvent(list->viewport(), &onCross);
        QCOMPARE(QToolTip::text(), QString("Remove"));
        // Subtracting (60, -5) goes 60 px to the left of the switch and 5 px down, which lands on
        // the rule's text.
        const QPoint name = list->partRect(7, RuleListView::toggle).topLeft() - QPoint(60, -5);
        QHelpEvent onName(QEvent::ToolTip, name, list->viewport()->mapToGlobal(name));
        QApplication::sendEvent(list->viewport(), &onName);
        // The name holds a real <b> tag. Its escaped form in the tip shows that the tag will be
        // read as text and not make anything bold.
        QVERIFY(QToolTip::text().contains("&lt;b&gt;Rule 7&lt;/b&gt;"));

        panel->setBusy(true);
        clickRule(panel, 7, RuleListView::toggle);
        // `press` goes past the mouse handling, so the lock while busy has to be in the press
        // itself and not just in the click.
        list->press(8, RuleListView::remove);
        QVERIFY(sent.isEmpty());
        panel->setBusy(false);
        clickRule(panel, 7, RuleListView::toggle);
        clickRule(panel, 8, RuleListView::remove);
        // Rule 7 was on after the reload, so its switch asks for off. Exactly two entries also
        // show that the presses made while busy were not sent later.
        QCOMPARE(sent, QStringList(
                           {rules[7]["name"].toString() + " off", rules[8]["name"].toString() + " removed"}));
    }

    // The macOS apps as the rules: a reload with one app changed keeps the page where it was, the
    // rows give their whole text as plain text and to assistive technology, and the buttons wait
    // while busy and while the firewall is off.
    void macAppRowsReloadTipsAndBusy() {
        FirewallActions actions;
        QStringList sent;
        // The callback gets the path, which tells the apps apart, and the name. `allow` is the
        // wanted state, so "block" is noted for an app that is allowed now.
        actions.onApp = [&](const QString& path, const QString& name, bool allow) {
            sent << path + (allow ? " allow " : " block ") + name;
        };
        QWidget window;
        window.resize(560, 600);
        auto* area = new QScrollArea(&window);
        area->resize(window.size());
        area->setWidgetResizable(true);
        auto* panel = new MacFirewallPanel(&actions);
        area->setWidget(panel);
        QJsonArray apps;
        for (int i = 0; i < 40; ++i)
            apps.append(
                QJsonObject{{"name", QString("<b>App %1</b> with a name long enough to be cut off").arg(i)},
                            {"path", QString("/Applications/App %1.app").arg(i)},
                            {"allowed", i % 2 == 0},
                            {"system", false}});
        QJsonObject state{{"mac", true}, {"enabled", true}, {"apps", apps}};
        panel->setState(state);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settleLayout();
        MacAppListView* list = panel->appList();
        QCOMPARE(list->height(), 40 * MacAppListView::kRowHeight);
        area->verticalScrollBar()->setValue(900);
        const int scrolled = area->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        // QJsonArray hands out copies. The changed app has to be put back into the array, and the
        // array back into the state, before the panel can see the change.
        QJsonObject seventhApp = apps[7].toObject();
        seventhApp["allowed"] = true;
        apps[7] = seventhApp;
        state["apps"] = apps;
        panel->setState(state);
        settleLayout();
        QCOMPARE(area->verticalScrollBar()->value(), scrolled);
        // The button offers the opposite of the app's state. Apps 7 (changed just now) and 8
        // (even) are allowed and show "Block"; app 9 is odd, so it is blocked and shows "Allow".
        QCOMPARE(list->buttonText(7), QString("Block"));
        QCOMPARE(list->buttonText(8), QString("Block"));
        QCOMPARE(list->buttonText(9), QString("Allow"));

        const QModelIndex seventh = panel->apps()->index(MacAppListModel::rowOf(7));
        const QString name = seventhApp["name"].toString();
        QCOMPARE(seventh.data(Qt::ToolTipRole).toString(), name + "\n/Applications/App 7.app");
        QCOMPARE(seventh.data(Qt::AccessibleTextRole).toString(), name);
        QCOMPARE(seventh.data(Qt::AccessibleDescriptionRole).toString(),
                 QString("/Applications/App 7.app, allowed"));
        const QPoint onRow = list->partRect(7, MacAppListView::kButton).topLeft() - QPoint(60, -5);
        QHelpEvent tip(QEvent::ToolTip, onRow, list->viewport()->mapToGlobal(onRow));
        QApplication::sendEvent(list->viewport(), &tip);
        QVERIFY(QToolTip::text().contains("&lt;b&gt;App 7&lt;/b&gt;"));
        // The tool tip is shared by the whole application, so it is taken down before the clicks
        // that follow.
        QToolTip::hideText();

        panel->setBusy(true);
        clickApp(list, 7);
        list->press(8, MacAppListView::kButton);
        QVERIFY(sent.isEmpty());
        panel->setBusy(false);
        clickApp(list, 7);
        // Nothing started a write, so nothing spins.
        QVERIFY(list->working().isEmpty() && !list->spinner()->active());
        list->setFocus(Qt::TabFocusReason);
        // One Down after the click on app 7 leads to app 8, so a click also moves the keyboard's
        // place in the list.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(sent,
                 QStringList({"/Applications/App 7.app block " + name,
                              "/Applications/App 8.app block " + apps[8].toObject()["name"].toString()}));

        state["enabled"] = false;
        panel->setState(state);
        clickApp(list, 9);
        QTest::keyClick(list, Qt::Key_Space);
        // Still the two entries from before: with the firewall off, neither the click on app 9 nor
        // the Space on the focused row sends anything.
        QCOMPARE(sent.size(), 2);
    }

    void dnsStates() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        DnsPanel* dns = page->dnsPanel();
        QVERIFY(dns->header()->color() == &ShieldColors::brand);
        QCOMPARE(dns->stateLine()->text(), QString("Off: only the browser is protected"));
        QVERIFY(dns->toggle()->isVisibleTo(dns));
        dns->toggle()->toggle();
        QVERIFY(dns->busy());
        // The spinner takes the switch's place as soon as it is used. The second toggle below
        // calls the switch directly, so it also tests that the panel itself refuses while busy.
        QVERIFY(dns->spinner()->isVisibleTo(dns) && !dns->toggle()->isVisibleTo(dns));
        dns->toggle()->toggle(); // hidden and busy: nothing more is sent
        // The DNS panel has its own busy state, so the test polls that and doesn't use
        // finishAction. The loop ends after about 5 seconds at most, and the check after it
        // catches a write that never finished.
        for (int i = 0; i < 50 && dns->busy(); ++i) {
            m_rig.engine->advance(3);
            QTest::qWait(100);
        }
        QVERIFY(!dns->busy());
        QTRY_VERIFY(m_rig.toast().startsWith("Protective DNS is on."));
        QVERIFY(dns->header()->color() == &ShieldColors::safe);

        // Declined: the answer keeps "on", and the toast says nothing changed.
        QVERIFY(m_rig.scenario("dns-declined"));
        dns->toggle()->toggle();
        for (int i = 0; i < 50 && dns->busy(); ++i) {
            m_rig.engine->advance(3);
            QTest::qWait(100);
        }
        QTRY_COMPARE(m_rig.toast(), QString("Protective DNS wasn't changed."));
        QVERIFY(m_rig.toastKind() == ToastKind::info);
        QCOMPARE(dns->toggle()->value(), true);
    }

    void dnsFailedReadIsReadOnRefresh() {
        // Makes one GET fail, so the page's first DNS read fails and the one after the refresh
        // gets through.
        QVERIFY(m_rig.failNext("/network/dns", 1, "GET"));
        QCoro::waitFor(m_status->refresh());
        // Built by hand and not through openPage, which would wait its full 5 seconds for a DNS
        // state that doesn't come here.
        auto* page = new InternetSecurityPage(*m_status);
        m_rig.show(page);
        DnsPanel* dns = page->dnsPanel();
        QTRY_VERIFY(dns->failed());
        QCOMPARE(dns->text()->text(), QString("Talvix couldn't check protective DNS."));
        QVERIFY(!dns->toggle()->isVisibleTo(dns));
        // A click on a disabled button does nothing, so the test waits until the button can be
        // used.
        QTRY_VERIFY(page->refreshButton()->isEnabled());
        page->refreshButton()->click();
        QTRY_VERIFY(dns->state().has_value());
        QVERIFY(!dns->failed());
    }

    void dnsUnsupported() {
        QVERIFY(m_rig.scenario("dns-unsupported"));
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        DnsPanel* dns = page->dnsPanel();
        QCOMPARE(dns->text()->text(), QString("Not available on this computer."));
        QVERIFY(!dns->toggle()->isVisibleTo(dns) && !dns->spinner()->isVisibleTo(dns));
        QVERIFY(dns->header()->color() == &ShieldColors::brand);
    }

    void macForm() {
        QVERIFY(m_rig.scenario("mac-firewall"));
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        QVERIFY(page->firewallCard()->showsMac());
        MacFirewallPanel* mac = page->firewallCard()->macForm();
        QVERIFY(mac->header()->color() == &ShieldColors::safe);
        MacAppListView* apps = mac->appList();
        // Three apps are the user's own and the other four belong to the system. The button's 7
        // counts all of them, not just the hidden ones.
        QCOMPARE(mac->apps()->itemCount(), 3);
        QCOMPARE(mac->showAllButton()->text(), QString("Show all 7"));
        mac->showAllButton()->click();
        QCOMPARE(mac->apps()->itemCount(), 7);
        QCOMPARE(mac->showAllButton()->text(), QString("Only my apps"));
        // Back to the short list, so that item 0 below is the user's first app again.
        mac->showAllButton()->click();

        clickApp(apps, 0);
        QVERIFY(page->busy());
        QVERIFY(!apps->usable(1, MacAppListView::kButton));
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("Spotify is blocked from incoming connections."));
        QCOMPARE(apps->buttonText(0), QString("Allow"));

        // The first tile is the firewall's main switch. Turning it off leaves the page with
        // nothing more to press but that switch, which the checks after the toast look at.
        mac->tiles()[0]->toggleSwitch()->toggle();
        QVERIFY(finishAction(page));
        QTRY_COMPARE(m_rig.toast(), QString("The firewall is off."));
        QVERIFY(mac->header()->color() == &ShieldColors::danger);
        // Off: the other two rows and the apps' buttons wait for the firewall.
        QVERIFY(!mac->tiles()[1]->toggleSwitch()->active());
        QVERIFY(!apps->usable(0, MacAppListView::kButton));
        // Clicks the button although it is off: no write may start, so the page must not turn
        // busy.
        clickApp(apps, 0);
        QVERIFY(!page->busy());
    }

    void systemAppsAloneCanBeShown() {
        // The panel is never shown, so the checks use `isVisibleTo`, which tells what would be
        // visible if it were.
        MacFirewallPanel panel(new FirewallActions);
        panel.setState(QJsonObject{{"enabled", true},
                                   {"apps", QJsonArray{QJsonObject{{"name", "sharingd"},
                                                                   {"path", "/usr/libexec/sharingd"},
                                                                   {"allowed", true},
                                                                   {"system", true}}}}});
        QVERIFY(panel.appsHeading()->isVisibleTo(&panel));
        QCOMPARE(panel.showAllButton()->text(), QString("Show all 1"));
        // System apps are left out at first, so the list is empty and hidden. The "no apps" text
        // must stay hidden too, since there is an app to show behind the button.
        QCOMPARE(panel.apps()->itemCount(), 0);
        QVERIFY(!panel.appList()->isVisibleTo(&panel));
        QVERIFY(!panel.noApps()->isVisibleTo(&panel));
        panel.showAllButton()->click();
        QCOMPARE(panel.apps()->itemCount(), 1);
        QVERIFY(panel.appList()->isVisibleTo(&panel));
    }

    void leavingMidWrite() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        // QPointer turns null when the page is destroyed, which lets the test look at it after the
        // delete without touching freed memory.
        QPointer<InternetSecurityPage> gone(page);
        windowsForm(page)->createButton()->click();
        // Two writes are running when the page goes, one from each card, so both kinds of answer
        // come back to a page that no longer exists.
        page->dnsPanel()->toggle()->toggle();
        delete page;
        // The write ends and the runner's status refresh comes back with no page to show it.
        for (int i = 0; i < 15; ++i) {
            m_rig.engine->advance(3);
            QTest::qWait(100);
        }
        QVERIFY(!gone);
        QTRY_COMPARE(m_rig.toast(), QString());
    }

    void layoutsAndPlaces() {
        InternetSecurityPage* page = openPage();
        QVERIFY(page);
        // The group is created first, so that the card is checked with its rules, the policy
        // switch and the "Add rule" button showing.
        windowsForm(page)->createButton()->click();
        QVERIFY(finishAction(page));
        QWidget* cards[] = {page->dnsPanel(), page->firewallCard()};
        for (QWidget* card : cards) {
            const QStringList found = layoutFindingsEverywhere(m_rig.window.get(), [card] { return card; });
            QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        }
        // The dialog too.
        auto ask = [](QWidget* window) -> QCoro::Task<> {
            auto dialog = askNewRule(window, {});
            co_await std::move(dialog);
        };
        spawn(ask(m_rig.window.get()), "test");
        ModalOverlay* overlay = m_rig.dialog();
        QVERIFY(overlay);
        const QStringList found =
            layoutFindingsEverywhere(m_rig.window.get(), [overlay] { return overlay->content(); });
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        // Closing the dialog lets the waiting coroutine finish; its answer isn't used.
        overlay->close(0);
    }
};

// The class has Q_OBJECT but is declared in a .cpp, so its moc output has to be included here,
// after the class, or its slots and meta object would be missing at link time.
TALVIX_TEST_MAIN(FirewallCardTest)
#include "firewall_card_test.moc"
