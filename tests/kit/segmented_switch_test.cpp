// The segmented switch: which segment is selected, what taps send (segments and their accessory
// buttons), equal segment widths, scaling down to fit a narrow row, the sliding highlight, and a
// callback that rebuilds the switch.

#include "kit_test_support.h"

#include "kit/app_theme.h"
#include "kit/segmented_switch.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <memory>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

namespace {

// The caller owns the returned switch. Its callback keeps the raw `picked` pointer, so the list
// must outlive the switch; the tests declare the list first, so it is destroyed last.
SegmentedSwitch* threeWay(const QString& current, QStringList* picked,
                          SegmentedSwitch::Size size = SegmentedSwitch::Size::regular) {
    // Each pair is a value and its label: a tap on "Newest" appends "date", while `segment()` is
    // asked for the label.
    return SegmentedSwitch::ofTexts(
        {{"size", "Biggest"}, {"date", "Newest"}, {"name", "A–Z"}}, current,
        [picked](const QString& v) { *picked << v; }, size);
}

} // namespace

// Qt Test runs each private slot as a test, and a `_data` slot supplies the rows for the slot of
// the same name. Each test builds its own switch, so no selection carries over from one to the
// next.
class SegmentedSwitchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }

    void selection_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("selected");
        QTest::newRow("first") << "size" << 0;
        QTest::newRow("last") << "name" << 2;
        // "price" is none of the three values, so no segment is selected and all three taps are
        // reported.
        QTest::newRow("no option") << "price" << -1;
    }
    void selection() {
        QFETCH(QString, current);
        QFETCH(int, selected);
        QStringList picked;
        std::unique_ptr<SegmentedSwitch> line(threeWay(current, &picked));
        QCOMPARE(line->selectedIndex(), selected);
        // The highlight's position is a fraction in units of segment indexes. A new switch shows
        // it in place without a slide, and -1 means there is none.
        QCOMPARE(line->highlightShown(), double(selected));
        for (int i = 0; i < line->count(); ++i)
            QCOMPARE(line->segments()[i]->selected(), i == selected);
        // Every segment but the selected one reports its value; the switch keeps its own until told.
        QStringList expected;
        // Must stay in the order of the options in `threeWay`, because the loop pairs them by
        // index.
        const QStringList values{"size", "date", "name"};
        for (int i = 0; i < line->count(); ++i) {
            // The callback only records the value and never calls `setCurrent`, so the selection
            // is the same for every tap: "size" selected gives "date" and "name".
            line->segments()[i]->tap();
            if (i != selected)
                expected << values[i];
        }
        QCOMPARE(picked, expected);
        QCOMPARE(line->selectedIndex(), selected);
    }

    void mouseKeysAndWidths_data() {
        QTest::addColumn<bool>("compact");
        QTest::newRow("regular") << false;
        QTest::newRow("compact") << true;
    }
    void mouseKeysAndWidths() {
        QFETCH(bool, compact);
        QStringList picked;
        std::unique_ptr<SegmentedSwitch> line(threeWay(
            "size", &picked, compact ? SegmentedSwitch::Size::compact : SegmentedSwitch::Size::regular));
        line->show();
        // The clicks and the geometry checks below need a window that is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(line.get()));
        QCOMPARE(line->height(), compact ? SegmentedSwitch::kCompactHeight : SegmentedSwitch::kHeight);
        QTest::mouseClick(line->segment("Biggest"), Qt::LeftButton);
        // "Biggest" is already selected, so only this click is reported. The selection stays on
        // "size", which leaves "A–Z" free to report the space key below.
        QTest::mouseClick(line->segment("Newest"), Qt::LeftButton);
        QCOMPARE(picked, QStringList({"date"}));
        line->segment("A–Z")->setFocus();
        QTest::keyClick(line->segment("A–Z"), Qt::Key_Space);
        QCOMPARE(picked, QStringList({"date", "name"}));

        // Equal segments that fill the pill without gaps, and keep their size when selected.
        const QList<SwitchSegment*>& s = line->segments();
        QCOMPARE(s.first()->x(), SegmentedSwitch::kInset);
        // `QRect::right()` is the last pixel inside, so + 1 gives the first one past it: x 3 and
        // width 50 give 52, then 53.
        QCOMPARE(s.last()->geometry().right() + 1, line->width() - SegmentedSwitch::kInset);
        for (int i = 1; i < s.size(); ++i) {
            QCOMPARE(s[i]->x(), s[i - 1]->geometry().right() + 1);
            // The inner width need not divide by three, so a pixel of difference is allowed: 100
            // px can only split as 33, 33 and 34.
            QVERIFY(qAbs(s[i]->width() - s[0]->width()) <= 1);
        }
        for (SwitchSegment* segment : s)
            QVERIFY2(segment->width() >= segment->sizeHint().width(), qPrintable(segment->label()));
        // Taken before the selection moves. A hint that depended on the selected segment would
        // make the surrounding row shift on every pick.
        const QSize before = line->sizeHint();
        line->setCurrent(QVariant(QString("name")));
        QCOMPARE(line->sizeHint(), before);
        QCOMPARE(line->selectedIndex(), 2);
        const QStringList found = talvix::test::layoutFindings(line.get());
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    void accessoryHasItsOwnTapArea() {
        QList<QVariant> picked;
        int removals = 0;
        std::unique_ptr<SegmentedSwitch> line(
            new SegmentedSwitch({{false, "Windows Firewall"},
                                 {true, "Talvix Firewall",
                                  SegmentedSwitch::Accessory{"close", "Remove it", [&] { ++removals; }}}},
                                false, [&](const QVariant& v) { picked << v; }));
        line->show();
        QVERIFY(QTest::qWaitForWindowExposed(line.get()));
        SwitchSegment* talvix = line->segment("Talvix Firewall");
        QVERIFY(!line->segment("Windows Firewall")->accessory());
        SegmentAccessory* cross = talvix->accessory();
        QVERIFY(cross);
        QCOMPARE(cross->toolTip(), QString("Remove it"));
        // A child's geometry is in its parent's coordinates, so it is compared with the segment's
        // own `rect()`, which starts at 0,0.
        QVERIFY(talvix->rect().contains(cross->geometry()));
        // The label and the cross fit side by side.
        const SwitchSegment bare("Talvix Firewall", false, {});
        QVERIFY(talvix->sizeHint().width() >= bare.sizeHint().width() + SegmentAccessory::kSize);
        QVERIFY(cross->geometry().left() > talvix->width() / 2);

        // Without a position the click lands in the middle of the cross. It must run the
        // accessory's callback alone and not pass on to the segment as a pick.
        QTest::mouseClick(cross, Qt::LeftButton);
        QCOMPARE(removals, 1);
        QVERIFY(picked.isEmpty());
        // Six pixels from the left edge is clear of the cross, which the check above places in the
        // right half.
        QTest::mouseClick(talvix, Qt::LeftButton, {}, QPoint(6, talvix->height() / 2));
        QCOMPARE(picked, QList<QVariant>({true}));
        // Selected, the segment takes no taps, but its cross still does.
        line->setCurrent(true);
        QTest::mouseClick(talvix, Qt::LeftButton, {}, QPoint(6, talvix->height() / 2));
        QTest::mouseClick(cross, Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(removals, 2);
    }

    void scalesDownToFitItsRow() {
        QList<QVariant> picked;
        int removals = 0;
        // No smart pointer here: adding the switch to the layout makes it a child of `row`, which
        // deletes it. `row` is declared after `picked` and `removals`, so the callbacks never
        // outlive what they refer to.
        auto* line = new SegmentedSwitch(
            {{false, "Windows Firewall"},
             {true, "Talvix Firewall",
              SegmentedSwitch::Accessory{"close", "Remove it", [&] { ++removals; }}}},
            false, [&](const QVariant& v) { picked << v; }, SegmentedSwitch::Size::compact);
        line->setScaleToFit(true);
        // The unscaled size, read before the switch is in a row; every later width is measured
        // against it.
        const QSize natural = line->sizeHint();
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel("POLICY");
        layout->addWidget(label);
        layout->addStretch(1);
        layout->addWidget(line);
        // The 40 px to spare cover the layout's spacing, and the stretch takes the rest, so the
        // switch gets its full width.
        row.resize(label->sizeHint().width() + natural.width() + 40, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(line->scale(), 1.0);
        QCOMPARE(line->width(), natural.width());

        // The row now leaves the switch about three quarters of its natural width: 300 px would
        // become 225. The spacing is counted so that it does not eat into that share.
        const int narrow = int(natural.width() * 0.75);
        row.resize(label->sizeHint().width() + layout->spacing() + narrow, 40);
        talvix::test::settleLayout();
        QVERIFY2(line->width() < natural.width(), qPrintable(QString::number(line->width())));
        QVERIFY(line->scale() < 1 && line->scale() >= SegmentedSwitch::kMinScale);
        QCOMPARE(line->height(), natural.height()); // the row keeps its height; the pill shrinks in it
        SwitchSegment* talvix = line->segment("Talvix Firewall");
        const QList<SwitchSegment*>& s = line->segments();
        // The inset shrinks with the scale and is rounded to whole pixels, so the check must round
        // alike: an inset of 3 at scale 0.75 is 2.25, drawn as 2.
        QCOMPARE(s.last()->geometry().right() + 1,
                 line->width() - int(std::round(SegmentedSwitch::kInset * line->scale())));
        for (SwitchSegment* segment : s) {
            // Every label still fits its segment, drawn smaller.
            QVERIFY2(segment->width() >= segment->sizeHint().width(), qPrintable(segment->label()));
            QCOMPARE(segment->scale(), line->scale());
        }
        SegmentAccessory* cross = talvix->accessory();
        QVERIFY(cross->width() < SegmentAccessory::kSize);
        QVERIFY(talvix->rect().contains(cross->geometry()));
        QTest::mouseClick(cross, Qt::LeftButton);
        QCOMPARE(removals, 1);
        QVERIFY(picked.isEmpty());
        // The local variable `talvix` does not hide the namespace here, because a name before `::`
        // is looked up only among namespaces and types.
        const QStringList found = talvix::test::layoutFindings(&row);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));

        // Never below its smallest size: the row gives it at least that.
        QCOMPARE(line->minimumSizeHint().width(),
                 int(std::ceil(natural.width() * SegmentedSwitch::kMinScale)));
        // Back to the first width: the scale must follow the room in both directions, not only
        // shrink.
        row.resize(label->sizeHint().width() + natural.width() + 40, 40);
        talvix::test::settleLayout();
        QCOMPARE(line->scale(), 1.0);
        QCOMPARE(cross->width(), SegmentAccessory::kSize);
    }

    void highlightSlidesOver200ms() {
        // Animation time moves only through `step()`, so the positions below do not depend on the
        // speed of the machine.
        ManualAnimationDriver driver;
        QStringList picked;
        std::unique_ptr<SegmentedSwitch> line(threeWay("size", &picked));
        line->setCurrent(QVariant(QString("name")));
        // 96 of the 200 ms have passed. An even slide from 0 to 2 would be at 0.96; the wide range
        // leaves room for easing.
        driver.step(96);
        QVERIFY2(line->highlightShown() > 0.5 && line->highlightShown() < 2,
                 qPrintable(QString::number(line->highlightShown())));
        // 224 ms in total, past the end of the slide, so the highlight rests exactly on index 2.
        driver.step(128);
        QCOMPARE(line->highlightShown(), 2.0);
        // To no option and back: the highlight goes and comes at once.
        line->setCurrent(QVariant(QString("price")));
        // Read without a step in between: there is no position to slide to or from when nothing is
        // selected.
        QCOMPARE(line->highlightShown(), -1.0);
        line->setCurrent(QVariant(QString("date")));
        QCOMPARE(line->highlightShown(), 1.0);
    }

    void pageSetsTheValueInItsCallback() {
        // The usual page: the pick holds, so the page selects it at once.
        QPointer<SegmentedSwitch> line;
        QStringList picked;
        // The callback uses `line` by reference before it is assigned, which works because it runs
        // only on a tap. `owner` takes the switch afterwards and, declared last, deletes it while
        // `line` and `picked` still exist.
        line =
            SegmentedSwitch::ofTexts({{"quick", "Quick"}, {"deep", "Deep"}}, "quick", [&](const QString& v) {
                picked << v;
                // Changes the switch while the tap on its segment is still being handled, so the
                // switch must stand a new selection at that moment.
                line->setCurrent(QVariant(v));
            });
        std::unique_ptr<SegmentedSwitch> owner(line.data());
        line->show();
        QVERIFY(QTest::qWaitForWindowExposed(line.data()));
        QTest::mouseClick(line->segment("Deep"), Qt::LeftButton);
        // The first click has already selected "Deep", so this one reports nothing and the list
        // keeps a single entry.
        QTest::mouseClick(line->segment("Deep"), Qt::LeftButton);
        QCOMPARE(picked, QStringList({"deep"}));
        QCOMPARE(line->selectedIndex(), 1);
        QVERIFY(line->segment("Deep")->selected());
        QVERIFY(!line->segment("Quick")->selected());
    }

    void disabledTakesNoTaps() {
        QStringList picked;
        std::unique_ptr<SegmentedSwitch> line(threeWay("size", &picked));
        line->show();
        QVERIFY(QTest::qWaitForWindowExposed(line.get()));
        line->setEnabled(false);
        // Disabling a widget disables its children too. "Newest" is not the selected segment, so
        // an enabled switch would have reported "date" here.
        QTest::mouseClick(line->segment("Newest"), Qt::LeftButton);
        QVERIFY(picked.isEmpty());
    }
};

// The class has `Q_OBJECT` in a .cpp file, so the generated .moc must be included after it;
// without it the meta-object code would be missing when linking.
TALVIX_TEST_MAIN(SegmentedSwitchTest)
#include "segmented_switch_test.moc"
