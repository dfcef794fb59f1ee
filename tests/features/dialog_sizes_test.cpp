// Dialogs are as tall as their texts at the width they are shown at: nothing clipped, and a
// card that fits the window does not scroll.

#include "features/help/help_dialogs.h"
#include "kit/modal_overlay.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace talvix;

namespace {

// The first word-wrapping label below `root` that is lower than its text needs, or none.
QString clippedLabel(const QWidget* root) {
    // The search goes down through nested widgets too, so a label deep inside a card is measured
    // like a direct child.
    for (const QLabel* l : root->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show once `root` does, so a label hidden on
        // purpose can't fail the test.
        if (!l->isVisibleTo(root))
            continue;
        // A wrapping label's height depends on its width, so it is asked at the width it really
        // got. Its width is not compared below, as being narrower than the size hint is what
        // wrapping is for.
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        if (l->height() < needed || (!l->wordWrap() && l->width() < l->sizeHint().width()))
            return l->text();
    }
    return {};
}

// Looks the overlay up once, so the dialog must have been asked for already; null means it wasn't
// there. What is waited for, up to 3 seconds, is its content becoming visible. A timeout still
// returns the overlay.
ModalOverlay* openOverlay(QWidget& window) {
    ModalOverlay* overlay = window.findChild<ModalOverlay*>();
    if (overlay)
        (void)QTest::qWaitFor([overlay] { return overlay->content()->isVisible(); }, 3000);
    return overlay;
}

} // namespace

class DialogSizesTest : public QObject {
    Q_OBJECT

private slots:
    void questionShowsItsWholeMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QSize>("window");
        // Forced line breaks, a blank line and a long path without spaces together make a height
        // that a count of characters would get wrong.
        const QString restore =
            QStringLiteral("Trojan.GenericKD.4721 will go back to\nC:\\Users\\Sam\\Downloads\\invoice-2024-"
                           "march-final.pdf.exe\n\nOnly restore files you trust. Talvix will stop detecting "
                           "this file.");
        QTest::newRow("restore, 1240x800") << restore << QSize(1240, 800);
        QTest::newRow("restore, 1000x660") << restore << QSize(1000, 660);
        QTest::newRow("short") << QStringLiteral("Delete it?") << QSize(1240, 800);
        QTest::newRow("one long line")
            << QStringLiteral("Every window of it closes, and anything unsaved in it is lost. Do this if you "
                              "don't recognise it or your files are being damaged.")
            << QSize(1000, 660);
    }
    void questionShowsItsWholeMessage() {
        QFETCH(QString, message);
        QFETCH(QSize, window);
        QWidget host;
        host.resize(window);
        host.show();
        auto asking =
            confirm(&host, QStringLiteral("Restore this file?"), message, QStringLiteral("Restore"));
        ModalOverlay* overlay = openOverlay(host);
        QVERIFY(overlay);
        QWidget* card = overlay->content();
        // The width comes first: the height below is judged at this width, which must itself be
        // one the card allows.
        QVERIFY(card->width() >= card->minimumWidth() && card->width() <= card->maximumWidth());
        // Equality catches a card with spare room as well as one that cuts its text.
        QCOMPARE(card->height(), card->heightForWidth(card->width()));
        QCOMPARE(clippedLabel(card), QString());
        // Closing with 0 answers the question, and that answer is read as "not confirmed". It must
        // come before awaitTask, which would otherwise wait for a reply nobody gives.
        overlay->close(0);
        QVERIFY(!talvix::test::awaitTask(std::move(asking)));
    }

    void helpAndAboutFitWithoutScrolling_data() {
        QTest::addColumn<bool>("about");
        QTest::addColumn<QSize>("window");
        QTest::newRow("about, 1240x800") << true << QSize(1240, 800);
        QTest::newRow("about, 1600x1000") << true << QSize(1600, 1000);
        // Help is held to this in the large window alone; the smaller size is tried just for the
        // about card.
        QTest::newRow("help, 1600x1000") << false << QSize(1600, 1000);
    }
    void helpAndAboutFitWithoutScrolling() {
        QFETCH(bool, about);
        QFETCH(QSize, window);
        QWidget host;
        host.resize(window);
        host.show();
        auto task = about ? showAbout(&host, QStringLiteral("4.2.1")) : showHelp(&host);
        ModalOverlay* overlay = openOverlay(host);
        QVERIFY(overlay);
        auto* scroll = overlay->content()->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // A maximum of 0 means the content is no taller than the viewport, so there is nothing to
        // scroll to.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QCOMPARE(clippedLabel(overlay->content()), QString());
        overlay->close(0);
        // Waits for the overlay to be gone while `host` still exists, since `host` is destroyed at
        // the end of this function.
        QTRY_VERIFY(!host.findChild<ModalOverlay*>());
    }
};

TALVIX_TEST_MAIN(DialogSizesTest)

#include "dialog_sizes_test.moc"
