// The overlay's text and choice questions: every way of answering or closing them, where the focus
// goes, and what they show.

#include "kit_test_support.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/modal_overlay.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>

using namespace talvix;

namespace {

// Stores the answer before setting the flag, so a test that has waited for `done` can read `*out`.
// Both pointers are written when the question ends, perhaps long after the call returned, so they
// must outlive the question.
template <class T> QCoro::Task<> record(QCoro::Task<T> task, std::optional<T>* out, bool* done) {
    *out = co_await std::move(task);
    *done = true;
}

// Searches all descendants and gives the first match, or null when no button has exactly this
// text.
QPushButton* button(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The texts come in the order of the widget tree, hidden labels included; askChoice relies on that
// order to check that the question stands before the first option.
QStringList labels(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        out << l->text();
    return out;
}

// The first string of each option serves twice: it is the answer expected for that option and the
// object name by which the test finds its row.
const QList<ChoiceOption> kScopes{
    {"all", "Everywhere", "Recommended. Never scanned or reported."},
    {"scan", "In scans only", "Real-time protection still checks it."},
    {"realtime", "In real-time protection only", "Not checked as it changes."},
};

// The window is shown and activated because the tests check keyboard focus, which a widget gets
// only in an active window.
struct Window {
    QWidget widget;
    Window() {
        widget.resize(900, 640);
        widget.show();
        widget.activateWindow();
    }
    // Looked up afresh on each call, so it turns null once the overlay has been destroyed.
    ModalOverlay* overlay() const { return widget.findChild<ModalOverlay*>(); }
    // Waits up to three seconds for the content to become visible, but not for the overlay itself:
    // if none exists yet, this is false at once. The ask functions must therefore create it before
    // they first suspend.
    bool shown() const {
        ModalOverlay* o = overlay();
        return o && QTest::qWaitFor([o] { return o->content()->isVisible(); }, 3000);
    }
};

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows.
class AskDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().install(qApp); }

