// The Help and About dialogs: what they show, and the ways they close.

#include "core/build_settings.h"
#include "core/licence_notices.h"
#include "core/platform/shell_links.h"
#include "features/help/help_dialogs.h"
#include "kit/app_theme.h"
#include "kit/modal_overlay.h"
#include "kit/toast.h"
#include "support/e2e_views.h"
#include "support/fake_engine_server.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

// Searches the whole widget tree under the window and gives the first match, or null when no
// dialog has been opened. A closed overlay can still be found here, so a test that opens a second
// dialog on the same window has to check closed() as well.
ModalOverlay* overlayOf(QWidget& window) {
    return window.findChild<ModalOverlay*>();
}

// The text must match exactly and the label must be visible, so a label on a page that is hidden
// at the moment does not count. The tests rely on this to tell which page of the card is showing.
bool labelWithText(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text && l->isVisible())
            return true;
    return false;
}

// A pressable chip of the dialogs by its label.
QWidget* chip(QWidget* root, const QString& name) {
    // Chips are found by accessible name, whatever their widget class. A hidden chip gives null
    // just like a missing one, which lets a test use !chip(...) to show that a page has been left.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->accessibleName() == name && w->isVisible())
            return w;
    return nullptr;
}

// Reads the labels whose object name is "value" in the order findChildren lists them: 0 is the
// app's version, 1 the engine's, 2 the system. An index past the end gives an empty string, so the
// comparison fails with a message instead of reading outside the list.
QString valueOfFact(ModalOverlay* overlay, int index) {
    const QList<QLabel*> values = overlay->findChildren<QLabel*>("value");
    return index < values.size() ? values[index]->text() : QString();
}

} // namespace

