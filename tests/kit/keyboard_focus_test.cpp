// Keyboard use of the kit: the focus ring every control shows when Tab reaches it (and not after a
// mouse press), and the keys of the overlay's dialogs.

#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/choice_chips.h"
#include "kit/entry_field.h"
#include "kit/focus_ring.h"
#include "kit/gradient_button.h"
#include "kit/modal_overlay.h"
#include "kit/pill_button.h"
#include "kit/segmented_switch.h"
#include "kit/talvix_switch.h"
#include "kit/tri_state_check.h"
#include "support/tab_walk.h"
#include "support/test_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

using namespace talvix;

namespace {

using Maker = std::function<QWidget*()>;

// The property is set before the button is shown, so a style that reads "kind" when it polishes
// the widget finds it in place.
QPushButton* styled(const QString& kind, const QString& text) {
    auto* b = new QPushButton(text);
    b->setProperty("kind", kind);
    return b;
}

// A window with a plain button first and the control after it, with room around the control.
struct KeyboardFocusStage {
    // Owns everything below: the layouts make `before` and the control its children, so it deletes
    // both. A control passed in must therefore be on the heap and have no other owner.
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"));
    QWidget* control;
    // `before` becomes a child of the window ahead of the control, which is only adopted when the
    // row joins the column. Tab order follows that order, so one Tab from `before` reaches the
    // control. Callers still wait for the window to be exposed before they send keys.
    explicit KeyboardFocusStage(QWidget* made) : control(made) {
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        // The margin and spacing keep free space on all sides of the control, so the band around
        // it holds plain background and a ring drawn there is not clipped.
        column->setContentsMargins(30, 30, 30, 30);
        column->setSpacing(30);
        column->addWidget(before, 0, Qt::AlignLeft);
        auto* row = new QHBoxLayout;
        row->addWidget(control);
        row->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
        window.resize(420, 240);
        window.show();
        window.activateWindow();
    }
    QWidget* focusTarget() const { return control->focusProxy() ? control->focusProxy() : control; }
    // The band just outside the control's edge that the ring covers.
    QRect around() const {
        // Rounded up so that a fractional reach is covered whole: 2.5 would give a band 3 pixels
        // wide. The rectangle returned also contains the control itself, which changedOutside
        // leaves out by its `inner` argument.
        const int reach = int(std::ceil(focus_ring::reach()));
        QWidget* target = firstFocusable();
        return QRect(target->mapTo(&window, QPoint(0, 0)), target->size())
            .adjusted(-reach, -reach, reach, reach);
    }
    // Finds the widget that Tab would stop at: the control itself, or for a composite one its
    // first descendant whose policy has the Tab bit (StrongFocus includes it). With none, the
    // control is returned, so the result is never null for a real control.
    QWidget* firstFocusable() const {
        if (control->focusPolicy() & Qt::TabFocus)
            return control;
        for (QWidget* w : control->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::TabFocus)
                return w;
        return control;
    }
    // The image is in device pixels, so on a scaled screen it is larger than the window's logical
    // size.
    QImage grab() { return window.grab().toImage(); }
};

// How many pixels of `band` (outside `inner`) differ between two grabs.
int changedOutside(const QImage& a, const QImage& b, const QRect& band, const QRect& inner, qreal dpr) {
    int changed = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            // The control may change its own look when focused; leaving its inside out makes only
            // what is drawn around it count.
            if (inner.contains(x, y))
                continue;
            // The band is in logical coordinates and the images in device pixels. At a ratio of
            // 1.5 the point (10, 7) reads pixel (15, 10). One sample is taken for each logical
            // pixel, so the count compares with a logical perimeter at any ratio.
            const QPoint p(int(x * dpr), int(y * dpr));
            // Points beyond the image are skipped, as pixel() must not be asked for them. Only `a`
            // is tested, so both grabs must have the same size.
            if (a.rect().contains(p) && a.pixel(p) != b.pixel(p))
                ++changed;
        }
    return changed;
}

