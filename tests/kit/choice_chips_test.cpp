// The chip line of choices: which chip is selected, what a tap sends, and the 180 ms change of look.

#include "kit_test_support.h"
#include "support/test_main.h"

#include "kit/app_theme.h"
#include "kit/choice_chips.h"

#include <QSignalSpy>
#include <QTest>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

// Each test builds its own line through a factory and keeps it in a unique_ptr, since the line has
// no parent to delete it. The lists that the callbacks fill are declared before the line and so
// outlive it.
class ChoiceChipsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }

    void selection_data() {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<int>("selected");
        // The second column is the index among the values 1, 4, 24, 0. A current value of 0 is
        // therefore an ordinary match at index 3, while 12 matches nothing and gives -1, with no
        // chip selected.
        QTest::newRow("first") << qint64(1) << 0;
        QTest::newRow("last") << qint64(0) << 3;
        QTest::newRow("no option") << qint64(12) << -1;
    }
    void selection() {
        QFETCH(qint64, current);
        QFETCH(int, selected);
        QList<qint64> picked;
        std::unique_ptr<ChoiceChips> line(
            ChoiceChips::ofNumbers({{1, "Hourly"}, {4, "Every 4 hours"}, {24, "Daily"}, {0, "Never"}},
                                   current, [&](qint64 v) { picked << v; }));
        QCOMPARE(line->selectedIndex(), selected);
        for (int i = 0; i < line->chips().size(); ++i)
            QCOMPARE(line->chips()[i]->selected(), i == selected);
        // Every chip but the selected one reports its value; the line keeps its own until told.
        QList<qint64> expected;
        // Must stay in the order of the options above, because chips are addressed by index.
        const QList<qint64> values{1, 4, 24, 0};
        for (int i = 0; i < 4; ++i) {
            // With 1 as current the taps report 4, 24, 0; with 12 all four values are reported.
            line->chips()[i]->tap();
            if (i != selected)
                expected << values[i];
        }
        QCOMPARE(picked, expected);
        // Reporting does not select: the owner has to answer with setCurrent().
        QCOMPARE(line->selectedIndex(), selected);
    }

    void textsAndMouse() {
        QStringList picked;
        std::unique_ptr<ChoiceChips> line(
            ChoiceChips::ofTexts({{"all", "Everything"}, {"critical", "Critical only"}}, "all",
                                 [&](const QString& v) { picked << v; }));
        line->show();
        QVERIFY(QTest::qWaitForWindowExposed(line.get()));
        // This chip is already selected, so the click leaves no entry in the list.
        QTest::mouseClick(line->chip("Everything"), Qt::LeftButton);
        QTest::mouseClick(line->chip("Critical only"), Qt::LeftButton);
        QCOMPARE(picked, QStringList({"critical"}));
        line->chip("Critical only")->setFocus();
        // Space acts like a click. The value is sent a second time because the line still has
        // "all" as current; nobody has called setCurrent() yet.
        QTest::keyClick(line->chip("Critical only"), Qt::Key_Space);
        QCOMPARE(picked, QStringList({"critical", "critical"}));
        // Chips keep their size whether selected or not, so the line does not jump.
        const QSize before = line->chip("Critical only")->sizeHint();
        line->setCurrent(QVariant(QString("critical")));
        QCOMPARE(line->chip("Critical only")->sizeHint(), before);
        QCOMPARE(line->selectedIndex(), 1);
    }

    void lookChangesOver180ms() {
        ManualAnimationDriver driver;
        std::unique_ptr<ChoiceChips> line(
            ChoiceChips::ofTexts({{"a", "A"}, {"b", "B"}}, "a", [](const QString&) {}));
        ChoiceChip* a = line->chip("A");
        ChoiceChip* b = line->chip("B");
        // The initial choice is shown in full at once, without a tween.
        QCOMPARE(a->selectionShown(), 1.0);
        line->setCurrent(QVariant(QString("b")));
        driver.step(90);
        // Halfway through, both chips are between their looks. The wide ranges leave room for
        // easing.
        QVERIFY(b->selectionShown() > 0.3 && b->selectionShown() < 1);
        QVERIFY(a->selectionShown() > 0 && a->selectionShown() < 0.7);
        // 210 ms in total, past the 180, so both ends are exact.
        driver.step(120);
        QCOMPARE(b->selectionShown(), 1.0);
        QCOMPARE(a->selectionShown(), 0.0);
    }
};

TALVIX_TEST_MAIN(ChoiceChipsTest)
#include "choice_chips_test.moc"
