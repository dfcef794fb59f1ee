// The sidebar at every height the window allows: the profile card stays whole below the items,
// which scroll (wheel and keyboard, no scroll bar) when both do not fit, the selected one in view.

#include "app/sidebar.h"
#include "kit/app_theme.h"
#include "support/test_main.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace talvix;

namespace {

// The part of an item the list shows, in the sidebar's coordinates.
QRect shownPart(Sidebar& sidebar, int index) {
    QScrollArea* area = sidebar.listArea();
    NavItem* item = sidebar.item(index);
    const QRect inViewport(item->mapTo(area->viewport(), QPoint()), item->size());
    const QRect shown = inViewport & area->viewport()->rect();
    return shown.isEmpty() ? QRect() : shown.translated(area->viewport()->mapTo(&sidebar, QPoint()));
}

void wheel(QWidget* target, int steps) {
    const QPoint at = target->rect().center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

class SidebarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().install(qApp); }

    // The sidebar's height in a window of 660, 700, 800 and 1000 px (the title bar takes the rest).
    void theCardNeverCoversAnItem_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("1000 x 660") << 576 << true;
        QTest::newRow("1000 x 700") << 616 << true;
        QTest::newRow("1240 x 800") << 716 << false;
        QTest::newRow("1600 x 1000") << 916 << false;
    }
    void theCardNeverCoversAnItem() {
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        Sidebar sidebar([](int) {});
        sidebar.resize(sidebar.width(), height);
        Sidebar::Frame frame;
        frame.page = 0;
        sidebar.setFrame(frame);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));

        const QRect card = sidebar.profileCard()->geometry();
        QVERIFY2(card.height() >= sidebar.profileCard()->sizeHint().height(),
                 qPrintable(QString("card %1 px high").arg(card.height())));
        QVERIFY(card.bottom() < sidebar.height());
        QScrollBar* bar = sidebar.listArea()->verticalScrollBar();
        QVERIFY(!bar->isVisible());
        QCOMPARE(bar->maximum() > 0, scrolls);
        // Whatever the scroll position, no shown part of an item lies under the card.
        for (int position : {0, bar->maximum() / 2, bar->maximum()}) {
            bar->setValue(position);
            for (int i = 0; i < 11; ++i)
                QVERIFY2(!shownPart(sidebar, i).intersects(card), qPrintable(QString("item %1").arg(i)));
        }
        bar->setValue(0);
        // The wheel brings the last item fully into view.
        wheel(sidebar.listArea()->viewport(), 10);
        QCOMPARE(shownPart(sidebar, 10).size(), sidebar.item(10)->size());
        // Choosing the first page again brings it back into view.
        frame.page = 10;
        sidebar.setFrame(frame);
        frame.page = 0;
        sidebar.setFrame(frame);
        QCOMPARE(shownPart(sidebar, 0).size(), sidebar.item(0)->size());
        // The keyboard scrolls it too.
        if (scrolls) {
            sidebar.listArea()->setFocus();
            bar->setValue(0);
            QTest::keyClick(sidebar.listArea(), Qt::Key_PageDown);
            QVERIFY(bar->value() > 0);
        }
    }

    // At the smallest window the cut-off edge of the list fades out, the cue that it scrolls; an edge
    // with nothing beyond it, and a list that fits, draw every item whole.
    void theScrollingEdgeFades_data() {
        QTest::addColumn<int>("height");
        QTest::newRow("1000 x 660") << 576;
        QTest::newRow("1240 x 800") << 716;
    }
    void theScrollingEdgeFades() {
        QFETCH(int, height);
        Sidebar sidebar([](int) {});
        sidebar.resize(sidebar.width(), height);
        sidebar.setFrame({});
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QScrollBar* bar = sidebar.listArea()->verticalScrollBar();
        QWidget* viewport = sidebar.listArea()->viewport();
        // The opacity of the list at the viewport's height y.
        const auto opacityAt = [&](int y) {
            for (int i = 0; i < 11; ++i) {
                NavItem* item = sidebar.item(i);
                const int local = y - item->mapTo(viewport, QPoint()).y();
                if (local >= 0 && local < item->height())
                    return item->fadeAt(local);
            }
            return 1.0;
        };
        const int bottom = viewport->height() - 1;
        if (bar->maximum() == 0) {
            QVERIFY(!sidebar.moreAbove() && !sidebar.moreBelow());
            QCOMPARE(opacityAt(0), 1.0);
            QCOMPARE(opacityAt(bottom), 1.0);
            return;
        }
        // At the top: the item cut by the card's edge (Quarantine) fades out, the first stays whole.
        QVERIFY(!sidebar.moreAbove() && sidebar.moreBelow());
        QVERIFY2(opacityAt(bottom) < 0.1, qPrintable(QString::number(opacityAt(bottom))));
        QCOMPARE(opacityAt(0), 1.0);
        QCOMPARE(sidebar.item(0)->fadeAt(NavItem::kHeight), 1.0);
        // Scrolled half-way both edges fade; at the end only the top one, the last item whole.
        bar->setValue(bar->maximum() / 2);
        QVERIFY(sidebar.moreAbove() && sidebar.moreBelow());
        QVERIFY(opacityAt(0) < 0.1 && opacityAt(bottom) < 0.1);
        bar->setValue(bar->maximum());
        QVERIFY(sidebar.moreAbove() && !sidebar.moreBelow());
        QVERIFY(opacityAt(0) < 0.1);
        QCOMPARE(opacityAt(bottom), 1.0);
    }

    // A selected item is kept clear of the fading edge, so it never shows faded.
    void theSelectedItemIsNotFaded() {
        Sidebar sidebar([](int) {});
        sidebar.resize(sidebar.width(), 576);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        for (int page : {8, 9, 7, 0}) {
            Sidebar::Frame frame;
            frame.page = page;
            sidebar.setFrame(frame);
            NavItem* item = sidebar.item(page);
            QVERIFY2(item->fadeAt(0) == 1.0 && item->fadeAt(NavItem::kHeight) == 1.0,
                     qPrintable(QString("page %1").arg(page)));
        }
    }

    // Selecting an item out of view (Settings at the smallest size) scrolls it into view.
    void theSelectedItemIsKeptInView() {
        Sidebar sidebar([](int) {});
        sidebar.resize(sidebar.width(), 576);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        Sidebar::Frame frame;
        frame.page = 10;
        sidebar.setFrame(frame);
        QCOMPARE(shownPart(sidebar, 10).size(), sidebar.item(10)->size());
    }
};

TALVIX_TEST_MAIN(SidebarTest)
#include "sidebar_test.moc"