    void askText_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        // An optional without a value means the question was dismissed; one holding an empty
        // string is a real answer.
        QTest::addColumn<std::optional<QString>>("answer");
        // The spaces at both ends must come back untouched: the dialog does not trim what was
        // typed.
        QTest::newRow("next") << "next"
                              << "  C:\\Games\\*  " << std::optional<QString>("  C:\\Games\\*  ");
        QTest::newRow("enter") << "enter"
                               << ".iso" << std::optional<QString>(".iso");
        QTest::newRow("next, empty") << "next"
                                     << "" << std::optional<QString>("");
        // Text is typed in the dismissing rows too, to show that it is dropped and not returned.
        QTest::newRow("cancel") << "cancel"
                                << ".iso" << std::optional<QString>();
        QTest::newRow("escape") << "escape"
                                << ".iso" << std::optional<QString>();
        QTest::newRow("barrier") << "barrier"
                                 << ".iso" << std::optional<QString>();
    }
    void askText() {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, answer);
        Window window;
        // The outer optional is filled when the task finishes; the inner one is the answer itself,
        // empty if dismissed.
        std::optional<std::optional<QString>> result;
        bool done = false;
        record(talvix::askText(&window.widget, "Exclude a file type",
                               "Files ending in this are never scanned.", ".iso"),
               &result, &done);
        QVERIFY(window.shown());
        QWidget* card = window.overlay()->content();
        auto* field = card->findChild<QLineEdit*>("answer");
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), QString(".iso"));
        QVERIFY(labels(card).contains("Exclude a file type"));
        QVERIFY(labels(card).contains("Files ending in this are never scanned."));
        // The test never sets the focus: the field must take it by itself, which may need a few
        // turns of the event loop.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        QTest::keyClicks(field, typed);
        // The last branch clicks the overlay 4 px from its top left corner, outside the centred
        // card, which counts as a click on the barrier.
        if (how == "next")
            QTest::mouseClick(button(card, "Next"), Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(field, Qt::Key_Return);
        else if (how == "cancel")
            QTest::mouseClick(button(card, "Cancel"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(field, Qt::Key_Escape);
        else
            QTest::mouseClick(window.overlay(), Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_VERIFY(done);
        QCOMPARE(*result, answer);
        // The overlay may outlive the answer for a while, so its removal is waited for separately.
        QTRY_VERIFY(!window.overlay());
    }

    void askTextTakesItsActionLabel() {
        Window window;
        std::optional<std::optional<QString>> result;
        bool done = false;
        record(talvix::askText(&window.widget, "Rename", QString(), "Name", "Save"), &result, &done);
        QVERIFY(window.shown());
        QVERIFY(button(window.overlay()->content(), "Save"));
        // With an empty explanation the label is not created at all, rather than shown empty.
        QVERIFY(!window.overlay()->content()->findChild<QLabel*>("help"));
        window.overlay()->close(0);
        QTRY_VERIFY(done);
        QCOMPARE(*result, std::optional<QString>());
    }

    void askChoice_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("tap the second") << "tap scan" << std::optional<QString>("scan");
        QTest::newRow("tap the last") << "tap realtime" << std::optional<QString>("realtime");
        QTest::newRow("enter on the first") << "enter" << std::optional<QString>("all");
        QTest::newRow("tab, then space") << "tab space" << std::optional<QString>("scan");
        QTest::newRow("down, then enter") << "down enter" << std::optional<QString>("scan");
        QTest::newRow("down twice, then space") << "down down space" << std::optional<QString>("realtime");
        // The focus goes all, scan, realtime, stays on realtime at the third Down, then Up brings
        // it to scan. If Down wrapped round, the answer would be "all" instead.
        QTest::newRow("down past the end, up, then enter")
            << "down down down up enter" << std::optional<QString>("scan");
        QTest::newRow("up on the first stays") << "up enter" << std::optional<QString>("all");
        QTest::newRow("escape") << "escape" << std::optional<QString>();
        QTest::newRow("barrier") << "barrier" << std::optional<QString>();
    }
    void askChoice() {
        QFETCH(QString, how);
        QFETCH(std::optional<QString>, answer);
        Window window;
        std::optional<std::optional<QString>> result;
        bool done = false;
        record(talvix::askChoice(&window.widget, "Where should this apply?", kScopes), &result, &done);
        QVERIFY(window.shown());
        QWidget* card = window.overlay()->content();
        const QStringList shown = labels(card);
        for (const ChoiceOption& o : kScopes) {
            QVERIFY(shown.contains(o.title));
            QVERIFY(shown.contains(o.explanation));
        }
        QVERIFY(shown.indexOf("Where should this apply?") < shown.indexOf(kScopes[0].title));
        auto* first = card->findChild<QWidget*>("all");
        QTRY_COMPARE(QApplication::focusWidget(), first);
        if (how.startsWith("tap ")) {
            // Drops the four characters of "tap ", so "tap scan" looks for the row named "scan".
            QWidget* row = card->findChild<QWidget*>(how.mid(4));
            QVERIFY(row);
            // On the explanation, not only on the row's own margin.
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() - 14));
        } else if (how == "enter") {
            QTest::keyClick(first, Qt::Key_Return);
        } else if (how == "tab space") {
            QTest::keyClick(first, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else if (how == "escape") {
            QTest::keyClick(first, Qt::Key_Escape);
        } else if (how.contains("down") || how.contains("up")) {
            const QMap<QString, Qt::Key> keys{{"down", Qt::Key_Down},
                                              {"up", Qt::Key_Up},
                                              {"enter", Qt::Key_Return},
                                              {"space", Qt::Key_Space}};
            // Each key goes to whichever row has the focus by then, since the arrows move it;
            // sending all of them to the first row would not follow the selection.
            for (const QString& key : how.split(' '))
                QTest::keyClick(QApplication::focusWidget(), keys.value(key));
        } else {
            QTest::mouseClick(window.overlay(), Qt::LeftButton, {}, QPoint(4, 4));
        }
        QTRY_VERIFY(done);
        QCOMPARE(*result, answer);
    }

    // The window going away while a question waits answers none, and nothing is left behind.
    void closingTheWindowAnswersNone() {
        // Declared outside the inner block because the tasks still write to them after the window
        // is destroyed at its end.
        std::optional<std::optional<QString>> text;
        std::optional<std::optional<QString>> choice;
        bool textDone = false;
        bool choiceDone = false;
        {
            Window window;
            record(talvix::askText(&window.widget, "Exclude a path", "A file.", "/x"), &text, &textDone);
            record(talvix::askChoice(&window.widget, "Where?", kScopes), &choice, &choiceDone);
        }
        // Both questions were open on the same window, so its destruction has to finish both
        // tasks, not just the latest.
        QTRY_VERIFY(textDone && choiceDone);
        QCOMPARE(*text, std::optional<QString>());
        QCOMPARE(*choice, std::optional<QString>());
    }
};

TALVIX_TEST_MAIN(AskDialogsTest)
#include "ask_dialogs_test.moc"
