// The framed list's header and footer widgets are drawn with their own palettes, what lies behind
// the list shows through it, a reload in place keeps the view where it was, and a parts list takes
// presses from the mouse and the keys.

#include "kit/app_theme.h"
#include "kit/framed_list.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace talvix;

namespace {

// Even without items the model has a header and a footer row, and those two are all the edge
// widget test needs.
class EmptyModel : public FramedListModel {
public:
    using FramedListModel::FramedListModel;
    int itemCount() const override { return 0; }

protected:
    QString itemText(int) const override { return {}; }
    QString itemToolTip(int) const override { return {}; }
};

// Holds its texts for the base class, which gets the stored list and the new one. `update` takes
// the path that reloads in place; the tests use `replace` to fill the list at the start.
class TextModel : public FramedListModel {
public:
    using FramedListModel::FramedListModel;
    int itemCount() const override { return int(m_texts.size()); }
    void update(const QStringList& texts) { updateItems(m_texts, texts); }
    void replace(const QStringList& texts) { replaceItems(m_texts, texts); }

protected:
    QString itemText(int i) const override { return m_texts.at(i); }
    QString itemToolTip(int i) const override { return m_texts.at(i); }

private:
    QStringList m_texts;
};

// Gives the rows a known height, so that the tests can work out pixel positions and scroll ranges.
class FixedRows : public FramedListDelegate {
public:
    using FramedListDelegate::FramedListDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return rowSize(option, index, 30);
    }
};

// Rows 30 px tall with two 20 px parts at their right end (only the first on the rows in
// `single`); item 2's second part waits.
class PartsView : public FramedPartsView {
public:
    explicit PartsView(FramedListModel* model) : FramedPartsView(model, 30, 2) {
        setItemDelegate(new FixedRows(model, this));
    }
    // The presses in the order they came, each as "item.part".
    QStringList pressed;
    // Items that have just one part. A test may add to it while the view is shown, and the view is
    // not told.
    QSet<int> single;

protected:
    int partCount(int item) const override { return single.contains(item) ? 1 : 2; }
    QRect partBox(const QRect& row, int, int part) const override {
        // In a row from 0 to 399 the parts cover 340 to 359 and 370 to 389, with 10 px between
        // them and 10 px after the last. The 5 px above and below centre them in the 30 px row.
        return QRect(row.right() - 59 + part * 30, row.top() + 5, 20, 20);
    }
    bool partEnabled(int item, int part) const override { return !(item == 2 && part == 1); }
    void pressPart(int item, int part) override { pressed << QStringLiteral("%1.%2").arg(item).arg(part); }
    QString partToolTip(int, int part) const override {
        return part == 1 ? QStringLiteral("Remove") : QString();
    }
};

// Item i reads "item i", or "new i" if it is listed in `changed`, so two such lists of one length
// differ at just those places.
QStringList texts(int count, const QList<int>& changed = {}) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << (changed.contains(i) ? QStringLiteral("new %1") : QStringLiteral("item %1")).arg(i);
    return out;
}

// Gives the first and last row a signal spoke of, or an empty list if it never came. Only the
// first emission is read, so several changes must arrive as one range to match.
QList<int> rangeOf(const QSignalSpy& spy) {
    if (spy.isEmpty())
        return {};
    const QList<QVariant>& args = spy.first();
    // dataChanged gives two indices, rowsInserted and rowsRemoved a parent and two rows.
    if (args.at(0).canConvert<QModelIndex>() && args.at(1).canConvert<QModelIndex>() &&
        args.at(1).value<QModelIndex>().isValid())
        return {args.at(0).value<QModelIndex>().row(), args.at(1).value<QModelIndex>().row()};
    // Rows count from the top of the model, the header being row 0.
    return {args.at(1).toInt(), args.at(2).toInt()};
}

// Sets just the text colour on the label's own palette. The colour is taken from the theme at this
// moment, so the theme has to be set before the label is made.
QLabel* mutedLabel(const QString& text) {
    auto* label = new QLabel(text);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, shield().muted);
    label->setPalette(p);
    return label;
}

} // namespace

class FramedListTest : public QObject {
    Q_OBJECT

private slots:
    // The theme belongs to the whole application, so it is installed once before the first test;
    // the tests that switch it go back to dark at their end.
    void initTestCase() { AppTheme::instance().install(qApp); }

