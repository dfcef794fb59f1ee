/*
 * Shows a grid of feature cards in a real window and measures where the cards end up: two equal
 * columns when the grid is wide, one when it is narrow. A small page fixture builds the window,
 * hands over the cards and shows it at a given width; the tests wait until it is exposed before
 * they read sizes and row entrances. The last test leaves the fixture out and delivers posted
 * events by hand, since it checks the order in which layout requests are served.
 */
#include "kit/entrance_fade.h"
#include "kit/feature_card.h"
#include "kit/feature_grid.h"
#include "support/test_main.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;

namespace {

// The body is `words` numbered words, so the count decides how often the text wraps and with it
// how tall the card wants to be at a given width.
FeatureCard* card(const QString& title, int words = 8) {
    QStringList text;
    for (int i = 0; i < words; ++i)
        text << QStringLiteral("word%1").arg(i);
    return new FeatureCard(QStringLiteral("speed"), title, text.join(u' '));
}

struct FeatureGridPage {
    QWidget window;
    FeatureGrid* grid;
    explicit FeatureGridPage(QList<QWidget*> cards, int width) {
        grid = new FeatureGrid(std::move(cards));
        auto* layout = new QVBoxLayout(&window);
        // Without margins the grid is exactly as wide as the window, which the width checks rely
        // on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid);
        // The stretch takes the spare height, so the cards are not pulled taller to fill the 900
        // px.
        layout->addStretch(1);
        window.resize(width, 900);
        window.show();
    }
};

} // namespace

class FeatureGridTest : public QObject {
    Q_OBJECT

private slots:
    void columnsFollowTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("two");
        // 759 and 760 are the two sides of the switch from one column to two.
        QTest::newRow("759") << 759 << false;
        QTest::newRow("760") << 760 << true;
        QTest::newRow("1200") << 1200 << true;
        QTest::newRow("420") << 420 << false;
    }
    void columnsFollowTheWidth() {
        QFETCH(int, width);
        QFETCH(bool, two);
        FeatureGridPage page({card("A"), card("B"), card("C")}, width);
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        QCOMPARE(page.grid->width(), width);
        QCOMPARE(page.grid->twoColumns(), two);
        // Three cards in two columns need two rows; a single column has no row entrances at all.
        QCOMPARE(page.grid->rowEntrances().size(), two ? 2 : 0);
        const QList<QWidget*>& cards = page.grid->cards();
        // Positions are mapped into the grid, so they compare even when a card's direct parent is
        // a row.
        const auto at = [&](int i) {
            return QRect(cards[i]->mapTo(page.grid, QPoint(0, 0)), cards[i]->size());
        };
        if (two) {
            // The gap is 16 px: a width of 760 gives columns of 372, the second starting at 388.
            const int column = (width - 16) / 2;
            QCOMPARE(at(0).width(), column);
            QCOMPARE(at(1).width(), column);
            // QRect::right() is left + width - 1, hence the extra 1: 388 - 371 - 1 = 16.
            QCOMPARE(at(1).left() - at(0).right() - 1, width - 2 * column); // 16 (or 17 when odd)
            QCOMPARE(at(0).top(), at(1).top());
            QCOMPARE(at(2).left(), 0); // the odd card on the left, an empty half beside it
            QCOMPARE(at(2).width(), column);
            QCOMPARE(at(2).top(), at(0).bottom() + 1 + 16);
        } else {
            for (int i = 0; i < 3; ++i)
                QCOMPARE(at(i).width(), width);
            QCOMPARE(at(1).top(), at(0).bottom() + 1 + 16);
        }
    }

    void cardsInARowShareTheTallerHeight() {
        FeatureGridPage page({card("Short", 3), card("Long", 90)}, 900);
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        const QList<QWidget*>& cards = page.grid->cards();
        // Makes sure the two texts really want different heights; otherwise equal cards would
        // prove nothing.
        QVERIFY(cards[1]->heightForWidth(cards[1]->width()) > cards[0]->heightForWidth(cards[0]->width()));
        QCOMPARE(cards[0]->height(), cards[1]->height());
        // The row is as tall as the longer card needs and no taller.
        QCOMPARE(cards[1]->height(), cards[1]->heightForWidth(cards[1]->width()));
    }

    void rowsEnterStaggeredOnce() {
        QList<QWidget*> cards;
        for (int i = 0; i < 5; ++i)
            cards << card(QString::number(i));
        FeatureGridPage page(cards, 1000);
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        const QList<EntranceFade*> rows = page.grid->rowEntrances();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->delay(), 0);
        QCOMPARE(rows[1]->delay(), 80);
        QCOMPARE(rows[2]->delay(), 160);
        QVERIFY(rows[0]->started());
        // The last row has the longest delay, so once it is done the earlier ones should be too.
        QTRY_VERIFY_WITH_TIMEOUT(!rows[2]->entering(), 3000);

        // Shown again: no second entrance.
        page.window.hide();
        page.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        // The lists hold pointers, so equal lists mean the very same row objects.
        QCOMPARE(page.grid->rowEntrances(), rows);
        for (EntranceFade* row : rows)
            QVERIFY(!row->entering());

        // Narrower and back: the rows are made anew and enter again.
        page.window.resize(600, 900);
        QTRY_VERIFY(!page.grid->twoColumns());
        page.window.resize(1000, 900);
        QTRY_VERIFY(page.grid->twoColumns());
        QVERIFY(page.grid->rowEntrances() != rows);
        QTRY_VERIFY(page.grid->rowEntrances().constFirst()->started());
    }

    // Taking a card from its row asks the row for room; the row is on its way out and must leave
    // the card where the column puts it, whatever order the requests come in.
    void cardsTakenFromTheirRowsStayWhereTheColumnPutsThem() {
        QList<QLabel*> labels;
        for (int i = 0; i < 4; ++i) {
            labels << new QLabel(QStringLiteral("A sentence that wraps onto another line. ").repeated(3));
            labels.back()->setWordWrap(true);
        }
        QWidget window; // no layout: the grid keeps the size it is given
        auto* grid = new FeatureGrid({labels[0], labels[1], labels[2], labels[3]}, &window);
        window.resize(900, 900);
        grid->resize(900, grid->heightForWidth(900));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(grid->twoColumns());
        QTRY_VERIFY_WITH_TIMEOUT(!grid->rowEntrances().constLast()->entering(), 3000);

        // The grid narrows; when a request of its own was already waiting (a row had grown), the
        // grid places its column before the old rows hear that their cards left.
        grid->resize(600, 900);
        // Delivers only the grid's queued calls and leaves every layout request waiting, which
        // sets up the order under test.
        QCoreApplication::sendPostedEvents(grid, QEvent::MetaCall);
        QVERIFY(!grid->twoColumns());
        grid->layout()->activate();
        // No receiver means every object's waiting layout requests, those of the old rows
        // included.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (int i = 1; i < 4; ++i)
            QCOMPARE(labels[i]->geometry().top(), labels[i - 1]->geometry().bottom() + 1 + 16);
        for (QLabel* label : labels) {
            QCOMPARE(label->width(), 600);
            // A label squeezed back by its old row would be too short for its text at 600 px.
            QVERIFY(label->height() >= label->heightForWidth(600));
        }
    }
};

TALVIX_TEST_MAIN(FeatureGridTest)
#include "feature_grid_test.moc"