// Looks the ring up by object name through the whole window, so a ring around any control counts,
// not just around the one being tested. A ring widget that exists but is hidden does not.
bool ringShown(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("talvixFocusRing")))
        if (w->isVisible())
            return true;
    return false;
}

// Lets a plain test function start a dialog's task and go on sending keys. The task starts running
// at the call and the returned one is dropped. The result is stored before `done` is set, so
// whoever sees `done` may read `out`. Both pointers are written later, so their targets must live
// until then.
template <class T> QCoro::Task<> keyboardFocusRecord(QCoro::Task<T> task, std::optional<T>* out, bool* done) {
    *out = co_await std::move(task);
    *done = true;
}

// Matches the whole text exactly, and gives null when no button has it; the first match wins if
// two buttons share a text.
QPushButton* keyboardFocusButton(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// The cases come in pairs of a data function and a test where they are table driven. Single
// controls are tried on a KeyboardFocusStage; dialogs are opened over a plain window through
// keyboardFocusRecord and answered by key events sent to whichever widget has the focus.
class KeyboardFocusTest : public QObject {
    Q_OBJECT

private slots:
    // Done once before all cases, since the look of the controls and their ring comes from the
    // application-wide theme.
    void initTestCase() { AppTheme::instance().install(qApp); }
    // Runs after every row, also after a failed one, so a row that chose the light theme does not
    // leave it to the next.
    void cleanup() { AppTheme::instance().setDark(true, false); }

    void ringByTabNotByMouse_data() {
        QTest::addColumn<bool>("dark");
        // The table holds functions, not widgets: each row makes its control only when it runs,
        // after its theme is set, and the stage then owns it.
        QTest::addColumn<Maker>("make");
        const QList<std::pair<const char*, Maker>> controls{
            {"text card button", [] { return new CardButton(CardButtonLook::text, "Hide details"); }},
            {"tonal card button",
             [] { return new CardButton(CardButtonLook::tonal, "File", "description"); }},
            {"filled card button", [] { return new CardButton(CardButtonLook::filled, "Trust it"); }},
            {"outlined card button",
             [] { return new CardButton(CardButtonLook::outlined, "Check and repair"); }},
            {"plain filled button",
             [] { return cardButton(CardButtonLook::filled, "Yes, it's my network"); }},
            {"dialog filled button", [] { return styled("filled", "Sign out"); }},
            {"dialog danger button", [] { return styled("danger", "Delete for good"); }},
            {"dialog text button", [] { return styled("text", "Cancel"); }},
            {"switch off", [] { return new TalvixSwitch(false, [](bool) {}); }},
            {"switch on", [] { return new TalvixSwitch(true, [](bool) {}); }},
            {"segment",
             [] {
                 return SegmentedSwitch::ofTexts({{"junk", "Junk"}, {"big", "Big files"}}, "big",
                                                 [](const QString&) {});
             }},
            {"chip",
             [] {
                 return ChoiceChips::ofTexts({{"a", "Daily"}, {"b", "Weekly"}}, "b", [](const QString&) {});
             }},
            {"field", [] { return new EntryField("Message"); }},
            {"pill button", [] { return new PillButton("Scan now", "search", [] {}); }},
            {"gradient button", [] { return new GradientButton("Quick scan", "bolt", [] {}); }},
            {"check box", [] { return new TriStateCheck(Qt::Unchecked, [] {}); }},
        };
        // Each of the 16 controls is made once per theme, which gives 32 rows.
        for (bool dark : {true, false})
            for (const auto& [name, make] : controls)
                QTest::addRow("%s, %s", name, dark ? "dark" : "light") << dark << make;
    }
    void ringByTabNotByMouse() {
        QFETCH(bool, dark);
        QFETCH(Maker, make);
        // Set before the control is made, so that both grabs are painted in the same theme and
        // their differences come from the focus alone.
        AppTheme::instance().setDark(dark, false);
        KeyboardFocusStage stage(make());
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        // A mouse reason gives `before` the focus without a ring, so the first picture shows none
        // anywhere.
        stage.before->setFocus(Qt::MouseFocusReason);
        // Lets pending events run, so paints already asked for do not show up as differences
        // between the grabs.
        QTest::qWait(0);
        const QImage unfocused = stage.grab();
        const QRect band = stage.around();
        const QRect inner(stage.firstFocusable()->mapTo(&stage.window, QPoint(0, 0)),
                          stage.firstFocusable()->size());

        QTest::keyClick(stage.before, Qt::Key_Tab);
        // In a composite control the focus lands on a part inside it, so a descendant is accepted
        // as well as the control.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && (focused == stage.control || stage.control->isAncestorOf(focused)));
        const QImage byTab = stage.grab();
        const int perimeter = 2 * (band.width() + band.height());
        const int changed = changedOutside(unfocused, byTab, band, inner, byTab.devicePixelRatio());
        // For a 100 by 40 control and a reach of 3 the band is 106 by 46 and its perimeter 304, so
        // more than 152 pixels must differ. A full ring passes easily; a mark on one side or in a
        // corner does not.
        QVERIFY2(changed > perimeter / 2,
                 qPrintable(QStringLiteral("%1 of about %2 pixels around the control "
                                           "changed")
                                .arg(changed)
                                .arg(perimeter)));

        // A click elsewhere and one on the control itself: no ring.
        QTest::mouseClick(stage.before, Qt::LeftButton);
        QVERIFY(!ringShown(&stage.window));
        // Pressed without a release, so the ring is checked while the button is down and the press
        // has had its chance to move the focus.
        QTest::mousePress(stage.firstFocusable(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!ringShown(&stage.window));
        // Asks the ring's own record for the focused widget too, not only whether a ring widget is
        // visible.
        QVERIFY(!focus_ring::shownOn(QApplication::focusWidget()));
        // Ends the press, so that no button stays held when the next row begins.
        QTest::mouseRelease(stage.firstFocusable(), Qt::LeftButton, {}, QPoint(4, 4));
    }

    // On a page (outside any dialog) Space, Return and Enter on a focused button or switch do
    // what a click does, once per key press; a busy button that keeps the focus takes none.
    void keysPressAsAClick_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        const QList<std::pair<const char*, int>> keys{
            {"space", Qt::Key_Space}, {"return", Qt::Key_Return}, {"enter", Qt::Key_Enter}};
        // Seven controls by three keys make 21 rows that expect one press each; the three busy
        // rows below expect none.
        for (const char* control : {"card button", "plain card button", "icon button", "page push button",
                                    "switch", "check box", "pill button"})
            for (const auto& [name, key] : keys)
                QTest::addRow("%s, %s", control, name) << QString(control) << key << 1;
        for (const auto& [name, key] : keys)
            QTest::addRow("busy card button, %s", name) << QStringLiteral("busy card button") << key << 0;
    }
    void keysPressAsAClick() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, presses);
        // Declared before the stage, so it outlives the controls whose callbacks refer to it.
        int pressed = 0;
        const auto count = [&pressed] { ++pressed; };
        QWidget* made = nullptr;
        if (control == "card button" || control == "busy card button") {
            auto* b = new CardButton(CardButtonLook::tonal, "Check again");
            QObject::connect(b, &QPushButton::clicked, count);
            made = b;
        } else if (control == "plain card button") {
            made = cardButton(CardButtonLook::filled, "Yes, it's my network");
        } else if (control == "icon button") {
            made = cardIconButton("refresh", "Refresh", 18);
        } else if (control == "page push button") {
            made = new QPushButton("Show all");
        } else if (control == "switch") {
            made = new TalvixSwitch(false, [&pressed](bool) { ++pressed; });
        } else if (control == "check box") {
            made = new TriStateCheck(Qt::Unchecked, count);
        } else {
            made = new PillButton("Scan now", "search", count);
        }
        // Connects the buttons that have not been wired yet. A CardButton is left out because its
        // branch has already connected it, and a second connection would count each press twice.
        // The switch, check box and pill button report through the callback given at construction.
        if (auto* b = qobject_cast<QAbstractButton*>(made); b && !qobject_cast<CardButton*>(made))
            QObject::connect(b, &QAbstractButton::clicked, count);
        KeyboardFocusStage stage(made);
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        stage.before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(stage.before, Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && (focused == made || made->isAncestorOf(focused)));
        // Made busy only after Tab has reached it, as the case is a button that already holds the
        // focus. Keeping the focus is asked for before the busy state begins, and the comparison
        // confirms that the focus has not moved.
        if (control == "busy card button") {
            auto* b = static_cast<CardButton*>(made);
            b->setKeepsFocusWhileBusy(true);
            b->setBusy(true);
            QCOMPARE(QApplication::focusWidget(), focused);
        }
        // A click is a press and a release, so it does not matter which of the two a control acts
        // on; acting on both would give 2 and fail.
        QTest::keyClick(focused, Qt::Key(key));
        QCOMPARE(pressed, presses);
        // The key was taken by the control, not passed on to the window.
        QCOMPARE(QApplication::focusWidget(), focused);
    }

    // The ring follows its control when the control moves (a page scrolled, a row laid out anew).
    void ringFollowsItsControl() {
        KeyboardFocusStage stage(new CardButton(CardButtonLook::tonal, "Add files"));
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        stage.before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(stage.before, Qt::Key_Tab);
        // The ring is a widget of its own, found by name under the window, so it has to be moved
        // separately from the control it marks.
        QWidget* ring = stage.window.findChild<QWidget*>(QStringLiteral("talvixFocusRing"));
        QVERIFY(ring && ring->isVisible());
        QVERIFY(ring->geometry().contains(stage.control->geometry()));
        // Moved directly, past the layout, and checked with no event loop in between: the ring
        // must follow during the move itself.
        stage.control->move(stage.control->pos() + QPoint(40, 10));
        QVERIFY(ring->geometry().contains(stage.control->geometry()));
        // Hidden, the control gives the focus on: the ring no longer marks its place.
        const QRect gone = stage.control->geometry();
        // Two outcomes are accepted, as the focus may pass to another control: the ring is hidden,
        // or it is shown somewhere that no longer covers the old place.
        stage.control->hide();
        QVERIFY(!ring->isVisible() || !ring->geometry().contains(gone));
    }

    // Enter presses the focused or the default button, a destructive question starts on "Cancel",
    // Escape closes every question.
    void dialogKeys_data() {
        QTest::addColumn<QString>("dialog");
        // Key names separated by spaces, pressed in that order; each must be one that dialogKeys
        // has in its map.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("answer"); // 1 yes, 0 no
        QTest::newRow("sign out, enter") << "sign out"
                                         << "enter" << 1;
        QTest::newRow("sign out, return") << "sign out"
                                          << "return" << 1;
        QTest::newRow("sign out, escape") << "sign out"
                                          << "escape" << 0;
        // This dialog starts on its confirming button, so one step back reaches "Cancel" and Enter
        // then answers no.
        QTest::newRow("sign out, tab to cancel, enter") << "sign out"
                                                        << "backtab enter" << 0;
        // The destructive question starts on "Cancel", so an Enter pressed without looking answers
        // no.
        QTest::newRow("delete, untouched enter") << "delete"
                                                 << "enter" << 0;
        QTest::newRow("delete, untouched return") << "delete"
                                                  << "return" << 0;
        QTest::newRow("delete, space on cancel") << "delete"
                                                 << "space" << 0;
        QTest::newRow("delete, escape") << "delete"
                                        << "escape" << 0;
        // From "Cancel" one Tab reaches the deleting button, so the same Enter now answers yes.
        QTest::newRow("delete, tab to it, enter") << "delete"
                                                  << "tab enter" << 1;
        // Tab goes round the dialog's buttons, never to the window under it.
        QTest::newRow("sign out, tab round, enter") << "sign out"
                                                    << "tab tab enter" << 1;
        // With two buttons, two Tabs return to the start. That is "Cancel" here, hence 0, while
        // the same keys in the sign out row end on its confirming button and give 1.
        QTest::newRow("delete, tab round, enter") << "delete"
                                                  << "tab tab enter" << 0;
        // Space on a focused button answers as its click does.
        QTest::newRow("sign out, space") << "sign out"
                                         << "space" << 1;
        QTest::newRow("sign out, back to cancel, space") << "sign out"
                                                         << "backtab space" << 0;
        QTest::newRow("delete, tab to it, space") << "delete"
                                                  << "tab space" << 1;
        // Enter accepts the time the dialog was opened with, 7:30, which the test compares
        // afterwards.
        QTest::newRow("time, enter") << "time"
                                     << "enter" << 1;
        QTest::newRow("time, escape") << "time"
                                      << "escape" << 0;
    }
    void dialogKeys() {
        QFETCH(QString, dialog);
        QFETCH(QString, keys);
        QFETCH(int, answer);
        QWidget window;
        window.resize(900, 640);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool done = false;
        std::optional<bool> said;
        // Two layers: the outer one is empty until the dialog has been answered, the inner one is
        // empty when it was answered by cancelling.
        std::optional<std::optional<QTime>> time;
        // Each call runs up to its first wait before it returns, so the overlay already exists
        // when it is looked up below.
        if (dialog == "time")
            keyboardFocusRecord(askTime(&window, "Scan at", QTime(7, 30)), &time, &done);
        else if (dialog == "sign out")
            keyboardFocusRecord(
                confirm(&window, "Sign out?", "You can sign in again at any time.", "Sign out"), &said,
                &done);
        else
            keyboardFocusRecord(
                confirm(&window, "Delete for good?", "It cannot be brought back.", "Delete for good", true),
                &said, &done);
        auto* overlay = window.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        // The content may appear and take the focus only after some events have run, and keys sent
        // earlier would have no target, so this retries until both are true.
        QTRY_VERIFY(overlay->content()->isVisible() && QApplication::focusWidget());
        QWidget* first = QApplication::focusWidget();
        if (dialog == "delete")
            QCOMPARE(first, static_cast<QWidget*>(keyboardFocusButton(overlay->content(), "Cancel")));
        // Opening the dialog counts as the keyboard's focus: its first control is marked.
        if (first->focusPolicy() & Qt::TabFocus)
            QVERIFY(ringShown(&window));
        // A name that is not listed here would look up as key 0, so a new name in the table needs
        // an entry here as well.
        const QMap<QString, Qt::Key> named{{"enter", Qt::Key_Enter},   {"return", Qt::Key_Return},
                                           {"escape", Qt::Key_Escape}, {"space", Qt::Key_Space},
                                           {"tab", Qt::Key_Tab},       {"backtab", Qt::Key_Backtab}};
        // The focused widget is asked for again before each key, because a Tab or Backtab has just
        // moved it.
        for (const QString& key : keys.split(' '))
            QTest::keyClick(QApplication::focusWidget(), named.value(key));
        // The answer comes back through the coroutine, possibly some time after the key, so it is
        // waited for; `said` or `time` must not be read before.
        QTRY_VERIFY(done);
        if (dialog == "time") {
            // For "time, escape" the inner value is absent and the answer is 0, so false equals
            // false. A mismatch ends the test here, so the value below is only read when it
            // exists.
            QCOMPARE(time->has_value(), answer == 1);
            if (answer == 1)
                QCOMPARE(**time, QTime(7, 30));
        } else {
            QCOMPARE(*said, answer == 1);
        }
    }

    // Every kind of question by Tab and Backtab, in both themes and at the two window sizes the
    // pages are walked at: each control it reaches shows its ring and lies in view, in reading
    // order, and Backtab comes back the same way.
    void dialogsByTab_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        // Five dialogs, two themes and two sizes give 20 rows; the width alone tells the sizes
        // apart in a row's name.
        for (const QString dialog : {"sign out", "delete", "text", "choice", "time"})
            for (const bool dark : {true, false})
                for (const QSize size : {QSize(1240, 800), QSize(1000, 660)})
                    QTest::addRow("%s, %s, %d", qPrintable(dialog), dark ? "dark" : "light", size.width())
                        << QString(dialog) << dark << size;
    }
    void dialogsByTab() {
        QFETCH(QString, dialog);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        AppTheme::instance().setDark(dark, false);
        QWidget window;
        // Makes the window paint its own background, so that pictures of it have a defined ground
        // behind the controls and the ring.
        window.setAutoFillBackground(true);
        window.resize(size);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool done = false;
        std::optional<bool> said;
        // Serves both the text and the choice question, since each yields an optional string; only
        // the result that belongs to the row's dialog is ever filled.
        std::optional<std::optional<QString>> picked;
        std::optional<std::optional<QTime>> time;
        if (dialog == "sign out")
            keyboardFocusRecord(
                confirm(&window, "Sign out?", "You can sign in again at any time.", "Sign out"), &said,
                &done);
        else if (dialog == "delete")
            keyboardFocusRecord(
                confirm(&window, "Delete for good?", "It cannot be brought back.", "Delete for good", true),
                &said, &done);
        else if (dialog == "text")
            keyboardFocusRecord(
                askText(&window, "Add a website", "Talvix never checks it.", "example.com", "Add"), &picked,
                &done);
        else if (dialog == "choice")
            keyboardFocusRecord(
                askChoice(&window, "Where should this apply?",
                          {{"all", "Everywhere", "Scans and real-time protection skip it."},
                           {"scan", "In scans only", "Real-time protection still watches it."}}),
                &picked, &done);
        else
            keyboardFocusRecord(askTime(&window, "Scan at", QTime(7, 30)), &time, &done);
        auto* overlay = window.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->content()->isVisible() && QApplication::focusWidget());
        // Its entrance ends before the controls are compared with and without their ring.
        QTest::qWait(ModalOverlay::kDurationMs + 100);
        // Each finding is one line of text, so an empty list is a pass, and otherwise all of them
        // are reported together.
        const QStringList found = test::tabWalkFindings(overlay->content());
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        // The answer itself is not checked. The dialog is closed so that its coroutine finishes
        // while the locals it writes to still exist.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(done);
    }

    // A dialog held while its request runs ignores Escape and Enter; let go, Escape closes it.
    void heldDialogIgnoresKeys() {
        // Opens the overlay directly instead of through a question function, as the test needs its
        // pointer to hold it and let it go.
        QWidget window;
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* card = new DialogCard;
        auto* column = new QVBoxLayout(card);
        auto* go = new QPushButton("Delete account");
        // Makes Return a key that would press this button, so that ignoring it while held means
        // something.
        go->setDefault(true);
        int pressed = 0;
        QObject::connect(go, &QPushButton::clicked, [&pressed] { ++pressed; });
        column->addWidget(go);
        ModalOverlay* overlay = ModalOverlay::open(&window, card, false);
        QTRY_VERIFY(card->isVisible());
        // Set only once the card is visible, so the keys below meet a dialog that is fully open
        // and merely held.
        overlay->setDismissible(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Both halves are checked after both keys: Escape has not closed the overlay and Return
        // has not reached the button.
        QVERIFY(!overlay->closed());
        QCOMPARE(pressed, 0);
        overlay->setDismissible(true);
        // The same key now counts one press, which shows that the zero above came from the hold
        // and not from a key sent to the wrong widget. The click handler only counts, so the
        // dialog stays open for the Escape that follows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(pressed, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(overlay->closed());
    }
};

// Supplies the main function that runs the class. The moc file is included after it because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
TALVIX_TEST_MAIN(KeyboardFocusTest)
#include "keyboard_focus_test.moc"
