// The hero's explanation is held to 500 px inside a wider column: it is as tall as the lines it
// paints at that width, so its second line is never cut.

#include "features/dashboard/paragraph.h"
#include "features/dashboard/status_hero.h"
#include "support/test_main.h"

#include <QFontMetricsF>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;

class ParagraphTest : public QObject {
    Q_OBJECT

private slots:
    void heroExplanationKeepsEveryLine_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1000") << 1000;
        QTest::newRow("1300") << 1300;
        QTest::newRow("1400") << 1400;
        QTest::newRow("1600") << 1600;
    }
    void heroExplanationKeepsEveryLine() {
        QFETCH(int, width);
        HeroInputs in;
        in.message =
            QStringLiteral("AnyDesk is letting someone control this PC right now. If a caller asked you "
                           "to install it, it is a scam: end the session.");
        in.onStart = [] {};
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* hero = new StatusHero(std::move(in));
        layout->addWidget(hero);
        layout->addStretch(1);
        window.resize(width, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Paragraph* detail = hero->detailView();
        QVERIFY(detail->width() <= 500);
        const QStringList lines = detail->shownLines();
        QVERIFY(lines.size() >= 2);
        QVERIFY(detail->height() >= detail->heightForWidth(detail->width()));
        QVERIFY(!lines.last().endsWith(QChar(0x2026)));
    }
};

TALVIX_TEST_MAIN(ParagraphTest)

#include "paragraph_test.moc"