// Each test opens a real dialog on a window of its own and works on the widgets under its overlay.
// showAbout and showHelp run as far as their first wait inside the call, so the overlay can be
// looked up on the next line; the card's visibility is polled, as it comes later from the event
// loop.
class HelpDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().install(qApp); }

    void aboutShowsTheEngineVersionOrNotRunning_data() {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QString>("shown");
        // An optional without a value stands for a status that has not come; it must read as words
        // and not as an empty fact.
        QTest::newRow("no status yet") << std::optional<QString>() << "Not running";
        QTest::newRow("engine 2.4.1") << std::optional<QString>("2.4.1") << "2.4.1";
    }
    void aboutShowsTheEngineVersionOrNotRunning() {
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, shown);
        QWidget window;
        window.resize(1240, 800);
        window.show();
        bool closed = false;
        // The lambda has a name because a coroutine lambda reaches its captures through the lambda
        // object. That object must still exist when the body resumes after co_await to set closed.
        const auto run = [&]() -> QCoro::Task<> {
            co_await showAbout(&window, version);
            closed = true;
        };
        auto task = run();
        ModalOverlay* overlay = overlayOf(window);
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->content()->isVisible());
        // The project's version, as CMake has it.
        QCOMPARE(valueOfFact(overlay, 0), QString(TALVIX_TEST_PROJECT_VERSION));
        // The two literals are joined at compile time, so the version macro has to be a plain
        // string literal.
        QVERIFY(labelWithText(overlay, "Version " TALVIX_TEST_PROJECT_VERSION));
        QCOMPARE(valueOfFact(overlay, 1), shown);
        QCOMPARE(valueOfFact(overlay, 2), QString("Windows"));
        // The close button closes it.
        QPushButton* close = nullptr;
        // The button is looked up by its tooltip, and the pointer stays null if none matches,
        // which the check after the loop catches.
        for (QPushButton* b : overlay->findChildren<QPushButton*>())
            if (b->toolTip() == "Close")
                close = b;
        QVERIFY(close);
        close->click();
        // closed is set after co_await returns, so this proves that the dialog's task has ended
        // and not merely that the card went out of sight.
        QTRY_VERIFY(closed);
    }

    void helpClosesOnABarrierClickAndCopiesTheAddress() {
        QWidget window;
        window.resize(1240, 800);
        window.show();
        bool closed = false;
        const auto run = [&]() -> QCoro::Task<> {
            co_await showHelp(&window);
            closed = true;
        };
        auto task = run();
        ModalOverlay* overlay = overlayOf(window);
        QVERIFY(overlay);
        auto* address = overlay->findChild<QLabel*>("supportEmail");
        QVERIFY(address && address->text().contains('@'));
        QTRY_VERIFY(overlay->content()->isVisible());
        // The card keeps 80 px of the window free and scrolls inside.
        QVERIFY(overlay->content()->height() <= window.height() - 80);
        // The click goes to the overlay itself, 5 px from its top left corner and so outside the
        // card.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(closed);
    }

    // "Copy email": the address on the clipboard and the info toast above the dialog's barrier.
    void copyEmailShowsTheToastAboveTheBarrier() {
        QWidget window;
        window.resize(1240, 800);
        window.show();
        auto task = showHelp(&window);
        ModalOverlay* overlay = overlayOf(window);
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->content()->isVisible());
        // Emptied first, so an address left by something else cannot satisfy the comparison below.
        QApplication::clipboard()->clear();
        QWidget* copy = chip(overlay, "Copy email");
        QVERIFY(copy);
        QTest::mouseClick(copy, Qt::LeftButton);
        // Compared without polling: the copy has to be done by the time the click returns, while
        // the toast may take a moment.
        QCOMPARE(QApplication::clipboard()->text(), QString(TALVIX_SUPPORT_EMAIL));
        QTRY_COMPARE(toastOn(&window), QString("Support email copied."));
        ToastCard* toast = ToastHost::of(&window)->current();
        QCOMPARE(toast->kind(), ToastKind::info);
        // Above the barrier: later in the window's stacking order than the overlay.
        const QObjectList& order = window.children();
        // Qt keeps sibling widgets in children() from bottom to top. A toast that is not a direct
        // child of the window gives -1 and fails here too.
        QVERIFY(order.indexOf(toast) > order.indexOf(overlay));
        overlay->close(0);
        QTest::qWait(30); // the dialog's task resumes from the event loop
    }

    // Each link opens its configured page; Help centre the home page.
    void theLinksOpenTheConfiguredPages() {
        QStringList opened;
        // The recorder receives the addresses the dialogs ask to open, in click order. It holds a
        // reference to the local list, so it has to be taken out before this function ends.
        recordLinksForTests([&opened](const QString& url) { opened << url; });
        QWidget window;
        window.resize(1240, 800);
        window.show();
        {
            auto about = showAbout(&window, std::nullopt);
            ModalOverlay* overlay = overlayOf(window);
            QTRY_VERIFY(overlay->content()->isVisible());
            for (const char* name : {"Website", "Privacy", "Terms"})
                QTest::mouseClick(chip(overlay, name), Qt::LeftButton);
            overlay->close(0);
            QTest::qWait(30);
        }
        // Either state will do: the overlay may be deleted already, or still be a child of the
        // window but marked closed.
        QTRY_VERIFY(!overlayOf(window) || overlayOf(window)->closed());
        QTest::qWait(400);
        {
            auto help = showHelp(&window);
            ModalOverlay* overlay = nullptr;
            // overlayOf could return the About overlay if it is still there, so the one that is
            // not closed is picked.
            for (ModalOverlay* o : window.findChildren<ModalOverlay*>())
                if (!o->closed())
                    overlay = o;
            QVERIFY(overlay);
            QTRY_VERIFY(overlay->content()->isVisible());
            QTest::mouseClick(chip(overlay, "Help centre"), Qt::LeftButton);
            overlay->close(0);
            QTest::qWait(30);
        }
        // Taken out before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave the recorder pointing at a dead list.
        recordLinksForTests({});
        QCOMPARE(opened,
                 (QStringList{TALVIX_HOME_PAGE, TALVIX_PRIVACY_PAGE, TALVIX_TERMS_PAGE, TALVIX_HOME_PAGE}));
    }

    // "Licences" shows the registered notices in the same card, selectable, and leads back.
    void licencesListTheRegisteredNotices() {
        // The notices are kept outside the dialog and outlast a test, so they are cleared here to
        // start from the two below, and again at the end for the tests that follow.
        clearLicenceNoticesForTests();
        addLicenceNotices([] {
            return QList<LicenceNotice>{
                {"Stalkerware Indicators (Echap)", {"Licensed under CC BY 4.0.", "Only names are used."}},
                {"Sora typeface", {"SIL Open Font License 1.1"}}};
        });
        QWidget window;
        window.resize(1240, 800);
        window.show();
        auto about = showAbout(&window, std::nullopt);
        ModalOverlay* overlay = overlayOf(window);
        QTRY_VERIFY(overlay->content()->isVisible());
        // Kept to compare later: the notices must replace the content inside this card and not
        // open another one.
        QWidget* card = overlay->content();
        QTest::mouseClick(chip(overlay, "Licences"), Qt::LeftButton);
        QTRY_VERIFY(labelWithText(overlay, "Stalkerware Indicators (Echap)"));
        QCOMPARE(overlay->content(), card); // the same card
        QVERIFY(labelWithText(overlay, "Licensed under CC BY 4.0."));
        QVERIFY(labelWithText(overlay, "Sora typeface"));
        for (QLabel* l : overlay->findChildren<QLabel*>("licenceParagraph"))
            QVERIFY(l->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The chips of the first page must be out of sight while the notices show; they come back
        // after "Back".
        QVERIFY(!chip(overlay, "Website"));
        QVERIFY(card->height() <= window.height() - 80);
        QTest::mouseClick(chip(overlay, "Back"), Qt::LeftButton);
        QTRY_VERIFY(chip(overlay, "Website"));
        QVERIFY(!labelWithText(overlay, "Sora typeface"));
        overlay->close(0);
        QTest::qWait(30);
        clearLicenceNoticesForTests();
    }

    // The bottom row: the author and notice lines on the left, "Licences" under them, and the three
    // links on the right beside the author lines; nothing clipped, overflowing or off-colour.
    void aboutsBottomRow_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        // Two sizes in two themes make four rows, with names such as "1000x660 dark".
        for (const QSize& size : {QSize(1000, 660), QSize(1240, 800)})
            for (bool dark : {true, false})
                QTest::addRow("%dx%d %s", size.width(), size.height(), dark ? "dark" : "light")
                    << size << dark;
    }
    void aboutsBottomRow() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        AppTheme::instance().setDark(dark, false);
        QWidget window;
        window.resize(size);
        window.show();
        auto about = showAbout(&window, QStringLiteral("2.4.1"));
        ModalOverlay* overlay = overlayOf(window);
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->content()->isVisible());
        QWidget* card = overlay->content();
        QLabel* author = nullptr;
        QLabel* notice = nullptr;
        for (QLabel* l : card->findChildren<QLabel*>()) {
            if (l->text() == "Made by Talvix Labs")
                author = l;
            // Matched by its ending, so whatever stands before the name does not matter to the
            // test.
            if (l->text().endsWith("Talvix Labs. All rights reserved."))
                notice = l;
        }
        QVERIFY(author && notice);
        // Gives a widget's rectangle in the card's coordinates. The labels and chips may have
        // different parents, so their own positions could not be compared directly.
        const auto box = [card](QWidget* w) { return QRect(w->mapTo(card, QPoint()), w->size()); };
        const QRect lines = box(author) | box(notice);
        QWidget* licences = chip(card, "Licences");
        QVERIFY(licences);
        // QRect::bottom() is the last row inside the rectangle: a notice with top 100 and height
        // 16 has bottom 115, and a chip directly under it starts at 116.
        QVERIFY2(box(licences).top() >= box(notice).bottom() && box(licences).left() == box(notice).left(),
                 "Licences is not under the notice line");
        for (const char* name : {"Website", "Privacy", "Terms"}) {
            QWidget* link = chip(card, name);
            QVERIFY2(link, name);
            const QRect at = box(link);
            // The gap is measured from the wider of the two lines, as lines is their union. If it
            // ends at x = 300, a link must start at 309 or further right.
            QVERIFY2(at.left() > lines.right() + 8,
                     qPrintable(QString(name) + " is not right of the author lines"));
            QVERIFY2(at.center().y() > lines.top() && at.center().y() < box(licences).bottom(),
                     qPrintable(QString(name) + " is not on the author row"));
        }
        // Each finding is a line of text; joined, they become the failure message, so one run
        // shows the whole list.
        const QStringList found = layoutFindings(card);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        overlay->close(0);
        QTest::qWait(30); // the dialog's task resumes from the event loop
        // The theme is shared by the whole program, so the dark one is put back for the tests that
        // follow.
        AppTheme::instance().setDark(true, false);
    }

    void aLowWindowLeavesTheCardItsHeightLessEighty() {
        QWidget window;
        window.resize(1000, 420);
        window.show();
        auto task = showAbout(&window, std::nullopt);
        ModalOverlay* overlay = overlayOf(window);
        QVERIFY(overlay);
        // In a window 420 px high the card must be exactly 340 px. It is compared without waiting,
        // so the height has to be set by the time showAbout first waits.
        QCOMPARE(overlay->content()->height(), 420 - 80);
        overlay->close(0);
        QTest::qWait(30); // the dialog's task resumes from the event loop
    }
};

TALVIX_TEST_MAIN(HelpDialogsTest)
#include "help_dialogs_test.moc"