    void edgeWidgetsKeepTheirMutedText_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void edgeWidgetsKeepTheirMutedText() {
        QFETCH(bool, dark);
        AppTheme::instance().setDark(dark, false);
        EmptyModel model;
        QWidget window;
        window.resize(600, 300);
        auto* view = new FramedListView(&model, &window);
        auto* delegate = new FramedListDelegate(&model, view);
        view->setItemDelegate(delegate);
        new QVBoxLayout(&window);
        window.layout()->addWidget(view);
        QLabel* header = mutedLabel(QStringLiteral("No threats need your attention."));
        QLabel* footer = mutedLabel(QStringLiteral("0 items"));
        // The delegate has to know the widgets and the view has to place them, so both are told.
        // From setIndexWidget on, the view owns the labels.
        delegate->setEdgeWidgets(header, footer);
        view->setIndexWidget(model.index(0), header);
        view->setIndexWidget(model.index(model.footerRow()), footer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::settleLayout();
        QVERIFY(header->isVisible() && footer->isVisible());
        // Other layout findings are left out here; only text whose colour is not what its palette
        // says matters to this test.
        const QStringList found = test::layoutFindings(&window).filter(QStringLiteral("colour:"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        AppTheme::instance().setDark(true, false);
    }

    // The rows' cards lie on what is behind the list: neither the list nor its viewport fills its
    // background, in either theme and after a switch with the list on screen (the application's
    // palette then reaches the list, and with it an opaque Base).
    void showsWhatLiesBehind_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("switched");
        QTest::newRow("dark") << true << false;
        QTest::newRow("light") << false << false;
        // Starts dark and is switched once the window is on screen.
        QTest::newRow("switched to light") << true << true;
    }
    void showsWhatLiesBehind() {
        QFETCH(bool, dark);
        QFETCH(bool, switched);
        const QColor behind(255, 0, 255); // a colour no theme uses
        AppTheme::instance().setDark(dark, false);
        TextModel model;
        model.update({QStringLiteral("one"), QStringLiteral("two")});
        // Paints its colour itself, so a theme switch that changes the palettes cannot change what
        // lies behind the list.
        struct Behind : QWidget {
            QColor colour;
            void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
        } window;
        window.colour = behind;
        window.resize(600, 400);
        auto* view = new FramedListView(&model, &window);
        view->setItemDelegate(new FixedRows(&model, view));
        // The list covers the whole window, so the pixel read below lies inside it.
        view->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (switched)
            AppTheme::instance().setDark(!dark, false);
        // The grab paints the window together with its children; a list that filled its background
        // would hide the colour at that pixel.
        const QImage shot = window.grab().toImage();
        // Below the header, the two rows and the footer, 30 px each.
        QCOMPARE(shot.pixelColor(300, 380), behind);
        AppTheme::instance().setDark(true, false);
    }

    // A reload touches only the rows that differ and adds or takes rows at the end: the scroll
    // position, the current row and the header and footer widgets stay.
    void updateKeepsTheViewInPlace_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("changed");
        QTest::addColumn<QList<int>>("changedRows"); // dataChanged's first and last row
        QTest::addColumn<QList<int>>("removedRows");
        QTest::addColumn<QList<int>>("insertedRows");
        // Equal texts must send no signal at all.
        QTest::newRow("same") << 60 << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{};
        QTest::newRow("two rows changed")
            << 60 << QList<int>{10, 30} << QList<int>{11, 31} << QList<int>{} << QList<int>{};
        // Rows are one higher than items because of the header: going from 60 items to 40 takes
        // rows 41 to 60, and the footer after them stays.
        QTest::newRow("fewer") << 40 << QList<int>{} << QList<int>{} << QList<int>{41, 60} << QList<int>{};
        QTest::newRow("more, one changed")
            << 80 << QList<int>{5} << QList<int>{6, 6} << QList<int>{} << QList<int>{61, 80};
    }
    void updateKeepsTheViewInPlace() {
        QFETCH(int, count);
        QFETCH(QList<int>, changed);
        TextModel model;
        model.replace(texts(60));
        QWidget window;
        window.resize(400, 300);
        new QVBoxLayout(&window);
        auto* view = new FramedListView(&model);
        auto* delegate = new FixedRows(&model, view);
        view->setItemDelegate(delegate);
        window.layout()->addWidget(view);
        auto* header = new QLabel(QStringLiteral("Header"));
        auto* footer = new QLabel(QStringLiteral("Footer"));
        delegate->setEdgeWidgets(header, footer);
        view->setIndexWidget(model.index(0), header);
        view->setIndexWidget(model.index(model.footerRow()), footer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::settleLayout();
        // The 62 rows are 1860 px tall. Even with 40 items left there are 42 rows, or 1260 px, so
        // in a 300 px window 600 can still be reached and the view has no reason to move.
        view->verticalScrollBar()->setValue(600);
        // Item 20 is there in every data row, even in the shortest list of 40, so the current row
        // never has to go.
        const QModelIndex current = model.index(FramedListModel::rowOf(20));
        view->setCurrentIndex(current);
        // Read only now, because making a row current may scroll the view by itself.
        const int scrolled = view->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        // The spies come after the first filling, so they hear nothing but the update.
        QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.update(texts(count, changed));
        test::settleLayout();

        QCOMPARE(model.itemCount(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(model.index(FramedListModel::rowOf(i)).data().toString(), texts(count, changed).at(i));
        // QTEST compares with the column of that name in the current data row.
        QTEST(rangeOf(dataChanged), "changedRows");
        QTEST(rangeOf(removed), "removedRows");
        QTEST(rangeOf(inserted), "insertedRows");
        // A reset would drop the current row and the widgets set on the rows, so the update must
        // do without one.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(view->verticalScrollBar()->value(), scrolled);
        QCOMPARE(view->currentIndex(), current);
        QCOMPARE(view->indexWidget(model.index(0)), header);
        QCOMPARE(view->indexWidget(model.index(model.footerRow())), footer);
    }

    // The mouse presses the part it went down and came up on; the keys walk the rows and parts
    // within range and press the chosen one; nothing is pressed while busy or where a part waits.
    void partsTakePresses_data() {
        // Each step is a small command: "click 1.0" names item and part, "drag" takes where to
        // press and where to release, "single" leaves an item one part, "busy" and "idle" switch
        // the view, and other words are keys.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("pressed");
        // Up stays on item 0 and the second right on part 1. Six downs stop at item 4, the last of
        // five, and left goes back to part 0, which gives 4.0.
        QTest::newRow("keys stay in range")
            << QStringList{"up",   "up",   "space", "right", "right", "enter", "down",
                           "down", "down", "down",  "down",  "down",  "left",  "space"}
            << QStringList{"0.0", "0.1", "4.0"};
        QTest::newRow("click") << QStringList{"click 1.1", "click 3.0"} << QStringList{"1.1", "3.0"};
        // The first drag ends on another row, the second on another part of the same row; neither
        // counts as a press.
        QTest::newRow("released on another part")
            << QStringList{"drag 0.0 1.0", "drag 1.0 1.1"} << QStringList{};
        QTest::newRow("a quick second click presses again")
            << QStringList{"click 1.0", "double 1.0"} << QStringList{"1.0", "1.0"};
        // The click and the key made while busy are dropped, not kept for later: only the click
        // after "idle" shows up.
        QTest::newRow("busy waits") << QStringList{"busy", "click 1.0", "space", "idle", "click 1.0"}
                                    << QStringList{"1.0"};
        QTest::newRow("a part that waits") << QStringList{"click 2.1", "click 2.0"} << QStringList{"2.0"};
        // The click puts the place on 3.1, and down keeps the part while it changes the row.
        QTest::newRow("the mouse moves the keyboard's place")
            << QStringList{"click 3.1", "down", "space"} << QStringList{"3.1", "4.1"};
        // Right leads to 0.1, but item 1 has only part 0, so down lands on 1.0 and right stays
        // there. The next down keeps part 0: on part 1 of item 2, which waits, space would press
        // nothing.
        QTest::newRow("a row with fewer parts")
            << QStringList{"single 1", "right", "down", "right", "space", "down", "space"}
            << QStringList{"1.0", "2.0"};
        // The place is on 1.1 when that part goes; space then presses 1.0, and up goes on with
        // part 0.
        QTest::newRow("a row that loses the keyboard's part")
            << QStringList{"right", "down", "single 1", "space", "up", "space"} << QStringList{"1.0", "0.0"};
    }
    void partsTakePresses() {
        QFETCH(QStringList, steps);
        TextModel model;
        model.replace(texts(5));
        QWidget window;
        window.resize(400, 300);
        new QVBoxLayout(&window);
        auto* view = new PartsView(&model);
        window.layout()->addWidget(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The view gets the keyboard focus only in an active window.
        QApplication::setActiveWindow(&window);
        view->setFocus(Qt::TabFocusReason);
        test::settleLayout();
        // Turns "item.part" into the middle of that part's box. It is worked out anew at each
        // step, so it follows any change of the rows.
        const auto at = [&](const QString& place) {
            const QStringList parts = place.split(u'.');
            return view->partRect(parts.at(0).toInt(), parts.at(1).toInt()).center();
        };
        for (const QString& step : steps) {
            const QStringList words = step.split(u' ');
            const QString& what = words.first();
            if (what == "click") {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(words.at(1)));
            } else if (what == "double") {
                // What a window system sends for the second click of a double click.
                const QPoint point = at(words.at(1));
                QMouseEvent second(QEvent::MouseButtonDblClick, point, view->viewport()->mapToGlobal(point),
                                   Qt::LeftButton, Qt::LeftButton, {});
                QApplication::sendEvent(view->viewport(), &second);
                // The second press came as the double click event, so only its release is still to
                // be sent.
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, point);
            } else if (what == "drag") {
                QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at(words.at(1)));
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at(words.at(2)));
            } else if (what == "single") {
                // Only the set changes and no signal tells the view, so the next step finds a part
                // missing that was there before.
                view->single.insert(words.at(1).toInt());
            } else if (what == "busy" || what == "idle") {
                view->setBusy(what == "busy");
            } else {
                const QMap<QString, Qt::Key> keys{{"up", Qt::Key_Up},       {"down", Qt::Key_Down},
                                                  {"left", Qt::Key_Left},   {"right", Qt::Key_Right},
                                                  {"space", Qt::Key_Space}, {"enter", Qt::Key_Return}};
                // A misspelt step fails here instead of passing as a key that does nothing.
                QVERIFY2(keys.contains(what), qPrintable(what));
                QTest::keyClick(view, keys.value(what));
            }
        }
        QTEST(view->pressed, "pressed");
    }

    // The list is as tall as its items, gives a part's tool tip or the row's (as plain text), and
    // Tab leaves it for the next control.
    void partsListSizeTipsAndTab() {
        TextModel model;
        // The markup in the first text shows whether a tool tip is taken as rich text.
        model.replace(QStringList{"<b>one</b>", "two", "three"});
        QWidget window;
        window.resize(400, 300);
        new QVBoxLayout(&window);
        auto* view = new PartsView(&model);
        auto* after = new QLabel(QStringLiteral("after"));
        // A label takes no focus by default, so without this Tab would have nowhere to go.
        after->setFocusPolicy(Qt::TabFocus);
        window.layout()->addWidget(view);
        window.layout()->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::settleLayout();
        // The height is that of the three items alone; it must follow the model both up and down,
        // as the next two updates check.
        QCOMPARE(view->height(), 3 * 30);
        model.update(texts(5));
        test::settleLayout();
        QCOMPARE(view->height(), 5 * 30);
        model.update(QStringList{"<b>one</b>"});
        test::settleLayout();
        QCOMPARE(view->height(), 30);

        const QPoint cross = view->partRect(0, 1).center();
        // The help event is sent by hand, so the test does not depend on where the mouse rests or
        // how long.
        QHelpEvent onCross(QEvent::ToolTip, cross, view->viewport()->mapToGlobal(cross));
        QApplication::sendEvent(view->viewport(), &onCross);
        QCOMPARE(QToolTip::text(), QString("Remove"));
        // Inside the first row but far left of its parts, so the row's own tip is asked for.
        const QPoint text(10, 15);
        QHelpEvent onText(QEvent::ToolTip, text, view->viewport()->mapToGlobal(text));
        QApplication::sendEvent(view->viewport(), &onText);
        // The brackets must arrive escaped, so that the tip shows the text as it is written and
        // not in bold.
        QVERIFY(QToolTip::text().contains("&lt;b&gt;one&lt;/b&gt;"));
        QToolTip::hideText();

        QApplication::setActiveWindow(&window);
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        // The row has two parts, yet one Tab is enough to leave: the arrow keys walk the parts,
        // Tab does not.
        QTest::keyClick(view, Qt::Key_Tab);
        QTRY_VERIFY(after->hasFocus());
    }
};

TALVIX_TEST_MAIN(FramedListTest)
#include "framed_list_test.moc"
